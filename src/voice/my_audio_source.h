/*
 * Keeps a whole audio clip in memory and serves all or part of it on request.
 */
#pragma once

#include "platform/stream_audio_source.h"

namespace tovana {

// The answer's audio, played from memory.
class MyAudioSource final : public StreamAudioSource
{
public:
    explicit MyAudioSource(QByteArray bytes)
        : _bytes(std::move(bytes))
    {
    }

    // The end is exclusive: 2 to 5 gives three bytes.
    [[nodiscard]] StreamAudioResponse request(std::optional<qint64> start = std::nullopt,
                                              std::optional<qint64> end = std::nullopt) const override;

private:
    QByteArray _bytes;
};

} // namespace tovana
