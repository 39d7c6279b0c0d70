#pragma once

#include <QObject>

#include <memory>

class QMediaDevices;

namespace tovana {

// Whether the machine has a microphone to record from. Voice input is offered
// only while it has one; devices come and go (a headset plugged in or out),
// and `availabilityChanged` tells when the answer changes.
class AudioInputDevices : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual bool hasInput() const = 0;

    // The installed instance; holders keep it alive while they listen.
    static std::shared_ptr<AudioInputDevices> instance();
    // nullptr restores the system's devices.
    static void setInstance(std::shared_ptr<AudioInputDevices> devices);

Q_SIGNALS:
    void availabilityChanged();
};

// The system's audio inputs as Qt Multimedia lists them.
class SystemAudioInputDevices final : public AudioInputDevices
{
    Q_OBJECT
public:
    explicit SystemAudioInputDevices(QObject *parent = nullptr);

    [[nodiscard]] bool hasInput() const override { return _hasInput; }

private:
    QMediaDevices *_devices = nullptr;
    bool _hasInput = false;
};

// Inputs a test plugs in and out.
class FakeAudioInputDevices final : public AudioInputDevices
{
    Q_OBJECT
public:
    explicit FakeAudioInputDevices(bool hasInput = true)
        : _hasInput(hasInput)
    {
    }

    [[nodiscard]] bool hasInput() const override { return _hasInput; }
    void setHasInput(bool hasInput)
    {
        if (_hasInput == hasInput)
            return;
        _hasInput = hasInput;
        Q_EMIT availabilityChanged();
    }

private:
    bool _hasInput;
};

} // namespace tovana
