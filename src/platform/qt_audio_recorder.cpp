/*
 * Records the default microphone to an AAC file and measures its loudness meanwhile. A capture
 * session joins the input to QMediaRecorder; start() and stop() give it an order and then wait on
 * wake(), which is emitted on state changes and errors, until the state is reached or _error is
 * set. The level meter is a separate audio source read by a clock timer, started once recording
 * runs and taken down by stop(), release() and the destructor. After release() the recorder cannot
 * be started again.
 */
#include "qt_audio_recorder.h"

#include "condition_wait.h"

#include "clock.h"
#include "microphone_permission.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSource>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

#include <QCoroSignal>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcQtAudioRecorder, "tovana.platform.recorder")

QtAudioRecorder::QtAudioRecorder(QObject *parent)
    : AudioRecorder(parent)
    , _session(new QMediaCaptureSession(this))
    , _input(new QAudioInput(this))
    , _recorder(new QMediaRecorder(this))
{
    _session->setAudioInput(_input);
    _session->setRecorder(_recorder);
    connect(_recorder, &QMediaRecorder::recorderStateChanged, this, &QtAudioRecorder::wake);
    connect(_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &text) {
        _error = text.isEmpty() ? u"recorder error"_s : text;
        qCWarning(lcQtAudioRecorder).noquote() << u"Recorder error: "_s + _error;
        Q_EMIT wake();
    });
}

QtAudioRecorder::~QtAudioRecorder()
{
    stopLevelMeter();
}

QCoro::Task<bool> QtAudioRecorder::hasPermission()
{
    // Without an input device the answer is false, whatever the permission says.
    if (QMediaDevices::audioInputs().isEmpty())
        co_return false;
    const auto status = co_await MicrophonePermission::instance().status();
    co_return status == MicrophonePermission::Status::Granted;
}

QCoro::Task<> QtAudioRecorder::start(RecordConfig config, QString path)
{
    QPointer<QtAudioRecorder> self(this);
    if (_released)
        throw std::runtime_error("recorder released");
    if (QMediaDevices::audioInputs().isEmpty())
        throw std::runtime_error("no audio input device");
    // The wait below also ends on an error, so one from an earlier recording would make this start
    // fail at once.
    _error.clear();
    // Picked anew for each recording, so a default input changed since the last one is followed.
    _input->setDevice(QMediaDevices::defaultAudioInput());

    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    _recorder->setMediaFormat(format);
    _recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    _recorder->setAudioBitRate(config.bitRate);
    _recorder->setAudioSampleRate(config.sampleRate);
    _recorder->setAudioChannelCount(config.numChannels);
    _recorder->setOutputLocation(QUrl::fromLocalFile(path));
    _recorder->record();

    co_await waitForCondition(
        this, &QtAudioRecorder::wake,
        [this] { return _recorder->recorderState() == QMediaRecorder::RecordingState || !_error.isEmpty(); }, -1);
    if (!self)
        throw std::runtime_error("recorder released");
    if (!_error.isEmpty())
        throw std::runtime_error(_error.toStdString());
    // Reached only when recording really runs; a failed start leaves no meter behind.
    startLevelMeter();
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop()
{
    QPointer<QtAudioRecorder> self(this);
    stopLevelMeter();
    // Nothing was being recorded, so there is no file to give; a second stop() ends here.
    if (_recorder->recorderState() == QMediaRecorder::StoppedState)
        co_return std::nullopt;
    _recorder->stop();
    co_await waitForCondition(
        this, &QtAudioRecorder::wake,
        [this] { return _recorder->recorderState() == QMediaRecorder::StoppedState || !_error.isEmpty(); }, -1);
    if (!self)
        throw std::runtime_error("recorder released");
    // _error is not cleared by stop(), so an error from during the recording is thrown here too,
    // even when the recorder did stop.
    if (!_error.isEmpty())
        throw std::runtime_error(_error.toStdString());
    // The recorder is asked where it wrote, since that may differ from the path it was given. A
    // missing file gives nullopt instead of a path that leads nowhere.
    const QString file = _recorder->actualLocation().toLocalFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        co_return std::nullopt;
    co_return file;
}

bool QtAudioRecorder::isRecording() const
{
    return _recorder && _recorder->recorderState() == QMediaRecorder::RecordingState;
}

void QtAudioRecorder::release()
{
    stopLevelMeter();
    // Gives the order without waiting for the file to be finished; a caller that needs the file
    // awaits stop() first.
    if (_recorder && _recorder->recorderState() != QMediaRecorder::StoppedState)
        _recorder->stop();
    _released = true;
}

void QtAudioRecorder::startLevelMeter()
{
    QAudioFormat format;
    // Enough for a level, and apart from the recording's own settings. sampleLevel() reads the
    // bytes as single 16-bit samples, so the sample format and its cast must change together. An
    // input that cannot give this format is still recorded, only without levels.
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const auto device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || !device.isFormatSupported(format)) {
        qCDebug(lcQtAudioRecorder) << "Level meter unavailable for this input";
        return;
    }
    _meter = new QAudioSource(device, format, this);
    _meterDevice = _meter->start();
    _meterTimer = Clock::instance().createTimer(this);
    _meterTimer->setSingleShot(false);
    connect(_meterTimer, &ClockTimer::timeout, this, &QtAudioRecorder::sampleLevel);
    _meterTimer->start(levelInterval());
}

void QtAudioRecorder::stopLevelMeter()
{
    // Both parts may be absent, as after an unsupported format or an earlier stop. The timer's
    // QPointer clears itself on deletion; _meter is a bare pointer and is cleared by hand.
    if (_meterTimer) {
        _meterTimer->stop();
        _meterTimer->deleteLater();
    }
    if (_meter) {
        _meter->stop();
        _meter->deleteLater();
        _meter = nullptr;
    }
}

void QtAudioRecorder::sampleLevel()
{
    if (!_meterDevice)
        return;
    const QByteArray data = _meterDevice->readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
    // Rounds down: 641 bytes give 320 samples and the odd byte is dropped.
    const qsizetype count = data.size() / qsizetype(sizeof(qint16));
    int peak = 0;
    // Widened to int before abs(), because 32768, the size of the lowest sample, does not fit in
    // 16 bits.
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    // Decibels relative to full scale: a peak of 32768 gives 0, 16384 about -6, and 1 about -90.
    // Silence or an empty read gets -160, as the logarithm of 0 is minus infinity.
    const double decibels = peak > 0 ? 20.0 * std::log10(double(peak) / 32768.0) : -160.0;
    Q_EMIT levelSampled(decibels);
}

} // namespace tovana
