/*
 * Carries a message from the input to a finished answer bubble. send and sendTranscription check
 * the input, make a session if needed and append two bubbles; talkToTovana then prepares the
 * request and handleStreamingResponse opens the stream, whose signals end in onCompleted or
 * onFailed. Two shared values steer this: _streamingBubbleId names the bubble being answered, with
 * 0 for none, and _streamGeneration tells the newest stream from replaced ones. Bubbles are
 * followed by id because an index can shift while a coroutine is suspended, and the controller's
 * existence is checked after a suspension before its members are used.
 */
#include "answer_stream_controller.h"
#include "chat_conversation.h"
#include "chat_history_loader.h"
#include "chat_home_detach.h"
#include "chat_home_logging.h"
#include "chat_session_context.h"
#include "chat_session_creator.h"
#include "engagement_milestones.h"
#include "pending_request.h"

#include "foundation/api_endpoint_manager.h"
#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "voice/tts_service.h"

#include <QFile>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kConnectionError = u"Connection error. Please try again."_s;

int spaceSeparatedWordCount(const QString &text)
{
    // Only the space character separates words, and runs of spaces count once: "a  b" gives 2, but
    // two words joined by a line break count as one.
    return int(text.trimmed().split(u' ', Qt::SkipEmptyParts).size());
}

} // namespace

AnswerStreamController::AnswerStreamController(AppServices &services, ChatSessionContext &context,
                                               ChatConversation &conversation, ChatSessionCreator &creator,
                                               QObject *parent)
    : QObject(parent)
    , _services(services)
    , _context(context)
    , _conversation(conversation)
    , _creator(creator)
{
}

void AnswerStreamController::setTts(TTSService *tts)
{
    _tts = tts;
}

QCoro::Task<bool> AnswerStreamController::send(QString typed, QString picture, QString inputMethod)
{
    // The controller can be destroyed while this coroutine waits for a session. The QPointer then
    // turns null, which is the one thing that may be tested before a member is touched.
    QPointer<AnswerStreamController> self(this);
    const bool hasImage = !picture.isEmpty();
    const QString screenSession = _context.arguments().sessionId;
    // Reported before the checks below, so the click counts even when the send is then refused.
    _services.productAnalytics().trackButtonClick(QVariantMap{{u"button_name"_s, u"send_message"_s},
                                                              {u"session_id"_s, screenSession},
                                                              {u"message_length"_s, typed.size()},
                                                              {u"word_count"_s, spaceSeparatedWordCount(typed)},
                                                              {u"is_session_created"_s, _context.isSessionCreated()},
                                                              {u"input_method"_s, inputMethod},
                                                              {u"has_image"_s, hasImage}});

    // One answer at a time: a message sent while one streams would cut it
    // off. The text stays in the field for when the answer is in.
    if (isAnswering()) {
        qCDebug(lcChatHome) << "Send held: an answer is still streaming";
        co_return false;
    }
    if (typed.trimmed().isEmpty() && !hasImage) {
        _services.productAnalytics().track(u"send_button_blocked"_s, QVariantMap{{u"reason"_s, u"empty_message"_s},
                                                                                 {u"session_id"_s, screenSession},
                                                                                 {u"input_method"_s, inputMethod}});
        _services.toastHub().showToast(u"Please enter a message"_s, ToastHub::Type::Warning);
        co_return false;
    }
    // A picture without text still needs a message for the bubble and the request. Blank input
    // such as two spaces is replaced as well; other text goes out untrimmed.
    const QString text = typed.trimmed().isEmpty() ? u"[Image]"_s : typed;
    std::optional<QString> imageBase64;
    if (hasImage) {
        QFile file(picture);
        // A picture that cannot be read is logged and does not stop the send: imageBase64 stays
        // empty and the text goes out without image data.
        if (file.open(QIODevice::ReadOnly))
            imageBase64 = QString::fromLatin1(file.readAll().toBase64());
        else
            qCWarning(lcChatHome).noquote() << u"Error encoding image: "_s + file.errorString();
    }
    if (_context.sessionId().isEmpty()) {
        auto create = _creator.createSession();
        co_await std::move(create);
        // The outcome of the creation is read from the context: a session id that is still empty
        // means there is no session, and no bubble has been added yet. self has to be tested
        // first, because _context is a member.
        if (!self || _context.sessionId().isEmpty())
            co_return false;
    }
    if (!_context.mounted())
        co_return false;

    const auto target = appendExchange(text, hasImage ? std::optional<QString>(picture) : std::nullopt);
    Q_EMIT scrollToBottomRequested();
    _context.setOnChatPage(true);
    // The request runs on by itself, so true means that the bubbles are in place and the request
    // was started, not that an answer arrived. Later failures show up in the target bubble.
    startDetached(talkToTovana(text, imageBase64, target));
    co_return true;
}

