/*
 * Loads a QML document or type, shows it in a window and gathers what goes wrong. Component errors
 * and the engine's warnings go to the helper's list, while a message handler for the whole process
 * makes QML warnings fail the running test. Both ways of loading end in finish, which gives the
 * root an owner and, if it is visual, a window, and can save a picture. The functions at the end
 * search the visual tree.
 */
#include "qml_load_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace tovana::test {

namespace {

QtMessageHandler previousHandler = nullptr;

// A warning of the QML engine or of QML code: the engine's own carry the
// document's place ("qrc:/…/Main.qml:173: Cannot assign to non-existent
// property …"), console.warn and console.error come in the "qml" and "js"
// categories, the QML runtime's own in "qt.qml.*".
bool isQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    const auto category = QLatin1StringView(context.category ? context.category : "");
    if (category == "qml"_L1 || category == "js"_L1 || category.startsWith("qt.qml"_L1))
        return true;
    // The extension must be followed by a colon, so "qrc:/a/Main.qml:173: ..." matches and
    // "qrc:/a/icon.png: ..." does not.
    static const QRegularExpression inDocument(uR"(^(qrc|file):\S*\.(qml|js|mjs):)"_s);
    return message.startsWith(u"<Unknown File>"_s) || inDocument.match(message).hasMatch();
}

// Every QML warning fails the test that is running: it is handed to Qt Test
// as a warning that fails, so a message the test said it expects
// (QTest::ignoreMessage) is still taken as expected.
void failOnQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Registered before the message is passed on, since Qt Test's own handler judges it when it
    // arrives there. Messages from other threads are only passed on.
    if (QThread::currentThread() == QCoreApplication::instance()->thread() && isQmlWarning(type, context, message))
        QTest::failOnWarning(message.toUtf8().constData());
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void failTestsOnQmlWarnings()
{
    static bool installed = false;
    // A second installation would make the handler its own predecessor and call itself without
    // end. Without an application nothing is marked as installed, so a later call can still do it.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    previousHandler = qInstallMessageHandler(failOnQmlWarning);
}

QmlLoadHelper::QmlLoadHelper()
    : _engine(std::make_unique<QQmlEngine>())
{
    failTestsOnQmlWarnings();
    _engine->addImportPath(u"qrc:/qt/qml"_s);
    QObject::connect(_engine.get(), &QQmlEngine::warnings, _engine.get(), [this](const QList<QQmlError> &errors) {
        for (const auto &e : errors)
            _warnings.append(e.toString());
    });
}

QmlLoadHelper::~QmlLoadHelper()
{
    // An item root lies in this window and goes with it while its engine still lives; a window
    // root belongs to the engine instead.
    _ownedWindow.reset();
}

QQmlEngine *QmlLoadHelper::engine() const
{
    return _engine.get();
}

QObject *QmlLoadHelper::load(const QUrl &url, const QVariantMap &properties, const QString &shotName)
{
    QQmlComponent component(_engine.get(), url);
    if (component.isError()) {
        for (const auto &e : component.errors())
            _warnings.append(e.toString());
        return nullptr;
    }
    return finish(component.createWithInitialProperties(properties), shotName);
}

QObject *QmlLoadHelper::loadType(const QString &module, const QString &type, const QVariantMap &properties,
                                 const QString &shotName)
{
    // Qt 6.4 has no QQmlComponent::loadFromModule; a one-line document does the same.
    const auto source = u"import %1\n%2 {}\n"_s.arg(module, type);
    QQmlComponent component(_engine.get());
    // The made-up address gives the document a name in messages: type Card is reported as
    // "qrc:/tovana-test/Card.qml:2: ...", which isQmlWarning recognises.
    component.setData(source.toUtf8(), QUrl(u"qrc:/tovana-test/%1.qml"_s.arg(type)));
    if (component.isError()) {
        for (const auto &e : component.errors())
            _warnings.append(e.toString());
        return nullptr;
    }
    return finish(component.createWithInitialProperties(properties), shotName);
}

QObject *QmlLoadHelper::finish(QObject *root, const QString &shotName)
{
    if (!root)
        return nullptr;
    if (auto *window = qobject_cast<QQuickWindow *>(root)) {
        _window = window;
        // The cast reaches QObject's setParent, which the window's own setParent for parent
        // windows hides. It hands the root to the engine.
        static_cast<QObject *>(window)->setParent(_engine.get());
    } else if (auto *item = qobject_cast<QQuickItem *>(root)) {
        // Replaces the window of an earlier item root and destroys that root with it, so pointers
        // from that load end here.
        _ownedWindow = std::make_unique<QQuickWindow>();
        _window = _ownedWindow.get();
        // At least 400 by 300: an item of 200 by 500 gets a window of 400 by 500, and one without
        // a size still gets a visible area.
        _window->resize(int(std::max<qreal>(item->width(), 400)), int(std::max<qreal>(item->height(), 300)));
        // The visual parent makes the item drawn in the window; the object parent set next makes
        // the window own it.
        item->setParentItem(_window->contentItem());
        item->setParent(_window);
    } else {
        // A root that is neither window nor item is only given an owner; window() keeps what it
        // held before.
        root->setParent(_engine.get());
        return root;
    }
    _window->show();
    // A time-out is noted as a warning and the root is still returned, so a test has to look at
    // warnings() to see it.
    if (!QTest::qWaitForWindowExposed(_window))
        _warnings.append(u"window was never exposed"_s);
    QTest::qWait(50);

    const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
    if (!dir.isEmpty() && !shotName.isEmpty()) {
        QDir().mkpath(dir);
        _window->grabWindow().save(dir + u'/' + shotName + u".png"_s);
    }
    return root;
}

QQuickItem *itemByName(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Depth first, a parent before its children, so among equal names the first branch wins,
    // however deep its match lies.
    for (auto *child : root->childItems()) {
        if (auto *found = itemByName(child, name))
            return found;
    }
    return nullptr;
}

QList<QQuickItem *> itemsByName(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    if (!root)
        return out;
    if (root->objectName() == name)
        out.append(root);
    // Goes on below a match too, so items of the same name nested in each other are all listed.
    for (auto *child : root->childItems())
        out.append(itemsByName(child, name));
    return out;
}

QStringList textsOutsideFaces(QQuickItem *root, const QStringList &shipped)
{
    QStringList out;
    if (!root)
        return out;
    // Compared by class name because these Qt Quick classes are not public; inherits also takes in
    // derived ones, such as the TextField and TextArea controls.
    if (root->inherits("QQuickText") || root->inherits("QQuickTextInput") || root->inherits("QQuickTextEdit")) {
        const auto family = QFontInfo(root->property("font").value<QFont>()).family();
        if (!shipped.contains(family)) {
            const auto text = root->property("text").toString().left(40);
            out << u"%1 (%2): \"%3\""_s.arg(family, root->objectName(), text);
        }
    }
    for (auto *child : root->childItems())
        out.append(textsOutsideFaces(child, shipped));
    return out;
}

} // namespace tovana::test
