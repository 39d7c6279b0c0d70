#include "routes_speech.h"

#include "platform/qt_audio_player.h"
#include "platform/qt_audio_recorder.h"
#include "platform/qt_voice_frame_source.h"
#include "platform/voice_frame_source.h"
#include "voice/my_audio_source.h"

#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace tovana;
using namespace Qt::StringLiterals;

// The Qt Multimedia layers on the machine's real devices. Machines without
// audio devices (CI) skip what needs one.
class TestAudioDevices : public QObject
{
    Q_OBJECT

    template<typename T>
    static bool finish(QCoro::Task<T> &&task, int timeoutMs, std::exception_ptr *error = nullptr)
    {
        bool done = false;
        [](QCoro::Task<T> t, bool *flag, std::exception_ptr *err) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                if (err)
                    *err = std::current_exception();
            }
            *flag = true;
        }(std::move(task), &done, error);
        return QTest::qWaitFor([&] { return done; }, timeoutMs);
    }

private Q_SLOTS:
    void frameSourceFollowsTheInputs()
    {
        VoiceFrameSource::setFactory(nullptr);
        const auto source = VoiceFrameSource::platformSource();
        QCOMPARE(source == nullptr, QMediaDevices::audioInputs().isEmpty());
    }

    // Audio held in memory loads with its length on any machine (a stream
    // without an address once never left "no media"); playing it needs an
    // output device.
    void playsAudioFromMemory()
    {
        QtAudioPlayer player;
        const auto clip = standin::SpeechArea::sineClip(600);
        std::exception_ptr error;
        std::optional<qint64> duration;
        QVERIFY(finish([](QtAudioPlayer *p, std::shared_ptr<StreamAudioSource> source, std::optional<qint64> *out)
                           -> QCoro::Task<> { *out = co_await p->setAudioSource(std::move(source)); }(
                               &player, std::make_shared<MyAudioSource>(clip), &duration),
                       15000, &error));
        QVERIFY(!error);
        QVERIFY(duration);
        QVERIFY2(std::abs(*duration - 600) < 100, qPrintable(QString::number(*duration)));
        if (QMediaDevices::audioOutputs().isEmpty())
            QSKIP("no audio output device on this machine");
        QSignalSpy positions(&player, &AudioPlayer::positionChanged);
        QVERIFY(finish(player.play(), 5000, &error));
        QVERIFY(!error);
        QVERIFY(QTest::qWaitFor([&] { return !positions.isEmpty(); }, TOVANA_TEST_WAIT_MS));
        QVERIFY(finish(player.stop(), 2000));
        QVERIFY(!player.playing());
    }

    // A player let go with a sound loaded (the match ping, a note in a
    // closed conversation) goes without a crash: its decoder used to be torn
    // down inside the media player's destructor, whose callbacks then
    // reached a half-destroyed player.
    void aPlayerLetGoWithASoundLoadedGoes()
    {
        const bool output = !QMediaDevices::audioOutputs().isEmpty();
        for (int i = 0; i < 8; ++i) {
            auto player = std::make_unique<QtAudioPlayer>();
            std::exception_ptr error;
            QVERIFY(finish(player->setAudioSource(std::make_shared<MyAudioSource>(standin::SpeechArea::sineClip(600))),
                           15000, &error));
            QVERIFY(!error);
            if (output)
                QVERIFY(finish(player->play(), 5000, &error));
            player.reset();
            // Whatever the player left to do comes now, not in the next test.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Played to its end, the player goes from playing to "completed"
    // without a "ready and stopped" state between them: a listener that
    // plays whatever is ready and stopped would replay the end for ever.
    void reportsTheEndAsCompleted()
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            QSKIP("no audio output device on this machine");
        QtAudioPlayer player;
        std::exception_ptr error;
        QVERIFY(finish(player.setAudioSource(std::make_shared<MyAudioSource>(standin::SpeechArea::sineClip(300))),
                       10000, &error));
        QVERIFY(!error);
        QList<AudioPlayer::State> states;
        connect(&player, &AudioPlayer::stateChanged, this,
                [&states](const AudioPlayer::State &state) { states << state; });
        QVERIFY(finish(player.play(), 5000, &error));
        QVERIFY(!error);
        QVERIFY(
            QTest::qWaitFor([&] { return player.processingState() == AudioPlayer::ProcessingState::Completed; }, 5000));
        QTest::qWait(300);
        bool played = false;
        for (const auto &state : std::as_const(states)) {
            played = played || state.playing;
            QVERIFY2(!(played && !state.playing && state.processingState == AudioPlayer::ProcessingState::Ready),
                     "stopped and ready after playing");
        }
        QVERIFY(played);
        QCOMPARE(states.last().processingState, AudioPlayer::ProcessingState::Completed);
    }

    void recordsAacInMpeg4()
    {
        if (QMediaDevices::audioInputs().isEmpty())
            QSKIP("no audio input device on this machine");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"voice_recording_test.m4a"_s);
        QtAudioRecorder recorder;
        std::exception_ptr error;
        QVERIFY(finish(recorder.start(RecordConfig{}, path), 10000, &error));
        QVERIFY(!error);
        QVERIFY(recorder.isRecording());
        QTest::qWait(1000);
        std::optional<QString> file;
        QVERIFY(
            finish([](QtAudioRecorder *r,
                      std::optional<QString> *out) -> QCoro::Task<> { *out = co_await r->stop(); }(&recorder, &file),
                   10000, &error));
        QVERIFY(!error);
        QVERIFY(file);
        QVERIFY(QFileInfo(*file).size() > 0);
    }

    void deliversVoiceFrames()
    {
        if (QMediaDevices::audioInputs().isEmpty())
            QSKIP("no audio input device on this machine");
        QtVoiceFrameSource source;
        QSignalSpy frames(&source, &VoiceFrameSource::frameReady);
        std::exception_ptr error;
        QVERIFY(finish(source.start(480, 16000), 5000, &error));
        QVERIFY(!error);
        QVERIFY(QTest::qWaitFor([&] { return !frames.isEmpty(); }, TOVANA_TEST_WAIT_MS));
        QCOMPARE(frames.first().first().value<QList<qint16>>().size(), 480);
        QVERIFY(finish(source.stop(), 2000));
    }
};

QTEST_MAIN(TestAudioDevices)
#include "tst_audio_devices.moc"
