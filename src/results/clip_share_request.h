#pragma once

#include "call/clip_models.h"

#include <QString>

namespace tovana {

// What the clip picker shows of a clip it can share. The message itself is
// written by StructuredMessage::writeClipRequest (messages library).
class ClipShareRequest
{
public:
    static inline const QString kDefaultRequester = QStringLiteral("Someone");

    // The caption, or the highlight reason when the caption is empty.
    [[nodiscard]] static QString displayCaption(const ClipItem &clip);
    // "12s  #funny": whole seconds, then the category.
    [[nodiscard]] static QString subtitle(const ClipItem &clip);
};

} // namespace tovana