QCoro::Task<bool> AnswerStreamController::sendTranscription(QString text)
{
    QPointer<AnswerStreamController> self(this);
    const QString screenSession = _context.arguments().sessionId;
    _services.productAnalytics().track(u"send_message"_s,
                                       QVariantMap{{u"session_id"_s, screenSession},
                                                   {u"message_length"_s, text.size()},
                                                   {u"word_count"_s, spaceSeparatedWordCount(text)},
                                                   {u"is_session_created"_s, _context.isSessionCreated()},
                                                   {u"source"_s, u"voice_transcription"_s}});
    qCDebug(lcChatHome).noquote() << u"Voice auto-send: Text value: <%1 chars>"_s.arg(text.size());
    // Spoken while an answer streams: sent once that answer is in.
    if (isAnswering() && !text.trimmed().isEmpty()) {
        // Only the fact that something waits is kept, not the text. heldTranscriptionReady carries
        // no text either, so its receiver must still have the transcription and send it again.
        _transcriptionHeld = true;
        co_return false;
    }
    if (text.trimmed().isEmpty()) {
        _services.productAnalytics().track(u"send_button_blocked"_s,
                                           QVariantMap{{u"reason"_s, u"empty_message"_s},
                                                       {u"session_id"_s, screenSession},
                                                       {u"source"_s, u"voice_transcription"_s}});
        co_return false;
    }
    if (_context.sessionId().isEmpty()) {
        auto create = _creator.createSession();
        co_await std::move(create);
        if (!self || _context.sessionId().isEmpty())
            co_return false;
    }
    if (!_context.mounted())
        co_return false;
    const auto target = appendExchange(text, std::nullopt);
    // Has to follow appendExchange, so that the conversation passed here already contains the new
    // message.
    ChatHistoryLoader::saveLastUserMessageTimestamp(_services.preferences(), _conversation, _context.sessionId());
    Q_EMIT scrollToBottomRequested();
    _context.setOnChatPage(true);
    startDetached(talkToTovana(text, std::nullopt, target));
    co_return true;
}

quint64 AnswerStreamController::appendExchange(const QString &text, const std::optional<QString> &imagePath)
{
    ChatDisplayMessagesResponse person;
    person.messageText = text;
    person.timestamp = double(_services.clock().nowMs());
    person.sessionId = _context.sessionId();
    person.imagePath = imagePath;
    ChatDisplayMessagesResponse placeholder;
    placeholder.responseText = QString();
    placeholder.status = ChatDisplayMessagesResponse::kProcessing;
    // Both bubbles are added to a copy that is put back in one call, so the conversation never
    // holds the question without its placeholder.
    auto bubbles = _conversation.bubbles();
    bubbles.append(person);
    bubbles.append(placeholder);
    _conversation.replace(std::move(bubbles));
    // The placeholder was appended last, so last() is the answer's bubble. Its id is read back
    // from the conversation rather than from the local object.
    return _conversation.last().bubbleId;
}

void AnswerStreamController::supersedeStreamingPlaceholder(quint64 keep)
{
    // An answer still streaming into another bubble is cut off by the new
    // request; leave that bubble retryable instead of spinning forever.
    if (_streamingBubbleId == 0 || _streamingBubbleId == keep)
        return;
    // The bubble may have been removed meanwhile, or may already be finished or failed. Only one
    // that is still processing is changed, so a completed answer is not overwritten.
    const int index = _conversation.indexOf(_streamingBubbleId);
    if (index >= 0 && _conversation.at(index).status == ChatDisplayMessagesResponse::kProcessing) {
        _conversation.update(index, [](ChatDisplayMessagesResponse &bubble) {
            bubble.status = ChatDisplayMessagesResponse::kFailed;
            bubble.responseText = QString();
        });
    }
}

