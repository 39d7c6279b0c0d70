#pragma once

#include "call/clip_models.h"

#include <QString>

namespace tovana {

// The direct message that asks the partner to approve sharing a clip: the
// marker, then one JSON object whose key order the receiving card relies on.
class ClipShareRequest
{
public:
    static inline const QString kMarker = QStringLiteral("__CLIP_REQUEST__");
    static inline const QString kDefaultRequester = QStringLiteral("Someone");

    // The caption, or the highlight reason when the caption is empty.
    [[nodiscard]] static QString displayCaption(const ClipItem &clip);
    // "12s  #funny": whole seconds, then the category.
    [[nodiscard]] static QString subtitle(const ClipItem &clip);
    [[nodiscard]] static QString content(const ClipItem &clip, const QString &requesterName);
};

} // namespace tovana
