// Opens the waiting screen in a window against an in-process stand-in, the
// way the connect screen hands it over: a queue service that has joined with
// the demo account. Someone who searches alone is matched with the scripted
// partner after a few seconds, so the whole road to the call screen can be
// watched (and captured) without the connect screen.
//
//   waiting_harness [--party make_friends|bible_study] [--mock] [--seconds N]

#include "matchmaking/matchmaking_service.h"

#include "call/video_chat_api.h"
#include "design/frame_setup.h"
#include "test_backend.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTimer>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace tovana;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"party"_s, u"Open as a matched party of this category."_s, u"category"_s});
    parser.addOption({u"mock"_s, u"Mock matching, no backend."_s});
    parser.addOption({u"seconds"_s, u"Quit after this many seconds."_s, u"n"_s, u"60"_s});
    parser.process(app);

    test::FreshStores stores;
    test::TestBackend backend;
    VideoChatApi api;
    MatchmakingService service(api);
    const auto token = backend->demoToken();

    QVariantMap args{{u"token"_s, token}, {u"interests"_s, QStringList{u"make_friends"_s}}};
    if (parser.isSet(u"party"_s)) {
        args = {{u"token"_s, token},
                {u"partyId"_s, u"party-1"_s},
                {u"partyCategory"_s, parser.value(u"party"_s)},
                {u"groupSize"_s, 4},
                {u"roomId"_s, u"room-party"_s}};
    } else if (parser.isSet(u"mock"_s)) {
        args.insert(u"mockMode"_s, true);
    } else {
        MatchmakingJoinRequest request;
        request.interests = {u"make_friends"_s};
        request.token = token;
        request.maxGroupSizePreference = 2;
        auto join = service.startMatchmaking(request);
        QCoro::waitFor(join);
        args.insert(u"matchmakingService"_s, QVariant::fromValue<QObject *>(&service));
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    FrameSetup::initialize();
    engine.setInitialProperties({{u"pageArguments"_s, args}});
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell

ApplicationWindow {
    width: 1280; height: 800; visible: true
    color: TovanaTheme.scaffoldBg
    property var pageArguments
    StackView { id: pages; anchors.fill: parent }
    Component.onCompleted: AppNavigator.push("MatchmakingWaitingScreen", pageArguments)
    Connections {
        target: AppNavigator
        function onPushRequested(page, args, presentation) { pages.push(Qt.resolvedUrl("qrc:/qt/qml/Tovana/Call/waiting/MatchmakingWaitingScreen.qml"), args) }
        function onReplaceRequested(page, args) { pages.replace(Qt.resolvedUrl("qrc:/qt/qml/Tovana/App/placeholders/" + page + ".qml"), args) }
        function onPopRequested(count) { pages.pop() }
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    QTimer::singleShot(parser.value(u"seconds"_s).toInt() * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
