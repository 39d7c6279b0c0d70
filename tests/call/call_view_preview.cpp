// A window on the whole call view with two tiles fed a moving pattern, for a
// person to try by hand (developer builds only; not a test). With
// `--grab DIR` it saves a picture of each layout and state and quits; with
// `--mock` the tiles show the mock placeholders instead of meeting video.
#include "pattern_meeting_platform.h"

#include "design/frame_setup.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const auto args = app.arguments();
    const int grabAt = int(args.indexOf(u"--grab"_s));
    const QString grabDir = grabAt > 0 && grabAt + 1 < args.size() ? args.at(grabAt + 1) : QString();

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    tovana::FrameSetup::initialize();
    tovana::test::PatternMeetingPlatform platform;

    QQmlComponent component(&engine, QUrl(u"qrc:/call_view_preview/CallViewPreview.qml"_s));
    QVariantMap inputs;
    if (!args.contains(u"--mock"_s))
        inputs.insert(u"platform"_s, QVariant::fromValue<QObject *>(&platform));
    auto *view = qobject_cast<QQuickItem *>(component.createWithInitialProperties(inputs));
    if (!view) {
        qWarning().noquote() << component.errorString();
        return 1;
    }
    QQuickWindow window;
    window.setTitle(u"Call view"_s);
    window.resize(1280, 800);
    view->setParentItem(window.contentItem());
    QObject::connect(&window, &QQuickWindow::widthChanged, view, [&] { view->setWidth(window.width()); });
    QObject::connect(&window, &QQuickWindow::heightChanged, view, [&] { view->setHeight(window.height()); });
    view->forceActiveFocus();
    window.show();
    if (grabDir.isEmpty())
        return app.exec();

    QDir().mkpath(grabDir);
    auto shot = [&](const QString &name) {
        QTest::qWait(700); // past every cross-fade and snap
        window.grabWindow().save(grabDir + u"/call_view_"_s + name + u".png"_s);
    };
    shot(u"pip"_s);
    view->setProperty("pipCorner", 0);
    QMetaObject::invokeMethod(view, "movePiP", Q_ARG(QVariant, 0));
    view->setProperty("quality", 2);
    shot(u"pip_top_left_fair"_s);
    view->setProperty("quality", 0);
    view->setProperty("minimized", true);
    view->setProperty("controlsVisible", false);
    shot(u"pip_minimised"_s);
    view->setProperty("minimized", false);
    view->setProperty("controlsVisible", true);
    for (const auto &[mode, name] : {std::pair{1, u"split"_s}, {2, u"pinned"_s}, {3, u"grid"_s}}) {
        view->setProperty("mode", mode);
        shot(name);
    }
    view->setProperty("mode", 0);
    platform.setPartnerVideo(false);
    QMetaObject::invokeMethod(view, "addReaction", Q_ARG(QVariant, u"🔥"_s));
    QTest::qWait(300);
    QMetaObject::invokeMethod(view, "addReaction", Q_ARG(QVariant, u"❤️"_s));
    QTest::qWait(300);
    window.grabWindow().save(grabDir + u"/call_view_reactions_camera_paused.png"_s);

    view->setProperty("reconnectSeconds", 16);
    shot(u"reconnecting"_s);
    return 0;
}
