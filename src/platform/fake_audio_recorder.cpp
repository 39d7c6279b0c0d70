/*
 * Acts out a recording from scripted fields: start notes the path and waits out the delay, and
 * stop fills a file at that path with fileSize bytes. Scripted failures are thrown to whoever
 * awaits the task.
 */
#include "fake_audio_recorder.h"

#include "clock.h"

#include <QFile>

#include <stdexcept>

namespace tovana {

QCoro::Task<bool> FakeAudioRecorder::hasPermission()
{
    co_return permission;
}

QCoro::Task<> FakeAudioRecorder::start(RecordConfig config, QString path)
{
    ++startCalls;
    if (_released)
        throw std::runtime_error("recorder released");
    lastConfig = config;
    lastPath = path;
    // isRecording stays false during this wait, and startFails is read after it, so a test can
    // still change the outcome meanwhile.
    if (startDelayMs > 0)
        co_await Clock::instance().sleep(startDelayMs);
    if (startFails)
        throw std::runtime_error("Recorder could not open the input device");
    _recording = true;
}

QCoro::Task<std::optional<QString>> FakeAudioRecorder::stop()
{
    ++stopCalls;
    // Thrown before the flag is cleared, so a failed stop leaves isRecording as it was.
    if (stopFails)
        throw std::runtime_error("Recorder stop failed");
    _recording = false;
    if (writesNoFile)
        co_return std::nullopt;
    QFile file(lastPath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Recorder could not write its file");
    file.write(QByteArray(fileSize, '\x01'));
    file.close();
    co_return QString(lastPath); // a copy: the member stays
}

void FakeAudioRecorder::release()
{
    _recording = false;
    _released = true;
}

} // namespace tovana
