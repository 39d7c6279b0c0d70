// A long conversation opened as a person opens it: a partner wrote every
// message, a few seconds apart; the person types the partner's name in the
// inbox's search and opens the conversation, which comes in over the inbox
// with the page stack's transition in a resizable window, against an
// in-process stand-in, drawn by the software renderer. Prints, for 10,000
// and 50,000 messages (each in a process of its own):
//  - the time from the tap to the thread shown (its last row in a frame),
//    and the longest the GUI thread went without handling events meanwhile;
//  - the resident memory with the inbox alone, with the thread open, and
//    once the conversation is closed again (right after, and once the page
//    has handed its freed memory back), split in the process's own and the
//    libraries' code read from disk meanwhile;
//  - the GUI thread's time for each frame while the list scrolls from its
//    end towards its start (the step and the frame it draws; goal: none
//    over 16 ms), as its CPU time and on the wall clock;
//  - the time from a realtime message reaching the socket service to its
//    row and to the frame showing it.
//   QT_QPA_PLATFORM=offscreen bench_dm_thread [messages]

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
#include "window_frames.h"
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using namespace tovana::bench;

namespace {

// The longest stretch the event loop went without running a 1 ms timer:
// how long the GUI thread was blocked at most.
class StallWatch
{
public:
    StallWatch()
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const auto now = _clock.nsecsElapsed();
            worstMs = std::max(worstMs, double(now - _last) / 1e6);
            _last = now;
        });
    }
    void start()
    {
        worstMs = 0;
        _clock.start();
        _last = 0;
        _timer.start();
    }
    double stop()
    {
        _timer.stop();
        worstMs = std::max(worstMs, double(_clock.nsecsElapsed() - _last) / 1e6);
        return worstMs;
    }
    double worstMs = 0;

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
};

