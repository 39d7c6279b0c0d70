// The conversation page opened on a thread of 50,000 messages, against an
// in-process stand-in, in a window drawn by the software renderer. Prints
// the time from opening to the first frame showing the thread, the worst
// and 99th-percentile frame time while the list scrolls from its end to its
// start (goal: none over 16 ms), the time from a realtime message reaching
// the socket service to its row (and to the frame showing it), and the
// resident memory before and with the thread open.
//   QT_QPA_PLATFORM=offscreen bench_dm_thread [messages]

#include "dm_conversation_controller.h"

#include "foundation/preferences.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "platform/connectivity.h"
#include "qml_load_helper.h"
#include "routes_direct_messages.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "bench_figures.h"
#include "window_frames.h"
#include <QElapsedTimer>
#include <QFile>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using namespace tovana::bench;

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"*.debug=false\ntovana.*.info=false\ntovana.standin.*=false"_s);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50'000;
    QTextStream out(stdout);

    TestServices services;
    TestBackend backend;
    auto connectivity = std::make_shared<FakeConnectivity>();
    Connectivity::setInstance(connectivity);
    services.root().setMessagingSocket(
        std::make_shared<ChimeMessagingService>(services.clock(), DMService::instance()));
    awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
    awaitInVirtualTime(services.clock(), services.root().preferences().saveUserId(backend->demo().userId));
    auto *area = backend->area<standin::DirectMessagesArea>();
    auto &channel = area->seedLongThread(backend->demo().userId, backend->second().userId, count);
    const auto channelId = channel.channelId;
    const auto channelArn = channel.channelArn;

    const double rssBefore = residentMb();
    // Connected before the page's own listener, so it hears of a message first.
    QElapsedTimer clock;
    qint64 received = -1;
    QObject::connect(services.root().messagingSocket(), &ChimeMessagingService::messageReceived,
                     services.root().messagingSocket(), [&] { received = clock.nsecsElapsed(); });
    clock.start();
    QmlLoadHelper qml;
    auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Conversations"_s, u"DmChatScreen"_s,
                                                         {{u"channelId"_s, channelId},
                                                          {u"channelArn"_s, channelArn},
                                                          {u"contactName"_s, u"Friend"_s},
                                                          {u"contactAvatar"_s, QString()},
                                                          {u"otherUserId"_s, backend->second().userId}}));
    auto *controller = page ? page->property("controller").value<DmConversationController *>() : nullptr;
    auto *window = qml.window();
    auto *list = page ? itemByName(page, u"messageList"_s) : nullptr;
    if (!controller || !window || !list) {
        out << "the page did not load\n";
        return 1;
    }
    window->resize(800, 600);
    page->setSize(QSizeF(800, 600));

    WindowFrames frames(*window, clock);

    pumpUntil(
        services.clock(), [&] { return !controller->loading() && list->property("count").toInt() == count; }, 120'000);
    const auto loaded = clock.nsecsElapsed();
    frames.next(5000);
    const double firstFrameMs = double(frames.lastSwap) / 1e6;
    const double loadMs = double(loaded) / 1e6;
    const double rssOpen = residentMb();

    // Scroll from the end to the start, one step a frame, as a fast flick.
    // A person scrolling up leaves the newest message: the page stops
    // following the end (else every row measured pulls it back down).
    list->setProperty("followsEnd", false);
    frames.times.clear();
    const int steps = frames.scrollToEdge(*list, -900);
    const auto scrollFrames = frames.times;

    // One realtime message: from the socket service to its row, and to the frame.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWaitFor([&] { return !frames.times.isEmpty(); }, 200);
    qint64 inserted = -1;
    QObject::connect(
        controller->messages(), &QAbstractItemModel::rowsInserted, window, [&] { inserted = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    pumpUntil(
        services.clock(), [&] { return services.root().messagingSocket()->isConnected(); }, 5000);
    const auto swapsNow = frames.times.size();
    area->post(area->channels[channelId], backend->second().userId, u"one more"_s);
    pumpUntil(
        services.clock(), [&] { return inserted >= 0; }, 5000);
    QTest::qWaitFor([&] { return frames.times.size() > swapsNow && frames.lastSwap > inserted; }, 2000);
    const double mergeMs = received >= 0 && inserted >= received ? double(inserted - received) / 1e6 : -1;
    const double mergeFrameMs = received >= 0 && frames.lastSwap > received ? double(frames.lastSwap - received) / 1e6
                                                                            : -1;

    out << "dm_thread: " << count << " messages\n";
    out << "  page opened to thread loaded: " << ms(loadMs) << " ms\n";
    out << "  page opened to first frame: " << ms(firstFrameMs) << " ms\n";
    out << "  scroll end to start: " << steps << " steps, " << frameSummary(scrollFrames) << "\n";
    out << "  realtime message to its row: " << ms(mergeMs) << " ms, to its frame: " << ms(mergeFrameMs) << " ms\n";
    out << "  resident memory: " << ms(rssBefore) << " MB before, " << ms(rssOpen) << " MB with the thread open (+"
        << ms(rssOpen - rssBefore) << " MB)\n";
    out.flush();
    delete page;
    Connectivity::setInstance(nullptr);
    return 0;
}
