/*
 * Turns a clip into the texts of a share request: the caption and subtitle to show, and the
 * message body to send.
 */
#include "clip_share_request.h"

#include "foundation/json_read.h"
#include "foundation/ordered_json.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace tovana {

QString ClipShareRequest::displayCaption(const ClipItem &clip)
{
    return clip.captionText.isEmpty() ? clip.highlightReason : clip.captionText;
}

QString ClipShareRequest::subtitle(const ClipItem &clip)
{
    // A duration that gives no integer shows as "0s".
    const auto seconds = JsonRead::checkedInteger<qint64>(clip.durationS).value_or(0);
    return QString::number(seconds) + u"s  #"_s + clip.category;
}

QString ClipShareRequest::content(const ClipItem &clip, const QString &requesterName)
{
    // A clip without a thumbnail sends an empty string, so all six keys are present in each
    // message.
    const auto json = orderedJsonObject({
        {u"clip_id"_s, clip.clipId},
        {u"caption"_s, displayCaption(clip)},
        {u"thumbnail_url"_s, clip.thumbnailUrl.value_or(QString())},
        {u"duration_s"_s, clip.durationS},
        {u"category"_s, clip.category},
        {u"requester_name"_s, requesterName},
    });
    return kMarker + QString::fromUtf8(json);
}

} // namespace tovana
