/*
 * Answers whether the system lists an audio input from a cached flag, which is read once at
 * construction and refreshed when Qt Multimedia reports a change in its list. The shared instance
 * comes from ServiceParts.
 */
#include "audio_input_devices.h"

#include "service_parts.h"

#include <QAudioDevice>
#include <QLoggingCategory>
#include <QMediaDevices>

Q_LOGGING_CATEGORY(lcAudioInputs, "tovana.platform.audioinputs")

namespace tovana {

std::shared_ptr<AudioInputDevices> AudioInputDevices::instance()
{
    return ServiceParts::current().shared<AudioInputDevices>(
        [] { return std::make_shared<SystemAudioInputDevices>(); });
}

void AudioInputDevices::setInstance(std::shared_ptr<AudioInputDevices> devices)
{
    ServiceParts::current().set<AudioInputDevices>(std::move(devices));
}

SystemAudioInputDevices::SystemAudioInputDevices(QObject *parent)
    : AudioInputDevices(parent)
    , _devices(new QMediaDevices(this))
    , _hasInput(!QMediaDevices::audioInputs().isEmpty())
{
    qCInfo(lcAudioInputs) << "Audio input available:" << _hasInput;
    connect(_devices, &QMediaDevices::audioInputsChanged, this, [this] {
        const bool hasInput = !QMediaDevices::audioInputs().isEmpty();
        // The list also changes when a second microphone joins the first; the answer stays true
        // then, so nothing is emitted.
        if (hasInput == _hasInput)
            return;
        // Updated before the signal, so listeners that call hasInput() get the new answer.
        _hasInput = hasInput;
        qCInfo(lcAudioInputs) << "Audio input available:" << _hasInput;
        Q_EMIT availabilityChanged();
    });
}

} // namespace tovana
