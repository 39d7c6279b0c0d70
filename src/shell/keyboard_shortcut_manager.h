#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovana {

// Lets a screen switch the home container's keyboard shortcuts off while it
// is open. Suspensions nest: each suspend needs its own resume.
class KeyboardShortcutManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int suspendCount READ suspendCount NOTIFY suspendCountChanged)
public:
    static KeyboardShortcutManager &instance();
    static KeyboardShortcutManager *create(QQmlEngine *, QJSEngine *);
    static void resetForTesting();

    Q_INVOKABLE void suspendShortcuts();
    Q_INVOKABLE void resumeShortcuts();

    [[nodiscard]] int suspendCount() const { return _suspendCount; }
    [[nodiscard]] bool isSuspended() const { return _suspendCount > 0; }
    [[nodiscard]] const QStringList &suspendReasons() const { return _suspendReasons; }

Q_SIGNALS:
    void suspendCountChanged();

private:
    KeyboardShortcutManager() = default;

    int _suspendCount = 0;
    QStringList _suspendReasons;
};

} // namespace tovana
