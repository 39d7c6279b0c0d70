#include "call_service.h"

#include "foundation/app_services.h"
#include "foundation/path_segment.h"
#include "foundation/toast_hub.h"
#include "foundation/token_provider.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/incoming_call_source.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCallService, "tovana.directcall.calls")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

void logCalls(const QString &line)
{
    qCDebug(lcCallService).noquote() << u"[CallService] "_s + line;
}

const auto kMissed = u"missed"_s;
const auto kCancelled = u"cancelled"_s;

} // namespace

CallService::CallService(AppServices &services, IncomingCallSource &source, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _source(source)
    , _api(services)
    , _pollTimer(services.clock().createTimer(this))
    , _ringTimer(services.clock().createTimer(this))
{
    _pollTimer->setSingleShot(false);
    connect(_pollTimer, &ClockTimer::timeout, this, [this] {
        ++_pollCount;
        detach(_pollOnce(_outgoing.callId, _pollCount), lcCallService());
    });
    _ringTimer->setSingleShot(true);
    connect(_ringTimer, &ClockTimer::timeout, this, &CallService::_onRingTimeout);
}

CallService::~CallService() = default;

void CallService::init()
{
    if (_initialized)
        return;
    _initialized = true;
    connect(&_source, &IncomingCallSource::callEvent, this, &CallService::_onCallEvent);
    logCalls(u"Initialized"_s);
}

bool CallService::isPolling() const
{
    return _pollTimer->isActive();
}

bool CallService::isRingTimerActive() const
{
    return _ringTimer->isActive();
}

// ---- incoming ---------------------------------------------------------------

void CallService::_onCallEvent(const QString &kind, const QVariantMap &body)
{
    const auto callId = body.value(u"id"_s).toString();
    // The kind and the call id only: the body names the caller.
    logCalls(u"Call event %1 for call %2"_s.arg(kind.left(40), callId.left(80)));
    if (!PathSegment::isSafe(callId)) {
        logCalls(u"Dropped a call event whose call id is not one path segment"_s);
        return;
    }
    if (kind == IncomingCallSource::kAccept) {
        detach(_handleAcceptCall(callId), lcCallService());
    } else if (kind == IncomingCallSource::kDecline || kind == IncomingCallSource::kTimeout) {
        detach(_handleDeclineCall(callId), lcCallService());
    } else if (kind == IncomingCallSource::kMissed) {
        // Rang while another call rang: the person hears of it, and the
        // caller is let go rather than kept ringing (their side writes it
        // into the conversation as missed).
        const auto name = _source.caller(callId).name;
        _services.toastHub().showToast(name.isEmpty() ? kMissedCallText : kMissedCallFromText.arg(name),
                                       ToastHub::Type::Info);
        detach(_handleDeclineCall(callId), lcCallService());
    } else if (kind == IncomingCallSource::kEnded) {
        // A call taken here ends in the call screen, not with a decline.
        if (!_answered.contains(callId))
            detach(_handleDeclineCall(callId), lcCallService());
    }
}

QCoro::Task<> CallService::_handleAcceptCall(QString callId)
{
    QPointer<CallService> self(this);
    auto answering = _api.answerCall(callId);
    const auto reply = co_await std::move(answering);
    if (!self)
        co_return;
    if (reply.signedOut) {
        logCalls(u"No token, cannot accept call"_s);
        co_return;
    }
    const auto &answer = reply.answer;
    if (!answer) {
        logCalls(u"Answering call %1 failed"_s.arg(callId));
        co_await _explainRefusedAnswer(callId, _source.takeCaller(callId).name);
        co_return;
    }
    _answered.insert(callId);
    const auto caller = _source.takeCaller(callId);
    co_await _openCallScreen(answer->roomId, caller.callType == CallApiService::kAudio, caller.name, caller.avatar);
}

QCoro::Task<> CallService::_explainRefusedAnswer(QString callId, QString callerName)
{
    QPointer<CallService> self(this);
    // Offline the client has said so already; otherwise the call's status
    // tells a call that ended before the answer from one that failed.
    auto asking = _api.getCallStatus(callId);
    const auto reply = co_await std::move(asking);
    if (!self || reply.signedOut)
        co_return;
    const auto &status = reply.answer;
    if (status && status->isAnswered())
        co_return; // taken on another device
    const bool ended = status && status->isTerminal();
    QString text = kNoRoomText;
    if (ended)
        text = callerName.isEmpty() ? kEndedBeforeAnswerText : kEndedBeforeAnswerFromText.arg(callerName);
    _services.toastHub().showToast(text, ended ? ToastHub::Type::Info : ToastHub::Type::Error);
}

QCoro::Task<> CallService::_handleDeclineCall(QString callId)
{
    auto declining = _api.declineCall(callId);
    (void)co_await std::move(declining);
}

QCoro::Task<> CallService::_openCallScreen(QString roomId, bool audioOnly, QString name, QString avatar)
{
    QPointer<CallService> self(this);
    auto reading = _services.tokenProvider().storedToken();
    const auto token = co_await std::move(reading);
    if (!self)
        co_return;
    auto *navigator = _services.navigator();
    if (!navigator || !navigator->isMounted()) {
        logCalls(u"No navigator, cannot open the call screen"_s);
        co_return;
    }
    // The call replaces everything above the first route, the ring screen
    // and the conversation included; ending it lands on the first route.
    _ringRouteId = 0;
    navigator->popUntilFirst();
    navigator->push(kCallPage, {{u"roomId"_s, roomId},
                                {u"token"_s, token.value_or(QString())},
                                {u"isDMCall"_s, true},
                                {u"isAudioOnly"_s, audioOnly},
                                {u"partnerName"_s, name},
                                {u"partnerAvatar"_s, avatar}});
}

// ---- outgoing ---------------------------------------------------------------

QCoro::Task<> CallService::initiateCall(QString calleeAvatar, QString calleeName, QString calleeUserId,
                                        QString channelId, QString callType)
{
    QPointer<CallService> self(this);
    auto initiating = _api.initiateCall(callType, calleeUserId);
    const auto initiated = co_await std::move(initiating);
    if (!self)
        co_return;
    if (initiated.signedOut) {
        logCalls(u"No auth token, cannot initiate call"_s);
        co_return;
    }
    const auto &reply = initiated.answer;
    if (!reply)
        co_return;
    const auto callIdValue = reply->value(u"call_id"_s);
    if (!callIdValue.isString() || callIdValue.toString().isEmpty()) {
        logCalls(u"The backend named no call id"_s);
        co_return;
    }
    const auto callId = callIdValue.toString();
    _stopTimers();
    _outgoing = Outgoing{callId, callType, calleeName, calleeAvatar, channelId};
    Q_EMIT outgoingCallChanged();

    auto *navigator = _services.navigator();
    if (!navigator || !navigator->isMounted()) {
        logCalls(u"No navigator, cannot show the ring screen"_s);
        co_return;
    }
    // A ring screen still open for a call this one replaces goes first.
    _closeRingScreen();
    navigator->push(kRingPage, {{u"callId"_s, callId},
                                {u"calleeName"_s, calleeName},
                                {u"calleeAvatar"_s, calleeAvatar},
                                {u"isAudio"_s, callType == CallApiService::kAudio}});
    _ringRouteId = navigator->topRouteId();
    _startStatusPolling();
    _ringTimer->stop();
    _ringTimer->start(kRingTimeoutMs);
}

void CallService::_startStatusPolling()
{
    _pollTimer->stop();
    _pollCount = 0;
    _pollTimer->start(kPollIntervalMs);
}

QCoro::Task<> CallService::_pollOnce(QString callId, int count)
{
    if (callId.isEmpty())
        co_return;
    QPointer<CallService> self(this);
    auto asking = _api.getCallStatus(callId);
    const auto reply = co_await std::move(asking);
    // Only the call that still rings acts on its reply.
    if (!self || reply.signedOut || _outgoing.callId != callId)
        co_return;
    const auto &status = reply.answer;
    if (!status) {
        logCalls(u"Poll #%1: getCallStatus returned null (API error?)"_s.arg(count));
        co_return;
    }
    if (status->isAnswered()) {
        _stopTimers();
        const bool audio = _outgoing.callType == CallApiService::kAudio;
        _outgoing.callId.clear();
        Q_EMIT outgoingCallChanged();
        if (!status->roomId || status->roomId->isEmpty()) {
            // Nothing to join: the ring screen goes rather than stay with a
            // button that ends nothing.
            logCalls(u"Call %1 was answered without a room"_s.arg(callId));
            _closeRingScreen();
            _services.toastHub().showToast(kNoRoomText, ToastHub::Type::Error);
            co_return;
        }
        co_await _openCallScreen(*status->roomId, audio, _outgoing.name, _outgoing.avatar);
        co_return;
    }
    if (!status->isTerminal())
        co_return;
    _stopTimers();
    const auto channelId = _outgoing.channelId;
    const auto callType = _outgoing.callType;
    _clearOutgoing();
    if (!channelId.isEmpty() && !callType.isEmpty())
        detach(_sendCallEventMessage(callType, channelId, status->isDeclined() ? kMissed : kCancelled),
               lcCallService());
    _closeRingScreen();
}

void CallService::_onRingTimeout()
{
    if (_outgoing.callId.isEmpty())
        return;
    logCalls(u"Call timed out after 30 seconds"_s);
    _stopTimers();
    const auto outgoing = _outgoing;
    _clearOutgoing();
    _closeRingScreen();
    detach(_cancelUnanswered(outgoing, kMissed, false), lcCallService());
}

void CallService::endCall(const QString &callId)
{
    if (callId.isEmpty() || callId != _outgoing.callId) {
        // That call already ended here; its screen only has to go.
        _closeRingScreen();
        return;
    }
    _stopTimers();
    const auto outgoing = _outgoing;
    _clearOutgoing();
    _closeRingScreen();
    detach(_cancelUnanswered(outgoing, kCancelled, true), lcCallService());
}

QCoro::Task<> CallService::_cancelUnanswered(Outgoing call, QString status, bool byPerson)
{
    QPointer<CallService> self(this);
    auto cancelling = _api.cancelCall(call.callId);
    const auto cancelled = co_await std::move(cancelling);
    if (!self || cancelled.signedOut)
        co_return;
    if (!cancelled.answer) {
        // Refused (or lost): the callee may have answered as the ring ended.
        auto asking = _api.getCallStatus(call.callId);
        const auto reply = co_await std::move(asking);
        if (!self || reply.signedOut)
            co_return;
        const auto &now = reply.answer;
        if (now && now->isAnswered() && now->roomId && !now->roomId->isEmpty()) {
            logCalls(u"Call %1 was answered before its cancel: joining it"_s.arg(call.callId));
            // A newer call that rings here keeps its ring screen; this one
            // cannot be joined beside it.
            if (!_outgoing.callId.isEmpty())
                co_return;
            if (byPerson)
                _services.toastHub().showToast(call.name.isEmpty() ? kAnsweredAsYouEndedText
                                                                   : kAnsweredAsYouEndedByText.arg(call.name),
                                               ToastHub::Type::Info);
            co_await _openCallScreen(*now->roomId, call.callType == CallApiService::kAudio, call.name, call.avatar);
            co_return;
        }
        if (now && now->isDeclined())
            status = kMissed;
    }
    if (!call.channelId.isEmpty() && !call.callType.isEmpty())
        co_await _sendCallEventMessage(call.callType, call.channelId, status);
}

QCoro::Task<> CallService::_sendCallEventMessage(QString callType, QString channelId, QString status)
{
    QPointer<CallService> self(this);
    // A channel's ARN names the channel by its last segment.
    const auto channel = ChimeMessagingService::idFromArn(channelId, u"channel"_s);
    auto sending = DMService::instance().sendMessage(channel, StructuredMessage::writeCallEvent(callType, status, 0));
    const auto sent = co_await std::move(sending);
    if (!self || sent.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (!sent.isSuccess())
        logCalls(u"Failed to send call event message: "_s + sent.errorMessage().value_or(QString()));
    else
        logCalls(u"Call event sent to %1: %2 %3 0s"_s.arg(channel, callType, status));
    if (sent.isSuccess() && sent.data())
        Q_EMIT callMessageSent(*sent.data());
}

void CallService::_stopTimers()
{
    _pollTimer->stop();
    _ringTimer->stop();
}

void CallService::_clearOutgoing()
{
    _outgoing = Outgoing{};
    Q_EMIT outgoingCallChanged();
}

void CallService::_closeRingScreen()
{
    const auto routeId = std::exchange(_ringRouteId, 0);
    auto *navigator = _services.navigator();
    if (routeId == 0 || !navigator)
        return;
    if (!navigator->close(routeId))
        logCalls(u"The ring screen was already closed"_s);
}

} // namespace tovana
