#pragma once

#include "char_alignment.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tovana {

// The record of the narration in progress, kept in the settings store under
// "tts_playback_state" while the answer plays.
struct TTSPlaybackState
{
    QString text;
    qint64 positionMs = 0;
    QByteArray audioBytes;
    QList<CharAlignment> alignments;
    QDateTime timestamp;

    // Keys in the order "text", "positionMs", "audioBytes", "alignments", "timestamp".
    [[nodiscard]] QByteArray toJson() const;

    static constexpr auto kSettingsKey = "tts_playback_state";
};

} // namespace tovana
