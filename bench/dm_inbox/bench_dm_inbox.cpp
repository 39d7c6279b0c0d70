// The inbox opened on 10,000 conversations, against an in-process stand-in,
// in a window drawn by the software renderer. Prints the time from opening
// to the first frame showing the list, the worst and 99th-percentile frame
// time while the list scrolls from its start to its end (goal: none over
// 16 ms), the same while socket messages reload it (each reload applied as
// a diff: no model reset, the scroll position kept), the latency of one
// search keystroke to its frame, and the resident memory.
//   QT_QPA_PLATFORM=offscreen bench_dm_inbox [conversations]

#include "dm_inbox_controller.h"

#include "foundation/preferences.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "platform/connectivity.h"
#include "qml_load_helper.h"
#include "routes_direct_messages.h"
#include "shell/app_navigator.h"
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
#include <QSignalSpy>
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
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10'000;
    QTextStream out(stdout);

    TestServices services;
    TestBackend backend;
    auto connectivity = std::make_shared<FakeConnectivity>();
    Connectivity::setInstance(connectivity);
    services.root().setNavigator(std::make_shared<AppNavigator>(nullptr));
    services.root().setMessagingSocket(
        std::make_shared<ChimeMessagingService>(services.clock(), DMService::instance()));
    awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
    awaitInVirtualTime(services.clock(), services.root().preferences().saveUserId(backend->demo().userId));
    auto *area = backend->area<standin::DirectMessagesArea>();
    area->samAnswers = false;
    area->seedManyChannels(backend->demo().userId, count);

    const double rssBefore = residentMb();
    QElapsedTimer clock;
    clock.start();
    QmlLoadHelper qml;
    auto *page = qobject_cast<QQuickItem *>(
        qml.loadType(u"Tovana.Messages"_s, u"DMInboxScreen"_s, {{u"showHeader"_s, true}}));
    auto *controller = page ? page->property("controller").value<DmInboxController *>() : nullptr;
    auto *window = qml.window();
    auto *list = page ? itemByName(page, u"channelList"_s) : nullptr;
    if (!controller || !window || !list) {
        out << "the page did not load\n";
        return 1;
    }
    window->resize(800, 600);
    page->setSize(QSizeF(800, 600));

    WindowFrames frames(*window, clock);

    pumpUntil(
        services.clock(), [&] { return !controller->loading() && list->property("count").toInt() == count; }, 120'000);
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    frames.next(5000);
    const double firstFrameMs = double(frames.lastSwap) / 1e6;
    const double rssOpen = residentMb();
    pumpUntil(
        services.clock(), [&] { return services.root().messagingSocket()->isConnected(); }, 5000);

    // Scroll from the start to the end, one step a frame.
    frames.times.clear();
    const int steps = frames.scrollToEdge(*list, 900, 100'000);
    const auto scrollFrames = frames.times;

    // Socket messages while it scrolls back up part of the way: each starts a
    // reload, applied as a diff.
    QSignalSpy resets(controller->channels(), &QAbstractItemModel::modelReset);
    list->setProperty("contentY", 0);
    frames.times.clear();
    int reloadsApplied = 0;
    QObject::connect(controller, &DmInboxController::loaded, controller, [&] { ++reloadsApplied; });
    QList<double> reloadFrames;
    qreal keptY = 0;
    bool positionKept = true;
    for (int i = 0; i < 10; ++i) {
        list->setProperty("contentY", 2000 + i * 300);
        keptY = list->property("contentY").toReal();
        const int before = reloadsApplied;
        auto &channel = area->channels[u"bench-channel-%1"_s.arg(i * 7)];
        area->post(channel, channel.participants.at(1), u"new message %1"_s.arg(i));
        while (reloadsApplied == before && frames.times.size() < 10'000) {
            frames.next(100);
            services.clock().advance(1);
        }
        window->requestUpdate();
        QTest::qWait(20);
        positionKept = positionKept && qAbs(list->property("contentY").toReal() - keptY) < 1.0;
    }
    reloadFrames = frames.times;

    // One search keystroke to its frame.
    const auto swapsNow = frames.times.size();
    const qint64 typed = clock.nsecsElapsed();
    controller->setSearchText(u"number 99"_s);
    window->requestUpdate();
    QTest::qWaitFor([&] { return frames.times.size() > swapsNow && frames.lastSwap > typed; }, 2000);
    const double searchMs = double(frames.lastSwap - typed) / 1e6;

    out << "dm_inbox: " << count << " conversations\n";
    out << "  page opened to list loaded: " << ms(loadMs) << " ms\n";
    out << "  page opened to first frame: " << ms(firstFrameMs) << " ms\n";
    out << "  scroll start to end: " << steps << " steps, " << frameSummary(scrollFrames) << "\n";
    out << "  10 socket messages reloading while scrolled: " << reloadsApplied << " reloads applied, "
        << frameSummary(reloadFrames) << ", model resets: " << resets.size()
        << ", scroll position kept: " << (positionKept ? "yes" : "no") << "\n";
    out << "  search keystroke to its frame: " << ms(searchMs) << " ms (" << controller->channels()->count()
        << " rows)\n";
    out << "  resident memory: " << ms(rssBefore) << " MB before, " << ms(rssOpen) << " MB with the inbox open (+"
        << ms(rssOpen - rssBefore) << " MB)\n";
    out.flush();
    delete page;
    Connectivity::setInstance(nullptr);
    return 0;
}
