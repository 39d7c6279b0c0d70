#pragma once

#include <QString>

#include <optional>

namespace tovana {

// One transcribed stretch of speech of a voice-activity capture. Times are
// seconds from the start of the capture.
struct TranscriptionSegment
{
    int index = 0;
    QString nativeText;
    std::optional<QString> refinedText;
    double startTime = 0.0;
    double endTime = 0.0;
    bool isFinal = true;
    std::optional<QString> filePath;

    [[nodiscard]] QString toString() const;
};

} // namespace tovana
