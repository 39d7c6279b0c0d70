/*
 * Builds the chat, photo, icebreaker, report and coach objects of one call and wires them
 * together. The constructor hands out the call's data, listenTo brings incoming messages to the
 * handlers, and attachMeeting gives chat, photo and icebreaker one shared messenger for what they
 * send. At the end, dispose winds down photo, coach and chat, and the destructor deletes the
 * children itself.
 */
#include "in_call_features.h"

#include "chat_feature.h"
#include "icebreaker_feature.h"
#include "icebreaker_service.h"
#include "photo_feature.h"
#include "report_block_feature.h"
#include "tovana_coach_service.h"

#include "call/chime_in_call_messenger.h"
#include "call/in_call_dispatcher.h"
#include "foundation/app_services.h"
#include "platform/clock.h"

namespace tovana {

InCallFeatures::InCallFeatures(AppServices &services, const InCallFeatureOptions &options, CallRoster &roster,
                               VideoRoomController &controller, QObject *parent)
    : QObject(parent)
    , _roomId(options.roomId)
{
    // Read once, so the chat and the icebreakers count from the same moment.
    const qint64 startedAt = services.clock().nowMs();
    _chat = new ChatFeature(services.clock(), this);
    _chat->setPartnerName(options.partnerName.isEmpty() ? QStringLiteral("Partner") : options.partnerName);
    _chat->setCallStartedAtMs(startedAt);
    _chat->setCallClock(&controller);
    _chat->setRoster(&roster);

    _photo = new PhotoFeature(services, this);
    _photo->setRoomId(options.roomId);
    _photo->setPartnerUserId(options.matchedUserId);
    _photo->setRoster(&roster);

    _icebreakerService = std::make_unique<IcebreakerService>(services);
    // The feature gets a bare pointer, so the service is made first and has to outlive it.
    _icebreaker = new IcebreakerFeature(services.clock(), _icebreakerService.get(), this);
    _icebreaker->setCallStartedAtMs(startedAt);

    _reportBlock = new ReportBlockFeature(services, this);
    _reportBlock->setPartner(options.matchedUserId, options.partnerName);
    _reportBlock->setToken(options.token);
    _reportBlock->setRoomId(options.roomId);
    // A practice call's sample people are no one to report.
    if (options.isRealMode)
        _reportBlock->setRoster(&roster);
    connect(_reportBlock, &ReportBlockFeature::endCallRequested, this, &InCallFeatures::endCallRequested);

    _coachCapture = std::make_unique<WhisperCoachCapture>();
    _coach = new TovanaCoachService(services, *_coachCapture, this);

    if (!options.isDMCall)
        _icebreaker->loadQuestions();
}

// Left to QObject, the children would be deleted only after this class's unique_ptr members are
// gone. Deleting a child here also takes it off the parent's list, so it is not deleted twice.
InCallFeatures::~InCallFeatures()
{
    // The features use the icebreaker client and the coach's capture, which
    // are members: they go first.
    delete _coach;
    delete _icebreaker;
    delete _photo;
    delete _chat;
    delete _reportBlock;
}

void InCallFeatures::listenTo(InCallDispatcher &dispatcher)
{
    // Every call adds a full set of connections: a second one with the same dispatcher would run
    // each handler twice per message.
    auto *d = &dispatcher;
    connect(d, &InCallDispatcher::chatReceived, _chat, &ChatFeature::handleChatMessage);
    connect(d, &InCallDispatcher::typingReceived, _chat, &ChatFeature::handleTypingMessage);
    connect(d, &InCallDispatcher::icebreakerReceived, _icebreaker, &IcebreakerFeature::handleMessage);
    connect(d, &InCallDispatcher::photoRequestReceived, _photo, &PhotoFeature::handlePhotoRequest);
    connect(d, &InCallDispatcher::photoResponseReceived, _photo, &PhotoFeature::handlePhotoResponse);
    connect(d, &InCallDispatcher::photoCountdownReceived, _photo, &PhotoFeature::handlePhotoCountdownReceived);
}

void InCallFeatures::attachMeeting(ChimeService *meeting)
{
    // While a messenger is held, a further meeting is ignored.
    if (_messenger || !meeting)
        return;
    _messenger = std::make_unique<ChimeInCallMessenger>(meeting);
    _chat->setMessenger(_messenger.get());
    _photo->setMessenger(_messenger.get());
    _icebreaker->setMessenger(_messenger.get());
}

void InCallFeatures::detachMeeting()
{
    _messenger.reset();
}

void InCallFeatures::setLocalUser(const QString &userId, const QString &name)
{
    _chat->setLocalUser(userId, name);
}

void InCallFeatures::setCoachShown(bool shown)
{
    // toggle is called only when the wish and the present state differ, so repeating the same
    // value changes nothing.
    if (shown != _coach->isListening())
        _coach->toggle(_roomId);
}

QCoro::Task<> InCallFeatures::dispose()
{
    _photo->dispose();
    // QCoro tasks start at once, so the coach begins to stop before the chat is disposed; only the
    // waiting comes last. Nothing of this object is used after the await.
    auto stopping = _coach->forceStop();
    _chat->dispose();
    co_await stopping;
}

} // namespace tovana