// The parameters are taken by value because callers start this coroutine detached, and it outlives
// their local variables. A reference would dangle after the first suspension.
QCoro::Task<> AnswerStreamController::talkToTovana(QString message, std::optional<QString> imageBase64,
                                                   std::optional<quint64> targetBubbleId)
{
    QPointer<AnswerStreamController> self(this);
    auto &mixpanel = _services.productAnalytics();
    mixpanel.startTimer();
    mixpanel.trackChatMessage(u"send_attempt"_s, QVariantMap{{u"session_id"_s, _context.sessionId()},
                                                             {u"message_length"_s, message.size()},
                                                             {u"input_type"_s, u"text"_s},
                                                             {u"has_image"_s, imageBase64.has_value()}});
    // Milestones are a side matter: an exception here is logged and the message still goes out.
    // The same holds for the endpoint version below.
    try {
        EngagementMilestones::countMessage(_context.userId(), _context.sessionId());
    } catch (const std::exception &e) {
        qCWarning(lcChatHome) << "Error checking engagement milestones:" << e.what();
    }
    try {
        auto version = ApiEndpointManager::instance().setVersion(u"v3"_s);
        co_await std::move(version);
    } catch (const std::exception &e) {
        qCWarning(lcChatHome) << "Failed to set the chat endpoint version:" << e.what();
    }
    if (!self || !_context.mounted())
        co_return;
    // _tts is a QPointer, so this also covers a service that was never set or has since been
    // destroyed.
    if (_tts && _tts->player && _tts->player->playing()) {
        startDetached(_tts->player->pause());
        startDetached(_tts->player->stop());
    }
    _context.setUserScrolledUp(false);
    // The list settles after the new bubbles are laid out.
    if (_conversation.size() != 1) {
        // The screen can close during these 500 ms, so mounted() is asked again when the timer
        // fires.
        _services.clock().singleShot(500, this, [this] {
            if (_context.mounted())
                Q_EMIT scrollToBottomRequested();
        });
    }

    // 0 serves as "no bubble" here. With no id given, the last bubble becomes the target; in an
    // empty conversation the target stays 0.
    quint64 target = targetBubbleId.value_or(0);
    if (target == 0 && !_conversation.isEmpty())
        target = _conversation.last().bubbleId;
    // Looked up only now, after the wait above, because the list may have changed meanwhile. If
    // the bubble is gone, nothing is sent and the running answer is left alone.
    const int index = _conversation.indexOf(target);
    if (index < 0)
        co_return;
    // Must come before _setStreamingBubble(target): it reads the old _streamingBubbleId to find
    // the bubble that is being cut off.
    supersedeStreamingPlaceholder(target);
    _conversation.update(
        index, [](ChatDisplayMessagesResponse &bubble) { bubble.status = ChatDisplayMessagesResponse::kProcessing; });
    _setStreamingBubble(target);
    // Noted before the stream opens, so that resumePending can find the request if the answer
    // never completes. onCompleted removes the note, while a failure leaves it in place.
    _services.preferences().saveLastApiRequest(_context.sessionId(), message, QString::number(index));
    auto stream = handleStreamingResponse(message, target, imageBase64);
    co_await std::move(stream);
}

std::shared_ptr<ChatSSEManager> AnswerStreamController::openStream(quint64 bubbleId)
{
    _currentStreamingText.clear();
    _setStreamingBubble(bubbleId);
    // Each stream remembers the number it was opened with. If this one gets 4 and a later call
    // raises the counter to 5, current() turns false for stream 4 and its handlers do nothing from
    // then on.
    const quint64 generation = ++_streamGeneration;
    auto manager = ChatSSEManager::create();
    auto *source = manager.get();
    const auto current = [this, generation] { return _streamGeneration == generation; };
    connect(source, &ChatSSEManager::textUpdated, this, [this, bubbleId, current](const QString &text) {
        // Each report replaces the text shown so far instead of being added to it, so a repeated
        // report can be skipped. The bubble is looked up because it may have been removed during
        // the stream.
        if (!current() || !_context.mounted() || text == _currentStreamingText || _conversation.indexOf(bubbleId) < 0)
            return;
        _currentStreamingText = text;
        _conversation.setStreamedText(bubbleId, text);
    });
    connect(source, &ChatSSEManager::thinkingUpdated, this, [this, bubbleId, current](const QString &text) {
        if (current() && _context.mounted())
            _conversation.updateInPlace(bubbleId, [&](ChatDisplayMessagesResponse &b) { b.thinkingText = text; });
    });
    connect(source, &ChatSSEManager::phaseReceived, this, [this, bubbleId, current](const QJsonObject &phase) {
        if (current() && _context.mounted())
            _conversation.storePhase(bubbleId, phase);
    });
    connect(source, &ChatSSEManager::completed, this,
            [this, bubbleId, current](const QString &full, const QString &response, const QString &thinking) {
                if (current())
                    onCompleted(bubbleId, full, response, thinking);
            });
    // A failed start also fails the send itself, which then marks the bubble.
    connect(source, &ChatSSEManager::failed, this, [this, bubbleId, current](const StreamError &error) {
        if (current())
            onFailed(bubbleId, error);
    });
    return manager;
}

