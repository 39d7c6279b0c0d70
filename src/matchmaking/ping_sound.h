#pragma once

#include "platform/stream_audio_source.h"

namespace tovana {

// The short ping played when a search starts: a soft two-tone chime made
// here as a WAV in memory, so no sound file has to ship.
class PingSound final : public StreamAudioSource
{
public:
    PingSound();
    [[nodiscard]] StreamAudioResponse request(std::optional<qint64> start = std::nullopt,
                                              std::optional<qint64> end = std::nullopt) const override;
    [[nodiscard]] static QByteArray wav();

private:
    QByteArray _bytes;
};

} // namespace tovana
