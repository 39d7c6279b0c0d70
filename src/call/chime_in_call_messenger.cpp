#include "chime_in_call_messenger.h"

#include "chime_service.h"

namespace tovana {

ChimeInCallMessenger::ChimeInCallMessenger(ChimeService *service)
    : _service(service)
{
}

QCoro::Task<bool> ChimeInCallMessenger::sendChatMessage(QString text)
{
    if (!_service)
        co_return false;
    co_return co_await _service->sendChatMessage(std::move(text));
}

QCoro::Task<bool> ChimeInCallMessenger::sendTypingIndicator(bool isTyping)
{
    if (!_service)
        co_return false;
    co_return co_await _service->sendTypingIndicator(isTyping);
}

QCoro::Task<bool> ChimeInCallMessenger::sendIcebreakerState(bool isVisible, int questionIndex)
{
    if (!_service)
        co_return false;
    co_return co_await _service->sendIcebreakerState(isVisible, questionIndex);
}

QCoro::Task<bool> ChimeInCallMessenger::sendPhotoRequest()
{
    if (!_service)
        co_return false;
    co_return co_await _service->sendPhotoRequest();
}

QCoro::Task<bool> ChimeInCallMessenger::sendPhotoResponse(bool approved)
{
    if (!_service)
        co_return false;
    co_return co_await _service->sendPhotoResponse(approved);
}

QCoro::Task<bool> ChimeInCallMessenger::sendPhotoCountdown()
{
    if (!_service)
        co_return false;
    co_return co_await _service->sendPhotoCountdown();
}

} // namespace tovana