void AnswerStreamController::onCompleted(quint64 bubbleId, const QString &full, const QString &response,
                                         const QString &thinking)
{
    _services.productAnalytics().endTimer();
    _services.productAnalytics().trackChatMessage(u"response_received"_s,
                                                  QVariantMap{{u"session_id"_s, _context.sessionId()},
                                                              {u"response_length"_s, full.size()},
                                                              {u"has_thinking"_s, !thinking.isEmpty()},
                                                              {u"streaming"_s, true}});
    // Done before the mounted() check: an answer that completes after the screen has gone is still
    // complete, and its request must not be resent later.
    _services.preferences().clearLastApiRequest();
    if (!_context.mounted())
        return;
    _conversation.updateInPlace(bubbleId, [&](ChatDisplayMessagesResponse &bubble) {
        bubble.status = ChatDisplayMessagesResponse::kSuccess;
        bubble.fullText = full;
        bubble.thinkingText = thinking;
        bubble.responseText = response;
    });
    // The bubble is filled before it is released, because releasing it can emit
    // heldTranscriptionReady and so lead straight to the next request. The comparison keeps this
    // from releasing a different bubble.
    if (_streamingBubbleId == bubbleId)
        _setStreamingBubble(0);
    Q_EMIT answerReady(bubbleId, response);
    _context.setOnChatPage(true);
    if (!_context.userScrolledUp())
        Q_EMIT scrollToBottomRequested();
}

void AnswerStreamController::onFailed(quint64 bubbleId, const StreamError &error)
{
    const int index = _conversation.indexOf(bubbleId);
    if (index >= 0) {
        const auto &bubble = _conversation.at(index);
        // A failure reported after the answer was completed does not spoil it. A successful bubble
        // without text gets no such protection and is marked failed.
        if (bubble.status == ChatDisplayMessagesResponse::kSuccess
            && !bubble.responseText.value_or(QString()).isEmpty())
            return;
        if (_context.isGuest() && error.code == StreamError::Code::Silence
            && !bubble.responseText.value_or(QString()).isEmpty())
            return;
    }
    _services.productAnalytics().trackError(
        u"streaming_error"_s, QVariantMap{{u"session_id"_s, _context.sessionId()}, {u"error"_s, error.text()}});
    if (_context.mounted() && index >= 0) {
        // What arrived before the break stays readable under the failure.
        _conversation.updateInPlace(bubbleId, [](ChatDisplayMessagesResponse &bubble) {
            bubble.status = ChatDisplayMessagesResponse::kFailed;
            // Tells a broken answer from one that never began: with "Hel" received cutOff is true
            // and the text stays, with nothing received it is false.
            bubble.cutOff = !bubble.responseText.value_or(QString()).isEmpty();
        });
    }
    if (_streamingBubbleId == bubbleId)
        _setStreamingBubble(0);
    // Only guests get a message here, and only for these error codes; for a signed-in person the
    // failed bubble is the sign.
    if (_context.mounted() && _context.isGuest()) {
        if (error.code == StreamError::Code::CutOff)
            _services.toastHub().showSnackBar(
                u"Connection lost. The server may be experiencing issues. Please try again."_s, ToastHub::Type::Error);
        else if (error.code == StreamError::Code::Client || error.code == StreamError::Code::Socket)
            _services.toastHub().showSnackBar(u"Network error occurred. Please check your connection and try again."_s,
                                              ToastHub::Type::Warning);
    }
}

