/*
 * Works out whom sharing a clip asks and builds the texts shown for it, from its arguments alone
 * and without any state.
 */
#include "clip_share_request.h"

#include "foundation/json_read.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace tovana {

std::optional<ClipShareRequest::Target> ClipShareRequest::target(const ClipItem &clip,
                                                                 const std::optional<QString> &ownUserId,
                                                                 const std::optional<QString> &callPartner)
{
    // True when the own id is known, not when the clip is one's own.
    const bool mine = ownUserId && !ownUserId->isEmpty();
    if (!clip.partnerUserId.isEmpty()) {
        if (mine && clip.partnerUserId == *ownUserId)
            return Target{true, {}};
        return Target{false, clip.partnerUserId};
    }
    // Being one's own call partner leaves nobody to ask: with both ids "u1" the result is empty.
    if (callPartner && !callPartner->isEmpty() && !(mine && *callPartner == *ownUserId))
        return Target{false, *callPartner};
    return std::nullopt;
}

QString ClipShareRequest::displayCaption(const ClipItem &clip)
{
    return clip.captionText.isEmpty() ? clip.highlightReason : clip.captionText;
}

QString ClipShareRequest::subtitle(const ClipItem &clip)
{
    // A duration that does not convert to a whole number shows as "0s".
    const auto seconds = JsonRead::checkedInteger<qint64>(clip.durationS).value_or(0);
    return QString::number(seconds) + u"s  #"_s + clip.category;
}

} // namespace tovana
