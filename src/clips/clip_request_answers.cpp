/*
 * Keeps the set of clips the person has answered and sends new answers. noteMessages() fills the
 * set from the thread, while answer() checks a request and starts _answer(), which records the
 * clip once the backend accepts the consent. setConversation() has to come first: with an empty
 * user id, both noteMessages() and answer() do nothing.
 */
#include "clip_request_answers.h"

#include "clip_service.h"
#include "clip_share_request.h"

#include "foundation/app_services.h"
#include "foundation/path_segment.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"
#include "platform/detach.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcClipAnswers, "tovana.clips.answers")

using namespace Qt::StringLiterals;

namespace tovana {

ClipRequestAnswers::ClipRequestAnswers(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
}

void ClipRequestAnswers::setConversation(const QString &channelId, const QString &myUserId)
{
    _channelId = channelId;
    _myUserId = myUserId;
}

void ClipRequestAnswers::noteMessages(const QList<DMMessage> &messages)
{
    // One signal covers the whole batch, and none is sent when the messages bring nothing new.
    bool added = false;
    for (const auto &message : messages) {
        // Only our own answer says we answered; anyone else's "approval" in
        // the thread is no answer of ours.
        if (_myUserId.isEmpty() || message.senderId != _myUserId)
            continue;
        const auto id = StructuredMessage::clipAnswerId(message.content);
        if (id && !id->isEmpty() && !_responded.contains(*id)) {
            _responded.insert(*id);
            added = true;
        }
    }
    if (added)
        emit respondedChanged();
}

void ClipRequestAnswers::answer(const QString &clipId, const QString &requesterId, bool approved)
{
    // A person cannot answer their own request, and a clip already answered or with an answer
    // under way is ignored, so a double click sends one consent.
    if (clipId.isEmpty() || !PathSegment::isSafe(clipId) || _myUserId.isEmpty() || requesterId.isEmpty()
        || requesterId == _myUserId || _responded.contains(clipId) || _answering.contains(clipId))
        return;
    _answering.insert(clipId);
    detach(_answer(clipId, approved), lcClipAnswers());
}

// The id is taken by value because the coroutine goes on after answer() has returned and its
// reference may be gone.
QCoro::Task<> ClipRequestAnswers::_answer(QString clipId, bool approved)
{
    // This object can be destroyed during either wait, so members are touched again only after the
    // pointer is checked.
    QPointer<ClipRequestAnswers> self(this);
    const auto response = co_await ClipService::instance().updateConsent(clipId, approved);
    if (!self)
        co_return;
    // Cleared whatever the outcome, so that a failed answer can be given again.
    _answering.remove(clipId);
    if (response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (!response.isSuccess()) {
        // The backend's text is for us, not for the person.
        qCWarning(lcClipAnswers).noquote()
            << u"Consent for a clip failed: "_s + response.errorMessage().value_or(u"Unknown error"_s);
        emit errorRaised(kAnswerFailed);
        co_return;
    }
    // The consent alone makes the clip answered; listeners hear of it before the message to the
    // conversation is sent.
    _responded.insert(clipId);
    emit respondedChanged();
    const QString channelId = _channelId;
    if (!channelId.isEmpty())
        co_await DMService::instance().sendMessage(channelId, StructuredMessage::writeClipAnswer(approved, clipId));
    if (!self)
        co_return;
    if (approved)
        _services.toastHub().showSnackBar(ClipShareRequest::kOwnApproval, ToastHub::Type::Success);
    else
        _services.toastHub().showSnackBar(u"Clip declined."_s, ToastHub::Type::Info);
}

} // namespace tovana
