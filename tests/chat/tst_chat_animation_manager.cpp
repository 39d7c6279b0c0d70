// The companion's animation manager in virtual time: the idle cycle and its
// file switching, the lifecycle, memory pressure and brightness, the
// back-button interceptor it releases, and the animation files' durations.
#include "chat/chat_animation_manager.h"
#include "chat/lottie_duration.h"
#include "manual_clock.h"
#include "qml_load_helper.h"
#include "task_probe.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// The clock steps in the tests below rest on these lengths. If a bundled animation is replaced by
// one of another length, its constant must change too; shippedFilesHaveTheirDurations() checks
// that they agree.
constexpr qint64 kBlinkMs = 3000;
constexpr qint64 kLookMs = 3500;
} // namespace

// The tests move the manual clock instead of waiting, and follow the manager through its signals:
// updateRequested is counted in _rebuilds and scrolled is collected in _scrolls.
class TestChatAnimationManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<ManualClockGuard> _clock;
    // Counts from the last makeManager(), which sets it back to zero.
    int _rebuilds = 0;
    QList<QPair<double, double>> _scrolls;

    // The signals are connected before the caller can initialize the manager, so an update sent
    // during initialization would be counted too.
    std::unique_ptr<ChatAnimationManager> makeManager()
    {
        _rebuilds = 0;
        _scrolls.clear();
        auto manager = std::make_unique<ChatAnimationManager>();
        connect(manager.get(), &ChatAnimationManager::scrolled, this, [this](double offset, double distance) {
            _scrolls.append({offset, distance});
        });
        connect(manager.get(), &ChatAnimationManager::updateRequested, this, [this] { ++_rebuilds; });
        return manager;
    }

    static void initialize(ChatAnimationManager &manager)
    {
        auto task = manager.initialize();
        TaskProbe probe(std::move(task));
        // There is no waiting here: with the manual clock, initialize() has to complete without
        // the event loop.
        QVERIFY(probe.done());
    }

