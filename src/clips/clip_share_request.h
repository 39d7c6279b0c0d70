#pragma once

#include "clips/clip_models.h"

#include <QString>

#include <optional>

namespace tovana {

// What the clip picker shows of a clip it can share, and who is asked. The
// message itself is written by StructuredMessage::writeClipRequest
// (messages library).
class ClipShareRequest
{
public:
    // What the partner is told after sharing the clip, that is approving it.
    static inline const QString kOwnApproval = QStringLiteral("Clip approved! It will appear in the Reels feed.");
    static inline const QString kOwnApprovalFailed = QStringLiteral("Couldn't approve the clip. Please try again.");

    // Whom sharing a clip asks. A clip waits for its partner's answer, and
    // only the partner may give it: the request goes to the clip's partner,
    // and the partner sharing the clip gives that answer at once. A clip
    // that names no partner asks the call's partner.
    struct Target
    {
        bool ownAnswer = false;
        QString askUserId; // when not ownAnswer
    };
    [[nodiscard]] static std::optional<Target> target(const ClipItem &clip, const std::optional<QString> &ownUserId,
                                                      const std::optional<QString> &callPartner);

    // The caption, or the highlight reason when the caption is empty.
    [[nodiscard]] static QString displayCaption(const ClipItem &clip);
    // "12s  #funny": whole seconds, then the category.
    [[nodiscard]] static QString subtitle(const ClipItem &clip);
};

} // namespace tovana
