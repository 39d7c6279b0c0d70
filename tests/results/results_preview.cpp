// A developer harness: the call results screen in a real window against an
// in-process stand-in, after a finished call between the demo person and the
// second account. The stand-in's transcript job completes after its scripted
// delay; the room has two highlight clips. Time runs at the wall clock's pace.
#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "platform/connectivity.h"
#include "routes_clips.h"
#include "routes_video_rooms.h"
#include "shell/app_navigator.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestServices services;
    TestBackend backend;
    Connectivity::setInstance(std::make_shared<FakeConnectivity>());
    // The timer below is not running yet, so the wait itself has to move the virtual clock until
    // the token is stored.
    awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
    // The results page goes on top of a home page, which leaves something beneath it to return to.
    AppNavigator::instance().attach(u"ConnectHomeScreenV2"_s);
    AppNavigator::instance().push(u"VideoCallResultsScreen"_s);

    auto &rooms = *backend->area<standin::VideoRoomsArea>();
    const auto me = backend->demo().userId;
    const auto partner = backend->second().userId;
    const auto roomId = rooms.createRoom(u"1on1"_s, {me, partner});
    // The job starts at the virtual clock's present time, so its delay counts from here and not
    // from the program's start.
    rooms.transcripts.insert(roomId, {standin::VideoRoomsArea::TranscriptJob::Mode::Scripted, services.clock().nowMs(),
                                      standin::VideoRoomsArea::kTranscriptDelayMs});
    auto &clips = *backend->area<standin::ClipsArea>();
    clips.addClip(roomId, partner, me, u"That moment we both laughed"_s);
    clips.addClip(roomId, me, partner, u"The hiking story"_s);

    QTimer ticks;
    // Virtual time moves only by these steps, 100 ms for every 100 ms timeout; if the event loop
    // stalls, it falls behind the wall clock.
    QObject::connect(&ticks, &QTimer::timeout, [&] { services.clock().advance(100); });
    ticks.start(100);

    // Connected after the two calls above, so only later navigation is printed. The view shows one
    // fixed page and does not follow the navigator, which makes this output the sign that a button
    // worked.
    QObject::connect(&AppNavigator::instance(), &AppNavigator::stackChanged, [&] {
        const auto &top = AppNavigator::instance().routes().constLast();
        qInfo().noquote() << "navigator:" << top.page << top.arguments.value(u"sessionMessage"_s).toString();
    });

    QQuickView view;
    view.engine()->addImportPath(u"qrc:/qt/qml"_s);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // Has to come before setSource(), which creates the root object with these values. The
    // duration of 263,000 ms is 4 min 23 s.
    view.setInitialProperties({{u"roomId"_s, roomId},
                               {u"sessionId"_s, roomId},
                               {u"durationMs"_s, 263'000},
                               {u"partnerId"_s, partner},
                               {u"partnerName"_s, u"Sam"_s},
                               {u"participants"_s, QStringList{me, partner}},
                               {u"endedAt"_s, services.clock().now()}});
    view.setSource(QUrl(u"qrc:/qt/qml/Tovana/Results/VideoCallResultsScreen.qml"_s));
    view.resize(480, 800);
    view.show();
    const int code = app.exec();
    Connectivity::setInstance(nullptr);
    return code;
}
