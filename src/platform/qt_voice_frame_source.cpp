/*
 * Opens the default audio input as 16-bit mono and cuts the byte runs it delivers into frames of a
 * fixed sample count. start() and stop() both go through shutDown(), so a restart begins with no
 * source and no leftover bytes. In between, the device's readyRead drives readAvailable(), which
 * emits frameReady.
 */
#include "qt_voice_frame_source.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

#include <cstring>
#include <stdexcept>

namespace tovana {

QtVoiceFrameSource::~QtVoiceFrameSource()
{
    shutDown();
}

QCoro::Task<> QtVoiceFrameSource::start(int frameSamples, int sampleRate)
{
    shutDown();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const auto device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw std::runtime_error("no audio input device");
    if (!device.isFormatSupported(format))
        throw std::runtime_error("the audio input does not take 16-bit mono at this rate");

    _frameSamples = frameSamples;
    _pending.clear();
    _source = new QAudioSource(device, format, this);
    _device = _source->start();
    if (!_device || _source->error() != QAudio::NoError) {
        shutDown();
        throw std::runtime_error("the audio input could not be opened");
    }
    connect(_device, &QIODevice::readyRead, this, &QtVoiceFrameSource::readAvailable);
    co_return;
}

QCoro::Task<> QtVoiceFrameSource::stop()
{
    shutDown();
    co_return;
}

void QtVoiceFrameSource::readAvailable()
{
    if (!_device)
        return;
    _pending.append(_device->readAll());
    // With 480 samples a frame is 960 bytes: 2000 pending bytes give two frames and leave 80 for
    // the next read.
    const qsizetype frameBytes = qsizetype(_frameSamples) * qsizetype(sizeof(qint16));
    while (_pending.size() >= frameBytes) {
        QList<qint16> frame(_frameSamples);
        std::memcpy(frame.data(), _pending.constData(), size_t(frameBytes));
        _pending.remove(0, frameBytes);
        Q_EMIT frameReady(frame);
    }
}

void QtVoiceFrameSource::shutDown()
{
    if (_source) {
        _source->stop();
        // A frameReady receiver may stop the source from inside the device's readyRead, so the
        // source has to outlive that call.
        _source->deleteLater();
        _source = nullptr;
    }
    _pending.clear();
}

} // namespace tovana
