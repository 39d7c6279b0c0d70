// A partner floods the call page with chat lines: a real call on a scripted
// meeting against an in-process stand-in, the page offscreen with its chat
// history sheet closed. Prints, for 2,000 and 20,000 lines arriving at one
// instant and at a pace a person writes, the main thread's time, the lines
// kept and the resident memory before and after.
//   QT_QPA_PLATFORM=offscreen bench_chat_flood

#include "call/in_call_message.h"
#include "incall/chat_feature.h"
#include "incall/video_room_screen_state.h"

#include "call/call_roster.h"
#include "foundation/preferences.h"
#include "matchmaking/video_chat_flow.h"
#include "platform/connectivity.h"
#include "platform/fake_camera_capture.h"
#include "platform/scripted_meeting_platform.h"
#include "platform/wakelock.h"
#include "qml_load_helper.h"
#include "routes_video_rooms.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QTextStream>

#include <ctime>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Time this thread spent working.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Resident memory in MB, from the kernel's account of this process.
double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return 0;
}

struct Figures
{
    double ms = 0;
    int kept = 0;
    double rssBeforeMb = 0;
    double rssAfterMb = 0;
};

// One call page, one flood.
Figures flood(int lines, bool paced)
{
    TestServices services;
    TestBackend backend;
    auto connectivity = std::make_shared<FakeConnectivity>();
    auto platform = std::make_shared<ScriptedMeetingPlatform>();
    auto wakelock = std::make_shared<RecordingWakelock>();
    Connectivity::setInstance(connectivity);
    MeetingPlatform::setInstance(platform);
    Wakelock::setInstance(wakelock);
    VideoChatFlow::resetForTesting();
    KeyboardShortcutManager::resetForTesting();
    CameraCapture::setFactory([](QObject *parent) { return new FakeCameraCapture(parent); });
    AppNavigator::instance().attach(u"ConnectHomeScreenV2"_s);
    AppNavigator::instance().push(u"VideoRoomScreenV2"_s);

    Figures figures;
    {
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        const auto samId = backend->second().userId;
        const auto roomId = backend->area<standin::VideoRoomsArea>()->createRoom(u"1on1"_s,
                                                                                 {backend->demo().userId, samId});
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.InCall"_s, u"VideoRoomScreenV2"_s,
                                                             {{u"roomId"_s, roomId},
                                                              {u"token"_s, backend->demoToken()},
                                                              {u"matchedUserId"_s, samId},
                                                              {u"partnerName"_s, u"Sam"_s},
                                                              {u"width"_s, 1280},
                                                              {u"height"_s, 800}}));
        auto *state = root ? root->property("state").value<VideoRoomScreenState *>() : nullptr;
        if (!state)
            return figures;
        pumpUntil(services.clock(), [&] { return platform->isMeetingActive() && !state->isConnecting(); });
        MeetingAttendee sam;
        sam.attendeeId = u"sam"_s;
        sam.externalUserId = samId;
        platform->putAttendee(sam);
        pumpUntil(services.clock(), [&] { return state->roster()->count() == 2; });
        pumpIdle();

        figures.rssBeforeMb = residentMb();
        const double start = threadMs();
        for (int i = 0; i < lines; ++i) {
            if (paced) {
                // The app's event loop runs between lines, as it would in a call.
                services.clock().advance(ChatFeature::kReceiveRefillMs);
                pumpIdle(1);
            }
            // Each line just under 2 KB, as in the flood that was reported.
            const QJsonObject data{{u"text"_s, u"line %1 "_s.arg(i) + QString(1900, u'x')}};
            platform->pushMessage({u"sam"_s, samId, InCallEnvelope{u"chat"_s, data, 0}.encode()});
        }
        pumpIdle(3);
        figures.ms = threadMs() - start;
        figures.rssAfterMb = residentMb();
        figures.kept = state->chat()->history()->messageCount();
        delete root;
        pumpIdle();
    }
    MeetingPlatform::setInstance(nullptr);
    Connectivity::setInstance(nullptr);
    Wakelock::setInstance(nullptr);
    CameraCapture::setFactory({});
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The page's own log lines would time the terminal, not the page.
    QLoggingCategory::setFilterRules(u"tovana.*=false\nqt.*=false"_s);
    QTextStream out(stdout);
    out << "lines    arrival   main-thread ms   kept   RSS before MB   RSS after MB\n";
    for (const int lines : {2000, 20000}) {
        for (const bool paced : {false, true}) {
            const auto f = flood(lines, paced);
            out << QString::number(lines).leftJustified(9) << (paced ? u"paced    "_s : u"at once  "_s)
                << QString::number(f.ms, 'f', 1).rightJustified(14) << QString::number(f.kept).rightJustified(7)
                << QString::number(f.rssBeforeMb, 'f', 1).rightJustified(16)
                << QString::number(f.rssAfterMb, 'f', 1).rightJustified(15) << "\n";
            out.flush();
        }
    }
    return 0;
}
