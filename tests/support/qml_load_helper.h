#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace tovana::test {

// From the first call on, every QML warning (at load or later, from any
// engine of the test program) fails the test that is running, unless the
// test expects it with QTest::ignoreMessage. QmlLoadHelper calls it.
void failTestsOnQmlWarnings();

// Loads a QML file or module type offscreen and records every QML warning, so
// a load test fails on any of them; from its making on, a QML warning fails
// the running test even where the test does not look at warnings(). When TOVANA_GRAB_DIR is set, load() also
// saves a PNG of what it rendered there, named after `shotName`.
class QmlLoadHelper
{
public:
    QmlLoadHelper();
    ~QmlLoadHelper();

    [[nodiscard]] QQmlEngine *engine() const;

    // Creates the component with the given initial properties (controllers
    // go in here) and shows it in an offscreen window. Returns the root object.
    QObject *load(const QUrl &url, const QVariantMap &properties = {}, const QString &shotName = {});
    QObject *loadType(const QString &module, const QString &type, const QVariantMap &properties = {},
                      const QString &shotName = {});

    [[nodiscard]] QStringList warnings() const { return _warnings; }
    [[nodiscard]] QQuickWindow *window() const { return _window; }

private:
    QObject *finish(QObject *root, const QString &shotName);

    std::unique_ptr<QQmlEngine> _engine;
    QQuickWindow *_window = nullptr;
    std::unique_ptr<QQuickWindow> _ownedWindow;
    QStringList _warnings;
};

// Items of a view by object name, through the visual tree (a Repeater's
// delegates have no object parent to search): the first one, or all.
QQuickItem *itemByName(QQuickItem *root, const QString &name);
QList<QQuickItem *> itemsByName(QQuickItem *root, const QString &name);

// Every text item under `root` (texts, fields, editors) whose font resolves
// to a family outside `shipped`, described as "family: text" for a failure
// message. The font is resolved as the font database would draw it, so a
// named face that is not installed shows as the fallback it falls to.
QStringList textsOutsideFaces(QQuickItem *root, const QStringList &shipped);

} // namespace tovana::test
