/*
 * Obtains a chat session and then marks the shared context as ready. createSession() may first add
 * a placeholder bubble, then generates an id for a guest or waits for SessionManagementService,
 * writes the id to the context and schedules a scroll. An attempt that yields no session or throws
 * reaches the same ready mark, and also asks for the floating menu to be toggled.
 * _isCreatingSession spans the attempt and has to be cleared on each exit where the object still
 * exists, or later calls would be turned away.
 */
#include "chat_session_creator.h"

#include "session_management_service.h"

#include "foundation/consolidated_analytics.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/uuid_generator.h"
#include "platform/clock.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSessionCreation, "tovana.chat.creation")

using namespace Qt::StringLiterals;

namespace tovana {

// Context and conversation are held by reference and must outlive this object.
ChatSessionCreator::ChatSessionCreator(ChatSessionContext &context, ChatConversation &conversation, QObject *parent)
    : QObject(parent)
    , _context(context)
    , _conversation(conversation)
{
}

bool ChatSessionCreator::mounted() const
{
    return !_stopped;
}

// Makes no session itself, it only sets the ready mark; a repeated call emits no change signal,
// because the context ignores an equal value.
void ChatSessionCreator::createSessionOnMessage()
{
    qCDebug(lcSessionCreation).noquote()
        << u"Session ready: id '%1', %2 bubbles"_s.arg(_context.sessionId()).arg(_conversation.size());
    _context.setSessionCreated(true);
}

void ChatSessionCreator::scheduleScroll()
{
    // The conditions are read when the timer fires, so a stop() within the 100 ms cancels the
    // request. A lone placeholder gives size 1 and no scroll; a second bubble makes it 2 and the
    // signal goes out.
    Clock::instance().singleShot(kScrollDelayMs, this, [this] {
        if (mounted() && _conversation.size() > 1)
            Q_EMIT scrollToBottomRequested();
    });
}

QCoro::Task<> ChatSessionCreator::createSession()
{
    if (!_context.sessionId().isEmpty()) {
        qCWarning(lcSessionCreation).noquote()
            << u"createSession: a session already exists (%1)"_s.arg(_context.sessionId());
        co_return;
    }
    if (_isCreatingSession) {
        qCDebug(lcSessionCreation) << "createSession: a creation is already running";
        co_return;
    }
    _isCreatingSession = true;
    QPointer<ChatSessionCreator> self(this);
    // A reference into the context, read only before the wait below; the user id and message
    // needed afterwards are copies.
    const auto &arguments = _context.arguments();
    const QString userId = _context.userId();
    const QString sessionMessage = arguments.sessionMessage;
    const auto setState = [](const std::function<void()> &change) { change(); };

    // Added before the wait, so the conversation is not empty meanwhile. A later attempt finds the
    // bubble and adds no second one.
    if (_conversation.isEmpty() && !sessionMessage.isEmpty()) {
        if (!mounted()) {
            _isCreatingSession = false;
            co_return;
        }
        ChatDisplayMessagesResponse placeholder;
        placeholder.messageText = QString();
        placeholder.responseText = QString();
        placeholder.status = u"processing"_s;
        _conversation.append(placeholder);
    }

    try {
        MixpanelAnalyticsService::instance().track(
            u"session_creation_started"_s,
            QVariantMap{{u"user_id"_s, userId},
                        {u"has_message"_s, false},
                        {u"is_show_progress"_s, true},
                        {u"session_id"_s, arguments.sessionId},
                        {u"topic_id"_s, arguments.topicId ? QVariant(*arguments.topicId) : QVariant()},
                        {u"topic_title"_s, arguments.topicTitle ? QVariant(*arguments.topicTitle) : QVariant()},
                        {u"is_topic_session"_s, false}});
        const auto startedMs = Clock::instance().nowMs();
        const QString initialMessage = sessionMessage.isEmpty() ? QString() : sessionMessage;

        CreateSessionResponse result;
        // The guest path never suspends, so it runs to its end within the call.
        if (_context.isGuest()) {
            result = CreateSessionResponse{UuidGenerator::generateV4(), u"true"_s, initialMessage};
        } else {
            const auto session = co_await SessionManagementService::instance().createSession(initialMessage);
            if (!self)
                co_return;
            // The greeting is the screen's own session message handed through, so has_greeting is
            // true exactly when that message is not empty. No session gives status "false" and an
            // empty id, which fails the test below.
            result = CreateSessionResponse{session ? session->sessionId : QString(), session ? u"true"_s : u"false"_s,
                                           initialMessage};
        }
        qCDebug(lcSessionCreation).noquote()
            << u"Session creation took %1 ms"_s.arg(Clock::instance().nowMs() - startedMs);

        if (result.status == u"true"_s || !result.sessionId.isEmpty()) {
            _context.setSessionId(result.sessionId);
            const QString sessionId = result.sessionId;
            const bool hasGreeting = !result.greetingMessage.isEmpty();
            ConsolidatedAnalytics::instance().trackSessionCreated(
                u"auto_greeting"_s, sessionId, QVariantMap{{u"user_id"_s, userId}, {u"has_greeting"_s, hasGreeting}});
            ConsolidatedAnalytics::instance().incrementUserCounter(u"increment"_s);
            MixpanelAnalyticsService::instance().track(u"session_confirmed"_s,
                                                       QVariantMap{{u"user_id"_s, userId},
                                                                   {u"session_id"_s, sessionId},
                                                                   {u"has_greeting"_s, hasGreeting},
                                                                   {u"creation_method"_s, u"auto"_s}});
            // The id and the events are already recorded here; a stopped creator skips just the
            // ready mark, the time stamp and the scroll.
            if (!mounted()) {
                _isCreatingSession = false;
                co_return;
            }
            setState([this] {
                createSessionOnMessage();
                _isCreatingSession = false;
            });
            // An empty id would leave the bare prefix as the key, shared by all such sessions.
            if (!sessionId.isEmpty())
                Preferences::instance().setInt(u"last_resume_timestamp_"_s + sessionId, Clock::instance().nowMs());
            scheduleScroll();
            co_return;
        }

        if (!mounted()) {
            _isCreatingSession = false;
            co_return;
        }
        // The context's id was not written and the flag is cleared, so another createSession()
        // call can try again.
        setState([this] {
            createSessionOnMessage();
            _isCreatingSession = false;
        });
        Q_EMIT floatingMenuToggleRequested();
        scheduleScroll();
        co_return;
    } catch (const std::exception &e) {
        // The text decides only the log level; both cases go on to the same ending below.
        const auto text = QString::fromUtf8(e.what());
        if (text.contains(u"Got personalized greeting:"_s))
            qCDebug(lcSessionCreation).noquote() << u"Session creation partly succeeded: %1"_s.arg(text);
        else
            qCWarning(lcSessionCreation).noquote() << u"Session creation failed: %1"_s.arg(text);
    }
    // The wait can also end in an exception after the object was deleted, so this test comes
    // before any member is used.
    if (!self)
        co_return;
    if (!mounted()) {
        _isCreatingSession = false;
        co_return;
    }
    setState([this] { createSessionOnMessage(); });
    Q_EMIT floatingMenuToggleRequested();
    _isCreatingSession = false;
    scheduleScroll();
}

} // namespace tovana