private Q_SLOTS:
    void init()
    {
        // The clock is in place before a test creates its manager, so the manager's timers run on
        // it.
        _clock = std::make_unique<ManualClockGuard>();
        // The dispatcher is shared by the whole process. Handlers left from an earlier test would
        // refer to locals of that test, so they are cleared here.
        BackButtonDispatcher::resetForTesting();
    }
    // The managers are locals of the test functions, so they are already gone when the clock is
    // dropped.
    void cleanup() { _clock.reset(); }

    void duration_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("fails");
        // The length is (op - ip) / fr: 90 frames at 30 per second make 3000 ms.
        QTest::newRow("3 s at 30 fps") << QByteArray("{\"fr\":30,\"ip\":0,\"op\":90}") << qint64(3000) << false;
        // The in point is subtracted: (150 - 30) / 60 is 2 seconds.
        QTest::newRow("offset in point") << QByteArray("{\"fr\":60,\"ip\":30,\"op\":150}") << qint64(2000) << false;
        // 60 / 29.97 is 2.002 seconds, given as whole milliseconds.
        QTest::newRow("fractional frames") << QByteArray("{\"fr\":29.97,\"ip\":0,\"op\":60}") << qint64(2002) << false;
        QTest::newRow("no frame rate") << QByteArray("{\"ip\":0,\"op\":90}") << qint64(0) << true;
        QTest::newRow("zero frame rate") << QByteArray("{\"fr\":0,\"ip\":0,\"op\":90}") << qint64(0) << true;
        // Here both points are 90, so an animation of zero length is refused as well.
        QTest::newRow("out before in") << QByteArray("{\"fr\":30,\"ip\":90,\"op\":90}") << qint64(0) << true;
        // A number written as text is not converted; it counts as a format error.
        QTest::newRow("text frame rate") << QByteArray("{\"fr\":\"30\",\"ip\":0,\"op\":90}") << qint64(0) << true;
        QTest::newRow("array") << QByteArray("[1,2]") << qint64(0) << true;
        QTest::newRow("not json") << QByteArray("lottie") << qint64(0) << true;
    }
    void duration()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, ms);
        QFETCH(bool, fails);
        if (fails) {
            // The ms column has no meaning in the failing rows, so the test returns before
            // comparing it.
            QVERIFY_THROWS_EXCEPTION(LottieFormatException, LottieDuration::parseMs(json));
            return;
        }
        QCOMPARE(LottieDuration::parseMs(json), ms);
    }

    void shippedFilesHaveTheirDurations()
    {
        QCOMPARE(LottieDuration::parseMs(
                     ChatAnimationManager::loadBundledAsset(QString::fromLatin1(ChatAnimationManager::kBlinkingAsset))),
                 kBlinkMs);
        QCOMPARE(LottieDuration::parseMs(
                     ChatAnimationManager::loadBundledAsset(QString::fromLatin1(ChatAnimationManager::kLookSideAsset))),
                 kLookMs);
    }

    void idleCycleAlternatesTheFiles()
    {
        auto manager = makeManager();
        QCOMPARE(manager->currentAnimationAsset(), u"assets/animations/just_blinking_animation.json"_s);
        initialize(*manager);
        QVERIFY(manager->isInitialized());
        QVERIFY(manager->isIdleRunning());
        // The length comes from the loaded file, not from a setting in the manager.
        QCOMPARE(manager->idleController()->durationMs(), kBlinkMs);
        QVERIFY(manager->pulseController()->isRunning());
        QVERIFY(!manager->scaleController()->isRunning());

        (*_clock)->advance(kBlinkMs - 1);
        // At 2999 ms the first run is one millisecond short of its end.
        QCOMPARE(_rebuilds, 0);
        (*_clock)->advance(1);
        // At 3000 ms the run ends. The manager switches the file, takes over the new length of
        // 3500 ms, starts the next run and asks for one rebuild.
        QCOMPARE(_rebuilds, 1);
        QCOMPARE(manager->currentAnimationAsset(), u"assets/animations/look_side_and_smile.json"_s);
        QCOMPARE(manager->currentAnimationUrl(), QUrl(u"qrc:/assets/animations/look_side_and_smile.json"_s));
        QCOMPARE(manager->idleController()->durationMs(), kLookMs);
        QVERIFY(manager->isIdleRunning());

        (*_clock)->advance(kLookMs);
        QCOMPARE(_rebuilds, 2);
        QCOMPARE(manager->currentAnimationAsset(), u"assets/animations/just_blinking_animation.json"_s);
        (*_clock)->advance(kBlinkMs);
        QCOMPARE(_rebuilds, 3);
        QCOMPARE(manager->currentAnimationAsset(), u"assets/animations/look_side_and_smile.json"_s);
        // Three runs have finished and the fourth is under way, so the run number is one ahead of
        // the rebuild count.
        QCOMPARE(manager->idleRun(), 4);
    }

    void onceOnlyAndScrollListener()
    {
        auto manager = makeManager();
        // Scroll reports are passed on only between initialize() and dispose(), so this one is
        // dropped.
        manager->notifyScrolled(1, 2);
        QVERIFY(_scrolls.isEmpty());
        initialize(*manager);
        manager->notifyScrolled(10, 20);
        QCOMPARE(_scrolls.size(), 1);

        // The message must match in full and be announced before the call that logs it.
        QTest::ignoreMessage(QtDebugMsg,
                             "⚠️ ChatAnimationManager: Already initialized or disposed, skipping initialization");
        initialize(*manager);
        // Still the first run: the second initialize() neither restarted the idle animation nor
        // started another.
        QCOMPARE(manager->idleRun(), 1);

        manager->dispose();
        manager->notifyScrolled(10, 20);
        QCOMPARE(_scrolls.size(), 1);
        QTest::ignoreMessage(QtDebugMsg, "⚠️ ChatAnimationManager: Already disposed, skipping");
        manager->dispose();
        QTest::ignoreMessage(QtDebugMsg,
                             "⚠️ ChatAnimationManager: Already initialized or disposed, skipping initialization");
        // Disposal is final. A later initialize() is refused with the same message as a repeated
        // one.
        initialize(*manager);
        // Nothing runs after disposal.
        (*_clock)->advance(10 * kLookMs);
        QCOMPARE(_rebuilds, 0);
        // Besides sending no updates, the manager must leave no timer behind on the clock.
        QCOMPARE((*_clock)->activeTimerCount(), 0);
    }

    void missingFileIsLoggedAndLeavesTheIdleStill()
    {
        auto manager = makeManager();
        // Set before initialize(), because that is where the first file is loaded.
        manager->setAssetLoader([](const QString &path) -> QByteArray {
            throw std::runtime_error(u"Unable to load asset: %1"_s.arg(path).toStdString());
        });
        // The logged text is the manager's own prefix followed by the text of the exception.
        QTest::ignoreMessage(QtWarningMsg, "❌ ChatAnimationManager: Failed to load animation: Unable to load asset: "
                                           "assets/animations/just_blinking_animation.json");
        initialize(*manager);
        // A failed load does not fail the initialization. Only the idle animation stays off, and
        // it does not start later by itself.
        QVERIFY(manager->isInitialized());
        QVERIFY(!manager->isIdleRunning());
        (*_clock)->advance(10'000);
        QCOMPARE(_rebuilds, 0);
    }

    void lifecycle()
    {
        auto manager = makeManager();
        initialize(*manager);
        (*_clock)->advance(1000);

        AppLifecycle::instance().report(AppLifecycle::State::Inactive);
        // Inactive alone does not stop the idle run; only Paused does.
        QVERIFY(manager->isIdleRunning());
        AppLifecycle::instance().report(AppLifecycle::State::Paused);
        QVERIFY(!manager->isIdleRunning());
        // Paused time does not count.
        (*_clock)->advance(60'000);
        QCOMPARE(_rebuilds, 0);
        // Back in the foreground the run continues where it stopped.
        AppLifecycle::instance().report(AppLifecycle::State::Resumed);
        QVERIFY(manager->isIdleRunning());
        (*_clock)->advance(kBlinkMs - 1000 - 1);
        // 1000 ms before the pause and 1999 ms after it make 2999, so the run ends with the next
        // millisecond. Had the minute in the background counted, it would have ended long before.
        QCOMPARE(_rebuilds, 0);
        (*_clock)->advance(1);
        QCOMPARE(_rebuilds, 1);

        // After disposal the manager no longer listens.
        manager->dispose();
        // The pair ends with Resumed, which leaves the shared lifecycle object in the foreground
        // for the tests that follow.
        AppLifecycle::instance().report(AppLifecycle::State::Paused);
        AppLifecycle::instance().report(AppLifecycle::State::Resumed);
    }

    void memoryPressureAndBrightness()
    {
        auto manager = makeManager();
        initialize(*manager);
        manager->didHaveMemoryPressure();
        // Memory pressure stops the pulse but leaves the idle animation running.
        QVERIFY(!manager->pulseController()->isRunning());
        QVERIFY(manager->isIdleRunning());

        manager->didChangePlatformBrightness();
        // A brightness change asks for one rebuild and neither switches the file nor stops the
        // run.
        QCOMPARE(_rebuilds, 1);
        QVERIFY(manager->isIdleRunning());
        QCOMPARE(manager->currentAnimationAsset(), u"assets/animations/just_blinking_animation.json"_s);
    }

    void pulseRunsBackAndForth()
    {
        // 1000 ms is the time for one direction, so a full trip up and back takes 2000 ms.
        ClockAnimation pulse(1000);
        pulse.repeatWithReverse();
        (*_clock)->advance(500);
        QCOMPARE(pulse.value(), 0.5);
        (*_clock)->advance(500);
        QCOMPARE(pulse.value(), 1.0);
        (*_clock)->advance(250);
        // 250 ms into the way back the value has fallen from 1.0 to 0.75.
        QCOMPARE(pulse.value(), 0.75);
        (*_clock)->advance(750);
        QCOMPARE(pulse.value(), 0.0);
        QVERIFY(pulse.isRunning());
        pulse.stop();
        (*_clock)->advance(300);
        // After stop() the value stays where it was, although the clock moves on.
        QCOMPARE(pulse.value(), 0.0);
    }

    void disposeRemovesOnlyTheChatScreensInterceptor()
    {
        auto &dispatcher = BackButtonDispatcher::instance();
        QStringList handled;
        // Handlers are asked from the newest to the oldest. One that returns true ends the search,
        // and one that returns false passes the press on.
        const auto other = dispatcher.add([&] {
            handled << u"other screen"_s;
            return true;
        });
        const auto chat = dispatcher.add([&] {
            handled << u"chat"_s;
            return true;
        });
        const auto later = dispatcher.add([&] {
            handled << u"dialog"_s;
            return false;
        });

        auto manager = makeManager();
        // The manager takes over the handle of this interceptor and removes it in dispose().
        manager->setBackButtonInterceptor(chat);
        initialize(*manager);
        QVERIFY(dispatcher.dispatch());
        // The dialog handler was added last and is asked first. It declines, the chat handler
        // accepts, and the other screen is never reached.
        QCOMPARE(handled, (QStringList{u"dialog"_s, u"chat"_s}));

        manager->dispose();
        QVERIFY(!dispatcher.contains(chat));
        QVERIFY(dispatcher.contains(other));
        QVERIFY(dispatcher.contains(later));
        handled.clear();
        QVERIFY(dispatcher.dispatch());
        // With the chat handler gone, the press goes on from the dialog to the other screen.
        QCOMPARE(handled, (QStringList{u"dialog"_s, u"other screen"_s}));
    }

    void companionAnimationLoads()
    {
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Chat"_s, u"CompanionAnimation"_s, {{u"width"_s, 160}, {u"height"_s, 160}}));
        QVERIFY(root);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        auto *lottie = root->property("lottie").value<QObject *>();
        // Polled, because the animation may still be loading when the item is created.
        QTRY_COMPARE(lottie->property("status").toInt(), 2); // Ready
        const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(1500); // the picture shows the animation settled
            qml.window()->grabWindow().save(dir + u"/companion_animation.png"_s);
        }
    }
};

// The last test loads a QML item into a window, so a GUI application object is needed.
QTEST_MAIN(TestChatAnimationManager)
#include "tst_chat_animation_manager.moc"
