#pragma once

#include "clips/clip_models.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

// What the person is told after a share request: the text and its tone
// ("error" or "brand").
struct ClipShareNotice
{
    QString text;
    QString tone;
};

// The request content for a clip: the structured clip request with the
// caption (or, without one, the highlight reason), the thumbnail address or
// an empty text, the length as a real number, the category and the
// requester's name ("Someone" when none is stored).
[[nodiscard]] QString clipShareRequestContent(const ClipItem &clip, const std::optional<QString> &requesterName);

// Asks the clip's partner to agree to sharing the clip: the request goes
// into the one-to-one channel with them (partnerUserId when the clip names
// no partner). The clip's partner sharing it approves it instead. Nothing is sent, and nothing said, without a
// token or once the caller is gone (checked before each request and after
// each answer). Not retried; each call sends one more request.
QCoro::Task<std::optional<ClipShareNotice>> sendClipShareRequest(AppServices &services, ClipItem clip,
                                                                 QString partnerUserId, QPointer<QObject> caller);

} // namespace tovana
