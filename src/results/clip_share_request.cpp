/*
 * Builds a clip's caption and subtitle texts from its stored fields.
 */
#include "clip_share_request.h"

#include "foundation/json_read.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace tovana {

QString ClipShareRequest::displayCaption(const ClipItem &clip)
{
    return clip.captionText.isEmpty() ? clip.highlightReason : clip.captionText;
}

QString ClipShareRequest::subtitle(const ClipItem &clip)
{
    // A duration for which checkedInteger gives no value reads as "0s" instead of leaving the
    // subtitle blank.
    const auto seconds = JsonRead::checkedInteger<qint64>(clip.durationS).value_or(0);
    return QString::number(seconds) + u"s  #"_s + clip.category;
}

} // namespace tovana
