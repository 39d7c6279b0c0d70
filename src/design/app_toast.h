#pragma once

#include "toast_model.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tovana {

// Short messages laid over the window for three seconds. There is no queue
// and no replacement: toasts raised close together are all on screen at
// once, newest on top, and each leaves three seconds after it was raised.
// ToastLayer.qml draws the model; C++ code raises toasts through ToastHub.
class AppToast : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tovana::ToastModel *toasts READ toasts CONSTANT)
public:
    enum class ToastType { Success, Error, Warning, Info };
    Q_ENUM(ToastType)
    enum class ToastPosition { Bottom, Top, Center };
    Q_ENUM(ToastPosition)

    // A short toast shows 3 s; a longer one as long as it takes to read
    // (about 60 ms a character past the first 40), at most 10 s.
    static constexpr qint64 lifetimeMs = 3000;
    static constexpr qint64 longestLifetimeMs = 10'000;
    [[nodiscard]] static qint64 lifetimeOf(const QString &message);

    // Listens to ToastHub for toasts raised from C++.
    // No default argument: QML must reach the process-wide one through create().
    explicit AppToast(QObject *parent);

    static AppToast &instance();
    static AppToast *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] ToastModel *toasts() { return &_model; }

    // Returns the toast's id.
    Q_INVOKABLE int show(const QString &message, tovana::AppToast::ToastType type,
                         tovana::AppToast::ToastPosition position = ToastPosition::Bottom);
    Q_INVOKABLE int success(const QString &message) { return show(message, ToastType::Success); }
    Q_INVOKABLE int error(const QString &message) { return show(message, ToastType::Error); }
    Q_INVOKABLE int warning(const QString &message) { return show(message, ToastType::Warning); }
    Q_INVOKABLE int info(const QString &message) { return show(message, ToastType::Info); }
    // Drops every toast at once, as when the window that showed them goes away.
    Q_INVOKABLE void clear() { _model.clear(); }

    // The kind's colour on the dark card every notice is drawn on (its icon).
    Q_INVOKABLE static QColor colorOf(tovana::AppToast::ToastType type);
    // Name of the TvIcon glyph of the type.
    Q_INVOKABLE static QString iconOf(tovana::AppToast::ToastType type);

private:
    ToastModel _model;
    int _nextId = 1;
};

} // namespace tovana
