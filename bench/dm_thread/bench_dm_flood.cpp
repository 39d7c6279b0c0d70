// A partner floods a conversation the person has open: one message of 1 MB,
// then 10,000 messages as fast as the stand-in's socket pushes them, with
// the inbox under the conversation as in the app. Against an in-process
// stand-in (its own work runs on the same thread, so the figures are an
// upper bound for the app's), in a resizable window drawn by the software
// renderer. Prints the longest the GUI thread went without handling events
// (goal: none over 100 ms), the messages that reached the thread, the reads
// of the whole thread the flood caused, and the resident memory before,
// once the flood has settled and after the conversation closed (goal:
// within 50 MB of before). The block is the longest gap between two turns
// of a 1 ms timer on the GUI thread, in wall time and in the thread's own
// CPU time (what a loaded machine does not stretch); the longest single
// events handled show where a block came from.
//   QT_QPA_PLATFORM=offscreen bench_dm_flood [messages]

#include "dm_conversation_controller.h"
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
#include "inbox_host.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <ctime>
#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using namespace tovana::bench;

namespace {
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times each event the GUI thread handles from its loop (not the ones sent
// while handling another) and keeps the longest of the app's and of the
// stand-in's, with who got it.
class TimedApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    struct Handled
    {
        double wallMs = 0;
        double cpuMs = 0;
        QString what;
    };
    bool timing = false;
    QList<Handled> longestApp;     // the longest first, a few
    QList<Handled> longestStandin; // the same

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || _depth > 0)
            return QGuiApplication::notify(receiver, event);
        ++_depth;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        const auto type = int(event->type());
        const QString what = u"%1 \"%2\" event %3"_s
                                 .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName())
                                 .arg(type);
        const bool standin = handledByStandin(receiver);
        const bool handled = QGuiApplication::notify(receiver, event);
        --_depth;
        keep(standin ? longestStandin : longestApp, {double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu, what});
        return handled;
    }

private:
    static void keep(QList<Handled> &longest, const Handled &h)
    {
        if (longest.size() >= 5 && h.wallMs <= longest.last().wallMs)
            return;
        longest.append(h);
        std::sort(longest.begin(), longest.end(), [](const auto &a, const auto &b) { return a.wallMs > b.wallMs; });
        if (longest.size() > 5)
            longest.removeLast();
    }

    int _depth = 0;
};
} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"*.debug=false\ntovana.*.info=false\ntovana.standin.*=false"_s);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10'000;
    QTextStream out(stdout);

    TestServices services;
    TestBackend backend;
    auto *area = signInForMessages(services, backend);
    const auto partner = backend->second().userId;
    auto &channel = area->directChannel(backend->demo().userId, partner);
    area->post(channel, partner, u"Hi!"_s);
    const auto channelId = channel.channelId;
    int threadReads = 0;
    QObject::connect(&backend->http(), &standin::HttpServer::requestReceived,
                     [&](const QString &method, const QString &path) {
                         if (method == u"GET"_s && path.endsWith(u"/messages"_s))
                             ++threadReads;
                     });

    QmlLoadHelper qml;
    const auto host = openInbox(qml, services, out);
    if (!host)
        return 1;
    auto *pages = host->pages;
    auto *inbox = host->inbox;
    auto *inboxController = host->controller;
    inboxController->openChannel(0);
    QQuickItem *page = nullptr;
    QTest::qWaitFor(
        [&] {
            page = pages->property("currentItem").value<QQuickItem *>();
            return page && page != inbox;
        },
        5000);
    auto *controller = page ? page->property("controller").value<DmConversationController *>() : nullptr;
    if (!controller) {
        out << "the conversation did not open\n";
        return 1;
    }
    pumpUntil(
        services.clock(), [&] { return !controller->loading() && controller->messages()->count() > 0; }, 10'000);
    QTest::qWait(500);
    const double rssBefore = residentMb();
    threadReads = 0;

    // The GUI thread's longest stretch without running a 1 ms timer, while
    // the virtual clock follows real time.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double worstMs = 0;
    double lastCpu = threadCpuMs();
    double worstCpuMs = 0;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto now = clock.nsecsElapsed();
        const auto cpu = threadCpuMs();
        worstMs = std::max(worstMs, double(now - last) / 1e6);
        worstCpuMs = std::max(worstCpuMs, cpu - lastCpu);
        lastCpu = cpu;
        services.clock().advanceInLoop(std::max<qint64>(1, (now - last) / 1'000'000));
        last = now;
    });
    watch.start();
    app.timing = true;

    // One message of 1 MB, then the flood, 50 messages each millisecond
    // the event loop gives the stand-in.
    area->post(area->channels[channelId], partner, QString(1024 * 1024, u'x'));
    int sent = 0;
    QTimer flood;
    flood.setObjectName(u"partner"_s);
    flood.setInterval(1);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        for (int i = 0; i < 50 && sent < count; ++i, ++sent)
            area->post(area->channels[channelId], partner, u"flood %1"_s.arg(sent));
        if (sent >= count)
            flood.stop();
    });
    flood.start();
    const auto shown = [&] { return controller->messages()->count() >= count + 2; };
    QTest::qWaitFor([&] { return sent >= count && shown(); }, 120'000);
    // Settled: what the flood started (reads, reloads) has ended.
    QTest::qWait(3000);
    const double floodMs = double(clock.nsecsElapsed()) / 1e6;
    const double rssSettled = residentMb();
    const int rows = controller->messages()->count();

    QPointer<QQuickItem> closing(page);
    AppNavigator::instance().pop();
    QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !closing && !pages->property("busy").toBool();
        },
        10'000);
    QTest::qWait(2000);
    watch.stop();
    app.timing = false;
    const double rssClosed = residentMb();
    // What the allocator keeps freed but not given back, apart from what is
    // still held.
    malloc_trim(0);
    const double rssTrimmed = residentMb();

    out << "dm_flood: a 1 MB message and " << count << " more from the partner into the open conversation\n";
    out << "  GUI thread blocked at most " << ms(worstMs) << " ms (goal <= 100), " << ms(worstCpuMs)
        << " ms of its own CPU time, over " << ms(floodMs) << " ms\n";
    const auto list = [&](const char *whose, const QList<TimedApplication::Handled> &longest) {
        out << "  longest events of the " << whose << " (wall ms / GUI thread's CPU ms):\n";
        for (const auto &h : longest)
            out << "    " << ms(h.wallMs) << " / " << ms(h.cpuMs) << "  " << h.what << "\n";
    };
    list("app", app.longestApp);
    list("in-process stand-in and partner", app.longestStandin);
    out << "  rows in the conversation: " << rows << ", reads of the whole thread: " << threadReads << "\n";
    out << "  resident memory: " << ms(rssBefore) << " MB before, " << ms(rssSettled) << " MB settled (+"
        << ms(rssSettled - rssBefore) << " MB), " << ms(rssClosed) << " MB closed (+" << ms(rssClosed - rssBefore)
        << " MB, goal <= 50); " << ms(rssTrimmed) << " MB (+" << ms(rssTrimmed - rssBefore)
        << " MB) once the allocator gave back its free memory\n";
    out.flush();
    Connectivity::setInstance(nullptr);
    return 0;
}
