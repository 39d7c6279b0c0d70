// The call media engine made through its module, loaded by name at the first
// engine: the engine is the executable's kind of object (its base class and
// the clock are the executable's) and its signals reach the executable.
#include "platform/call_media_engine.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;

class TestCallMediaModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theEngineComesFromTheModuleAndTalksToTheExecutable()
    {
        loadCallMedia();
        auto engine = createCallMediaEngine();
        if (!engine)
            QSKIP("GStreamer's WebRTC elements are not installed");
        // One base class across the module's boundary: a cast by the
        // executable's meta-object finds it.
        QCOMPARE(qobject_cast<CallMediaEngine *>(engine.get()), engine.get());
        QCOMPARE(engine->metaObject()->superClass(), &CallMediaEngine::staticMetaObject);

        QSignalSpy sent(engine.get(), &CallMediaEngine::signalReady);
        engine->prepare();
        CallMediaOptions options;
        options.attendeeId = QStringLiteral("a");
        options.videoSize = QSize(160, 90);
        engine->start(options);
        QVERIFY(engine->isRunning());
        engine->addPeer(QStringLiteral("b"), true);
        QVERIFY(engine->hasPeer(QStringLiteral("b")));
        // The offer made inside the module arrives through the signal the
        // executable connected to.
        QVERIFY(sent.wait(20'000));
        QCOMPARE(sent.first().at(0).toString(), QStringLiteral("b"));
        engine->stop();
        QVERIFY(!engine->isRunning());

        // A second engine comes from the same loaded module.
        QVERIFY(createCallMediaEngine() != nullptr);
    }
};

QTEST_MAIN(TestCallMediaModule)
#include "tst_call_media_module.moc"