int runAll(const QString &self)
{
    for (const int count : {10'000, 50'000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(self, {QString::number(count)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return runAll(QCoreApplication::applicationFilePath());
    QLoggingCategory::setFilterRules(u"*.debug=false\ntovana.*.info=false\ntovana.standin.*=false"_s);
    const int count = QString::fromLocal8Bit(argv[1]).toInt();
    QTextStream out(stdout);

    TestServices services;
    TestBackend backend;
    auto *area = signInForMessages(services, backend);
    auto &channel = area->directChannel(backend->demo().userId, backend->second().userId);
    area->seedMonologue(channel, backend->second().userId, count, 3'000);
    const auto channelId = channel.channelId;

    // The stand-in answers on this thread too: its answer of the whole
    // thread is built and written here, and counts in the figures below.
    QElapsedTimer standinClock;
    standinClock.start();
    {
        QJsonArray list;
        for (auto it = channel.messages.crbegin(); it != channel.messages.crend(); ++it)
            list.append(*it);
        const auto body = QJsonDocument(QJsonObject{{u"messages"_s, list}}).toJson(QJsonDocument::Compact);
        Q_UNUSED(body);
    }
    const double standinMs = double(standinClock.nsecsElapsed()) / 1e6;

    QmlLoadHelper qml;
    const auto host = openInbox(qml, services, out);
    if (!host)
        return 1;
    auto *window = host->window;
    auto *pages = host->pages;
    auto *inbox = host->inbox;
    auto *inboxController = host->controller;

    // The person finds the partner by name and opens the conversation.
    inboxController->setSearchText(backend->second().firstName);
    QElapsedTimer clock;
    clock.start();
    WindowFrames openFrames(*window, clock);
    for (int i = 0; i < 10; ++i)
        openFrames.next();
    const double rssBefore = residentMb();
    const auto partsBefore = residentParts();

    // Connected before the page's own listener, so it hears of a message first.
    qint64 received = -1;
    QObject::connect(services.root().messagingSocket(), &ChimeMessagingService::messageReceived,
                     services.root().messagingSocket(), [&] { received = clock.nsecsElapsed(); });
    StallWatch stalls;
    const auto tapped = clock.nsecsElapsed();
    stalls.start();
    inboxController->openChannel(0);
    QQuickItem *page = nullptr;
    QTest::qWaitFor(
        [&] {
            page = pages->property("currentItem").value<QQuickItem *>();
            return page && page != inbox;
        },
        5000);
    auto *controller = page ? page->property("controller").value<DmConversationController *>() : nullptr;
    auto *list = page ? itemByName(page, u"messageList"_s) : nullptr;
    if (!controller || !list || controller->property("channelId").toString() != channelId) {
        out << "the conversation did not open\n";
        return 1;
    }
    pumpUntil(
        services.clock(),
        [&] { return !controller->loading() && list->property("count").toInt() == count && list->isVisible(); },
        600'000);
    // Shown: the stack has settled and the newest row is in the frame.
    QTest::qWaitFor(
        [&] {
            openFrames.next(200);
            return !pages->property("busy").toBool() && list->property("atYEnd").toBool();
        },
        600'000);
    openFrames.next();
    const double openMs = double(openFrames.lastSwap - tapped) / 1e6;
    const double openStallMs = stalls.stop();
    const double rssOpen = residentMb();
    if (const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR"); !dir.isEmpty())
        window->grabWindow().save(dir + u"/dm_thread_%1.png"_s.arg(count));
    const auto *content = list->property("contentItem").value<QQuickItem *>();
    const auto rowsMade = content ? content->childItems().size() : -1;

    // Scroll from the end towards the start, one step a frame, as a fast
    // flick; each frame's GUI-thread time is the step (the view lays its
    // rows out) and the frame it draws (in the offscreen platform's loop,
    // on the GUI thread too).
    list->setProperty("followsEnd", false);
    QList<double> scrollFrames;
    QList<double> scrollFramesCpu;
    QElapsedTimer step;
    // A step's time runs to the frame that shows it: on the wall clock,
    // which counts the platform's wait before it draws and whatever else
    // the machine ran meanwhile, and as the GUI thread's own CPU time. A
    // step that moved nothing draws no frame and is not counted.
    const auto timedStep = [&](const auto &move) {
        const auto before = openFrames.times.size();
        const double cpuStart = threadCpuTimeMs();
        step.start();
        move();
        window->update();
        if (openFrames.awaitFrame(500) && openFrames.times.size() > before) {
            scrollFrames.append(double(step.nsecsElapsed()) / 1e6);
            scrollFramesCpu.append(threadCpuTimeMs() - cpuStart);
        }
    };
    for (int i = 0; i < 600 && !list->property("atYBeginning").toBool(); ++i) {
        timedStep([&] { list->setProperty("contentY", list->property("contentY").toReal() - 900); });
        QTest::qWait(1);
    }
    // A jump to the start and back, as a drag of the scroll bar.
    for (const char *edge : {"positionViewAtBeginning", "positionViewAtEnd"})
        timedStep([&] { QMetaObject::invokeMethod(list, edge); });

    // One realtime message: from the socket service to its row, and to the frame.
    list->setProperty("followsEnd", true);
    received = -1;
    qint64 inserted = -1;
    QObject::connect(
        controller->messages(), &QAbstractItemModel::rowsInserted, window, [&] { inserted = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    const auto swapsNow = openFrames.times.size();
    area->post(area->channels[channelId], backend->second().userId, u"one more"_s);
    pumpUntil(
        services.clock(), [&] { return inserted >= 0; }, 5000);
    QTest::qWaitFor([&] { return openFrames.times.size() > swapsNow && openFrames.lastSwap > inserted; }, 2000);
    const double mergeMs = received >= 0 && inserted >= received ? double(inserted - received) / 1e6 : -1;
    const double mergeFrameMs = received >= 0 && openFrames.lastSwap > received
                                    ? double(openFrames.lastSwap - received) / 1e6
                                    : -1;

    // Closed again: back to the inbox, the page gone.
    QPointer<QQuickItem> closing(page);
    AppNavigator::instance().pop();
    QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !closing && !pages->property("busy").toBool();
        },
        10'000);
    for (int i = 0; i < 10; ++i) {
        openFrames.next();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double rssClosedKept = residentMb();
    // A second later the page has handed back what it freed.
    services.clock().advance(DmConversationController::kReleaseAfterCloseMs);
    openFrames.next();
    const double rssClosed = residentMb();
    const auto partsClosed = residentParts();

    out << "dm_thread: " << count << " messages from one partner, 3 s apart, opened from the inbox's search\n";
    out << "  tap to thread shown: " << ms(openMs) << " ms (goal <= " << (count <= 10'000 ? 1500 : 2000)
        << "), GUI thread blocked at most " << ms(openStallMs) << " ms\n";
    out << "  of which the in-process stand-in's answer of the thread, about: " << ms(standinMs) << " ms\n";
    out << "  rows made for the view once shown: " << rowsMade << "\n";
    out << "  scroll end towards start, GUI thread's CPU per frame: " << frameSummary(scrollFramesCpu) << "\n";
    out << "    the same frames on the wall clock: " << frameSummary(scrollFrames) << "\n";
    out << "  realtime message to its row: " << ms(mergeMs) << " ms, to its frame: " << ms(mergeFrameMs) << " ms\n";
    out << "  resident memory: " << ms(rssBefore) << " MB with the inbox, " << ms(rssOpen)
        << " MB with the thread open (+" << ms(rssOpen - rssBefore) << " MB), " << ms(rssClosed)
        << " MB after closing it (+" << ms(rssClosed - rssBefore) << " MB; +" << ms(rssClosedKept - rssBefore)
        << " MB before the page handed back its freed memory)\n";
    out << "    after closing, the process's own: +" << ms(partsClosed.ownMb - partsBefore.ownMb)
        << " MB, the libraries' code and fonts read from disk meanwhile: +"
        << ms(partsClosed.fileMb - partsBefore.fileMb) << " MB\n";
    out.flush();
    Connectivity::setInstance(nullptr);
    return 0;
}
