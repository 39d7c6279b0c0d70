#pragma once

#include <QList>
#include <QObject>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tovana {

// Raw microphone samples (16-bit signed, mono) delivered in frames of a fixed
// number of samples, for callers that analyse the signal themselves.
class VoiceFrameSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Raises std::exception when capture cannot start.
    virtual QCoro::Task<> start(int frameSamples, int sampleRate) = 0;
    virtual QCoro::Task<> stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;

    // The platform's source, or none when the machine has no audio input;
    // the caller owns what it gets.
    static std::unique_ptr<VoiceFrameSource> platformSource();
    // Tests install their own; nullptr restores the platform's.
    static void setFactory(std::function<std::unique_ptr<VoiceFrameSource>()> factory);

Q_SIGNALS:
    void frameReady(const QList<qint16> &samples);
};

} // namespace tovana