QCoro::Task<> AnswerStreamController::handleStreamingResponse(QString message, quint64 bubbleId,
                                                              std::optional<QString> imageBase64)
{
    QPointer<AnswerStreamController> self(this);
    // The previous stream is closed and dropped before a new one opens, so the controller holds at
    // most one manager.
    if (_currentStreamManager) {
        _currentStreamManager->close();
        _currentStreamManager.reset();
    }
    if (_tts)
        _tts->resetRequestingState();
    _context.setOnChatPage(true);
    auto manager = openStream(bubbleId);
    // Read after openStream, which raises the counter. Comparing it after the wait shows whether
    // another request has taken over in the meantime.
    const quint64 generation = _streamGeneration;
    try {
        const QString sessionId = _context.sessionId();
        // Thrown inside the try block so that a missing session ends like any failed start: the
        // bubble is marked and the streaming state released.
        if (sessionId.isEmpty())
            throw std::runtime_error("No chat session");
        if (_context.isGuest()) {
            qCDebug(lcChatHome) << "🔓 Guest mode: Using PUBLIC chat API (no authentication)";
            auto start = _publicChatService.talkToTovanaPublicStreaming(sessionId, message, manager);
            manager = co_await std::move(start);
        } else {
            qCDebug(lcChatHome) << "🔐 Authenticated mode: Using authenticated chat API";
            auto start = _chatService.talkToTovanaStreaming(sessionId, _context.authToken(), _context.userId(), message,
                                                            _context.communicationMode(), imageBase64, manager);
            manager = co_await std::move(start);
        }
        // The controller is gone, so only locals may be used. The manager is closed here because
        // no member is left to hold it.
        if (!self) {
            manager->close();
            co_return;
        }
        // A later request may have started while this one opened.
        if (generation == _streamGeneration)
            _currentStreamManager = manager;
        else
            manager->close();
        // The service may have renewed the token during the call. Storing it in the context lets
        // the next request start with the new one.
        if (!_chatService.refreshedToken().isEmpty())
            _context.setAuthToken(_chatService.refreshedToken());
    } catch (const SessionExpiredError &) {
        // The bubble is neither failed nor released here, so isAnswering() stays true. markExpired
        // does both when the send cannot go on.
        if (self && generation == _streamGeneration)
            Q_EMIT sessionExpired(message, bubbleId);
    } catch (const std::exception &e) {
        const auto text = QString::fromUtf8(e.what());
        qCWarning(lcChatHome).noquote() << u"Streaming request failed: "_s + text;
        // After a newer request has started, the streaming state belongs to that one; this late
        // failure must not mark a bubble or release anything.
        if (!self || generation != _streamGeneration)
            co_return;
        const int index = _conversation.indexOf(bubbleId);
        if (_context.mounted() && index >= 0) {
            // Unlike onFailed, this puts the error text in place of whatever the bubble held.
            _conversation.update(index, [](ChatDisplayMessagesResponse &bubble) {
                bubble.status = ChatDisplayMessagesResponse::kFailed;
                bubble.responseText = kConnectionError;
            });
        }
        // onFailed may already have released the bubble, since a failed start can be reported by
        // signal as well as by exception.
        if (_streamingBubbleId == bubbleId)
            _setStreamingBubble(0);
        _services.productAnalytics().endTimer();
        _services.productAnalytics().trackChatMessage(u"response_error"_s,
                                                      QVariantMap{{u"session_id"_s, _context.sessionId()},
                                                                  {u"error_message"_s, text},
                                                                  {u"error_type"_s, u"Exception"_s}});
    }
}

void AnswerStreamController::markExpired(quint64 bubbleId)
{
    // Id 0 means that no bubble is known. The lookup is then skipped, but the timer below is still
    // ended.
    const int index = bubbleId ? _conversation.indexOf(bubbleId) : -1;
    if (_context.mounted() && index >= 0)
        _conversation.update(
            index, [](ChatDisplayMessagesResponse &bubble) { bubble.status = ChatDisplayMessagesResponse::kFailed; });
    if (_streamingBubbleId == bubbleId)
        _setStreamingBubble(0);
    _services.productAnalytics().endTimer();
}

