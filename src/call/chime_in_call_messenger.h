#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace tovana {

class ChimeService;

// How the in-call features send to the other side.
class InCallMessenger
{
public:
    virtual ~InCallMessenger() = default;
    virtual QCoro::Task<bool> sendChatMessage(QString text) = 0;
    virtual QCoro::Task<bool> sendTypingIndicator(bool isTyping) = 0;
    virtual QCoro::Task<bool> sendIcebreakerState(bool isVisible, int questionIndex) = 0;
    virtual QCoro::Task<bool> sendPhotoRequest() = 0;
    virtual QCoro::Task<bool> sendPhotoResponse(bool approved) = 0;
    virtual QCoro::Task<bool> sendPhotoCountdown() = 0;
};

// The messenger over one meeting service, which it uses but does not own:
// each kind of message in its envelope. Once that service is gone every send
// answers false.
class ChimeInCallMessenger final : public InCallMessenger
{
public:
    explicit ChimeInCallMessenger(ChimeService *service);

    QCoro::Task<bool> sendChatMessage(QString text) override;
    QCoro::Task<bool> sendTypingIndicator(bool isTyping) override;
    QCoro::Task<bool> sendIcebreakerState(bool isVisible, int questionIndex) override;
    QCoro::Task<bool> sendPhotoRequest() override;
    QCoro::Task<bool> sendPhotoResponse(bool approved) override;
    QCoro::Task<bool> sendPhotoCountdown() override;

private:
    QCoro::Task<bool> _send(QString type, QJsonObject data);

    QPointer<ChimeService> _service;
};

} // namespace tovana
