/*
 * Gives each in-call message a type name and a small JSON object and passes both through _send to
 * ChimeService, whose answer becomes the result.
 */
#include "chime_in_call_messenger.h"

#include "chime_service.h"

#include <QJsonObject>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

// The category is defined in chime_service.cpp, so both files log under one name.
Q_DECLARE_LOGGING_CATEGORY(lcChime)

ChimeInCallMessenger::ChimeInCallMessenger(ChimeService *service)
    : _service(service)
{
}

// The service may be destroyed before the messenger; the QPointer then reads null and the send
// ends with false instead of touching a dead object.
QCoro::Task<bool> ChimeInCallMessenger::_send(QString type, QJsonObject data)
{
    if (!_service)
        co_return false;
    co_return co_await _service->sendDataMessage(std::move(type), std::move(data));
}

// Not a coroutine itself: it hands back the task of _send, and the text is already copied into the
// JSON by then.
QCoro::Task<bool> ChimeInCallMessenger::sendChatMessage(QString text)
{
    return _send(u"chat"_s, {{"text"_L1, text}});
}

QCoro::Task<bool> ChimeInCallMessenger::sendTypingIndicator(bool isTyping)
{
    return _send(u"typing"_s, {{"isTyping"_L1, isTyping}});
}

QCoro::Task<bool> ChimeInCallMessenger::sendIcebreakerState(bool isVisible, int questionIndex)
{
    return _send(u"icebreaker"_s, {{"isVisible"_L1, isVisible}, {"questionIndex"_L1, questionIndex}});
}

QCoro::Task<bool> ChimeInCallMessenger::sendPhotoRequest()
{
    qCDebug(lcChime) << "📸 ChimeService: Sending photo request";
    return _send(u"photoRequest"_s, {});
}

QCoro::Task<bool> ChimeInCallMessenger::sendPhotoResponse(bool approved)
{
    qCDebug(lcChime) << "📸 ChimeService: Sending photo response, approved:" << approved;
    return _send(u"photoResponse"_s, {{"approved"_L1, approved}});
}

QCoro::Task<bool> ChimeInCallMessenger::sendPhotoCountdown()
{
    qCDebug(lcChime) << "📸 ChimeService: Sending photo countdown";
    // The countdown length is fixed at 3 seconds and travels with the message.
    return _send(u"photoCountdown"_s, {{"seconds"_L1, 3}});
}

} // namespace tovana