void AnswerStreamController::retry(int index)
{
    // The range is tested first because at() needs a valid index. A bubble that is not failed, or
    // an answer under way, makes the retry do nothing.
    if (index < 0 || index >= _conversation.size()
        || _conversation.at(index).status != ChatDisplayMessagesResponse::kFailed || isAnswering())
        return;
    QString text;
    // Walks back to the nearest message of the person. With question A, its answer, question B and
    // a failed answer at index 3, the loop stops at index 2 and takes B. The dereference relies on
    // messageText being set in every bubble that is not an assistant's, as appendExchange does.
    for (int i = index - 1; i >= 0; --i) {
        if (!_conversation.at(i).isAssistant()) {
            text = *_conversation.at(i).messageText;
            break;
        }
    }
    if (text.isEmpty()) {
        qCDebug(lcChatHome).noquote() << u"🔄 RETRY: Cannot retry - no user message found"_s;
        return;
    }
    const auto target = _conversation.at(index).bubbleId;
    // The old error text and the cut-off mark are removed at once, so the bubble shows as
    // processing before the request has begun.
    _conversation.update(index, [](ChatDisplayMessagesResponse &bubble) {
        bubble.status = ChatDisplayMessagesResponse::kProcessing;
        bubble.responseText = QString();
        bubble.cutOff = false;
    });
    startDetached(talkToTovana(text, std::nullopt, target));
}

QCoro::Task<> AnswerStreamController::resumePending()
{
    QPointer<AnswerStreamController> self(this);
    const QString sessionId = _context.sessionId();
    // Without a token or a session nothing is resent; the noted request is left as it is.
    if (_context.authToken().isEmpty() || sessionId.isEmpty())
        co_return;
    auto &prefs = _services.preferences();
    const auto decision = PendingRequestDecision::decide(prefs.getLastApiRequest(), sessionId, _conversation.bubbles(),
                                                         _streamingBubbleId);
    using Action = PendingRequestDecision::Action;
    if (decision.action == Action::None)
        co_return;
    const auto message = decision.message;
    if (decision.ofThisSession)
        qCDebug(lcChatHome).noquote()
            << u"Found pending request for session %1, message: <%2 chars>"_s.arg(sessionId).arg(message.size());
    if (decision.action == Action::Forget) {
        prefs.clearLastApiRequest();
        co_return;
    }
    // The note is kept here, because the running answer clears it when it completes.
    if (decision.action == Action::StillStreaming) {
        qCDebug(lcChatHome) << "Pending request is still streaming; not resent";
        co_return;
    }
    quint64 target = 0;
    if (decision.action == Action::AppendAndResend) {
        // One bubble carries both the message and the coming answer here, unlike the pair that
        // appendExchange makes.
        ChatDisplayMessagesResponse bubble;
        bubble.messageText = message;
        bubble.responseText = QString();
        bubble.timestamp = double(_services.clock().nowMs());
        bubble.hasAnimated = true;
        bubble.status = ChatDisplayMessagesResponse::kProcessing;
        target = _conversation.append(bubble);
    } else {
        // The index is turned into an id before the pause below, during which the list may change.
        target = _conversation.at(decision.index).bubbleId;
    }

    co_await _services.clock().sleep(kResumeDelayMs);
    if (!self || !_context.mounted())
        co_return;
    _services.toastHub().showToast(u"Resuming previous conversation..."_s, ToastHub::Type::Info);
    startDetached(talkToTovana(message, std::nullopt, target));
}

void AnswerStreamController::close()
{
    if (_currentStreamManager) {
        _currentStreamManager->close();
        _currentStreamManager.reset();
    }
    // Cleared before the bubble is released; otherwise _setStreamingBubble(0) would emit
    // heldTranscriptionReady for a screen that is closing.
    _transcriptionHeld = false;
    _setStreamingBubble(0);
}

void AnswerStreamController::_setStreamingBubble(quint64 bubbleId)
{
    const bool was = isAnswering();
    _streamingBubbleId = bubbleId;
    // Only a change between idle and answering is announced. Going from bubble 7 to bubble 9 stays
    // silent, and so does setting 0 twice.
    if (was == isAnswering())
        return;
    Q_EMIT answeringChanged();
    // isAnswering() is asked again because a receiver of answeringChanged may have started another
    // request; the transcription then stays held. The flag is cleared before the signal, so that a
    // receiver whose send is held again can set it anew.
    if (!isAnswering() && _transcriptionHeld) {
        _transcriptionHeld = false;
        Q_EMIT heldTranscriptionReady();
    }
}

} // namespace tovana
