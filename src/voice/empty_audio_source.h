#pragma once

#include "platform/stream_audio_source.h"

namespace tovana {

// One silent MPEG audio frame header (128 kbit/s, 44.1 kHz) and padding:
// what the player is prepared with before the first answer arrives.
class EmptyAudioSource final : public StreamAudioSource
{
public:
    [[nodiscard]] StreamAudioResponse request(std::optional<qint64> start = std::nullopt,
                                              std::optional<qint64> end = std::nullopt) const override;

    [[nodiscard]] static QByteArray bytes();
};

} // namespace tovana
