/*
 * Builds and sends the message that asks a partner to agree to sharing a clip. The sending
 * coroutine first reads the own user id, then lets ClipShareRequest::target choose between two
 * ways: approving the clip directly, or opening the direct channel and posting the request there.
 * After each wait it ends with nullopt when the caller is gone or a request found the person
 * signed out; other failures come back as a notice to show.
 */
#include "clip_share_sender.h"

#include "clip_service.h"
#include "clip_share_request.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"

using namespace Qt::StringLiterals;

namespace tovana {

// A missing name becomes kSomeone, but a stored empty name goes through as it is. The card that
// dmCardFields builds from this content names the sender from the channel's participants instead.
QString clipShareRequestContent(const ClipItem &clip, const std::optional<QString> &requesterName)
{
    return StructuredMessage::writeClipRequest(clip.clipId, ClipShareRequest::displayCaption(clip),
                                               clip.thumbnailUrl.value_or(QString()), clip.durationS, clip.category,
                                               requesterName.value_or(StructuredMessage::kSomeone));
}

// The clip and the ids are taken by value so that the coroutine frame owns them across the waits.
// services is a reference and is read again after the first wait, so it must live that long.
QCoro::Task<std::optional<ClipShareNotice>> sendClipShareRequest(AppServices &services, ClipItem clip,
                                                                 QString partnerUserId, QPointer<QObject> caller)
{
    // Arguments are bound before the wait: a temporary in the awaited
    // expression itself is not safe with this compiler.
    auto userTask = services.preferences().getUserId();
    const auto ownUserId = co_await std::move(userTask);
    const auto target = ClipShareRequest::target(clip, ownUserId, partnerUserId);
    const auto name = services.preferences().getName();
    if (!caller || !target)
        co_return std::nullopt;
    // Here the person's own consent is the one needed, so it is given through updateConsent and no
    // channel or message is involved.
    if (target->ownAnswer) {
        auto approving = ClipService::instance().updateConsent(clip.clipId, true);
        const auto approved = co_await std::move(approving);
        if (!caller || approved.reason() == ApiError::Reason::SignedOut)
            co_return std::nullopt;
        if (!approved.isSuccess())
            co_return ClipShareNotice{ClipShareRequest::kOwnApprovalFailed, u"error"_s};
        co_return ClipShareNotice{ClipShareRequest::kOwnApproval, u"success"_s};
    }
    auto &dm = DMService::instance();
    auto channelTask = dm.getOrCreateDirectChannel(target->askUserId);
    const auto channel = co_await std::move(channelTask);
    if (!caller || channel.reason() == ApiError::Reason::SignedOut)
        co_return std::nullopt;
    // A successful answer without a channel counts as a failure too, since the message below needs
    // its channelId.
    if (!channel.isSuccess() || !channel.data()) {
        co_return ClipShareNotice{u"Could not reach your partner: "_s + channel.errorMessage().value_or(QString()),
                                  u"error"_s};
    }
    auto sentTask = dm.sendMessage(channel.data()->channelId, clipShareRequestContent(clip, name));
    const auto sent = co_await std::move(sentTask);
    if (!caller || sent.reason() == ApiError::Reason::SignedOut)
        co_return std::nullopt;
    if (!sent.isSuccess())
        co_return ClipShareNotice{u"Failed to send clip request: "_s + sent.errorMessage().value_or(QString()),
                                  u"error"_s};
    co_return ClipShareNotice{u"Clip sharing request sent! Waiting for partner approval."_s, u"brand"_s};
}

} // namespace tovana
