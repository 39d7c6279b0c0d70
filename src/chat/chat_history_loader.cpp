/*
 * Fetches the conversation page by page and puts the result into the shared ChatConversation.
 * getChatHistory() does the work for both the first page and older ones, which loadMoreHistory()
 * requests when onScrolled() sees the list near its top. A cursor from each page leads to the
 * next, and _isLoadingHistory keeps two loads from overlapping. For an existing session,
 * beginResume() has to run before the first load, because its flag decides what an empty or failed
 * page shows. Signals about loading state go out only while the context is mounted.
 */
#include "chat_history_loader.h"
#include "chat_conversation.h"
#include "chat_home_logging.h"
#include "chat_session_context.h"
#include "history_page.h"

#include "foundation/app_services.h"
#include "foundation/json_read.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "voice/chat_text_rendering_service.h"
#include "voice/progressive_text_reveal_manager.h"

#include <QPointer>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kGreeting = u"Hi, I'm Tovana. How are you feeling today?"_s;
const QString kWaiting = u"Loading conversation..."_s;

double nowSeconds()
{
    return double(Clock::instance().nowMs()) / 1000.0;
}

// The waiting bubble is known by its status and the start of its text, not by an id. A new wording
// of kWaiting must still begin with "loading conversation" in any case, or a second waiting bubble
// could be added.
bool isWaitingBubble(const ChatDisplayMessagesResponse &bubble)
{
    return bubble.status == ChatDisplayMessagesResponse::kProcessing
           && bubble.responseText.value_or(QString()).toLower().startsWith(u"loading conversation"_s);
}

// The empty messageText makes isAssistant() true, so the bubble stands on the assistant's side.
ChatDisplayMessagesResponse waitingBubble()
{
    ChatDisplayMessagesResponse bubble;
    bubble.messageText = QString();
    bubble.responseText = kWaiting;
    bubble.timestamp = nowSeconds();
    bubble.hasAnimated = true;
    bubble.status = ChatDisplayMessagesResponse::kProcessing;
    return bubble;
}

// Has no status, so neither isWaitingBubble() nor the processing check on a loaded page takes it
// for unfinished work.
ChatDisplayMessagesResponse greetingBubble(const QString &text)
{
    ChatDisplayMessagesResponse bubble;
    bubble.messageText = QString();
    bubble.responseText = text;
    bubble.timestamp = nowSeconds();
    bubble.hasAnimated = true;
    return bubble;
}

} // namespace

ChatHistoryLoader::ChatHistoryLoader(AppServices &services, ChatSessionContext &context, ChatConversation &conversation,
                                     QObject *parent)
    : QObject(parent)
    , _services(services)
    , _context(context)
    , _conversation(conversation)
{
}

void ChatHistoryLoader::setLoading(bool loading)
{
    if (_isLoadingHistory == loading)
        return;
    _isLoadingHistory = loading;
    if (_context.mounted())
        Q_EMIT isLoadingHistoryChanged();
}

// Signals only a real change, so repeated calls with the same value are silent.
void ChatHistoryLoader::setSessionLoading(bool loading)
{
    if (_isSessionLoading == loading)
        return;
    _isSessionLoading = loading;
    if (_context.mounted())
        Q_EMIT isSessionLoadingChanged();
}

void ChatHistoryLoader::beginResume()
{
    _isResumingSession = true;
    _isShowingLoadingPlaceholder = true;
    setSessionLoading(true);
}

// Walks from the newest bubble back and skips those without typed text or time. A time of
// 1700000000.5 is read as seconds and becomes 1700000000500; a value above the threshold is taken
// as milliseconds already.
std::optional<qint64> ChatHistoryLoader::lastUserMessageTimestampMs(const ChatConversation &conversation)
{
    const auto &bubbles = conversation.bubbles();
    for (auto it = bubbles.crbegin(); it != bubbles.crend(); ++it) {
        if (!it->messageText || it->messageText->trimmed().isEmpty() || !it->timestamp)
            continue;
        const double t = *it->timestamp;
        return JsonRead::checkedInteger<qint64>(
            t <= ChatDisplayMessagesResponse::kMillisecondsThreshold ? std::round(t * 1000) : t);
    }
    return std::nullopt;
}

// The value is kept per session. Without a session id or a dated message nothing is written, so an
// earlier value stays.
void ChatHistoryLoader::saveLastUserMessageTimestamp(Preferences &preferences, const ChatConversation &conversation,
                                                     const QString &sessionId)
{
    const auto ms = lastUserMessageTimestampMs(conversation);
    if (!sessionId.isEmpty() && ms)
        preferences.setInt(u"last_user_message_timestamp_"_s + sessionId, *ms);
}

// Takes ids instead of positions because bubbles may be added or removed during the delay; ids no
// longer in the list are just not met.
void ChatHistoryLoader::revealLoadedWhole(const QSet<quint64> &loaded)
{
    // Answers of the loaded page are shown whole, not revealed again.
    // Answers already on screen keep their own reveal state.
    _services.clock().singleShot(kRevealLoadedDelayMs, this, [this, loaded] {
        if (!_context.mounted())
            return;
        auto &reveal = ProgressiveTextRevealManager::instance();
        for (const auto &bubble : _conversation.bubbles()) {
            if (!loaded.contains(bubble.bubbleId))
                continue;
            const auto text = bubble.responseText.value_or(QString());
            if (text.isEmpty())
                continue;
            const auto sentences = ChatTextRenderingService::instance().parseSentences(text);
            if (sentences.isEmpty())
                continue;
            reveal.initializeSentences(bubble.bubbleId, sentences);
            reveal.revealAllSentences(bubble.bubbleId);
        }
    });
}

// Loads the first page, or with append the page before the oldest one shown. A call during a
// running load returns at once and is not queued. The flag is set before the request suspends, so
// a second caller already sees it.
QCoro::Task<> ChatHistoryLoader::getChatHistory(bool append)
{
    if (_isLoadingHistory)
        co_return;
    // The loader can be destroyed while the request is pending. After the wait, self must be
    // checked before any member is touched, in the normal path and in the catch block alike.
    QPointer<ChatHistoryLoader> self(this);
    _isLoadingHistory = true;
    if (!append) {
        _historyCursor.reset();
        _hasMoreHistory = true;
        _paginationEnabled = false;
    }
    const auto started = _services.clock().nowMs();
    qCDebug(lcChatHome) << "Loading chat history, append:" << append;
    // A waiting bubble already at the end is reused, so starting a load again does not stack them.
    if (!append && _context.mounted() && (_conversation.isEmpty() || !isWaitingBubble(_conversation.last())))
        _conversation.append(waitingBubble());

    try {
        const std::optional<QString> cursor = append ? _historyCursor : std::nullopt;
        auto request = _chatService.getConversationThread(this, _context.authToken(), cursor);
        const auto page = co_await std::move(request);
        if (!self)
            co_return;

        auto bubbles = HistoryPage::bubblesOf(page);
        if (bubbles.isEmpty() && !_isResumingSession) {
            bubbles.append(greetingBubble(kGreeting));
        } else if (bubbles.isEmpty()) {
            bubbles.append(waitingBubble());
            _isShowingLoadingPlaceholder = true;
        }
        // Counted before the list is moved into replace(), which leaves it without its bubbles.
        const int loadedCount = int(bubbles.size());
        const bool lastProcessing = bubbles.last().status == ChatDisplayMessagesResponse::kProcessing;
        // An older page goes in front of the bubbles on screen; a first page takes the place of
        // everything, the waiting bubble included.
        _conversation.replace(append ? bubbles + _conversation.bubbles() : std::move(bubbles));
        if (!append) {
            Q_EMIT firstPageShown();
            if (lastProcessing)
                _isShowingLoadingPlaceholder = true;
        }

        // A page without a next cursor is the oldest one, and clearing _hasMoreHistory stops
        // further requests from scrolling.
        const auto next = HistoryPage::nextCursor(page);
        if (next) {
            _historyCursor = next;
            _hasMoreHistory = true;
        } else {
            _historyCursor.reset();
            _hasMoreHistory = false;
        }
        // Scrolling may ask for older pages only from here on, when the first page has settled the
        // cursor. After a failed first load this stays off.
        if (!append && !_paginationEnabled) {
            _paginationEnabled = true;
            qCDebug(lcChatHome) << "Pagination enabled";
        }
        saveLastUserMessageTimestamp(_services.preferences(), _conversation, _context.sessionId());
        qCDebug(lcChatHome) << "History loaded:" << _conversation.size() << "bubbles in"
                            << _services.clock().nowMs() - started << "ms";

        // Ids are read back from the list because replace() hands them out. The page sits at the
        // front: 20 loaded before 30 present are positions 0 to 19.
        QSet<quint64> loaded;
        for (int i = 0; i < loadedCount; ++i)
            loaded.insert(_conversation.at(i).bubbleId);
        revealLoadedWhole(loaded);

        if (_isResumingSession) {
            _isResumingSession = false;
            if (_conversation.isEmpty())
                _conversation.append(greetingBubble(u"Welcome back! Let's continue our conversation."_s));
            if (_isShowingLoadingPlaceholder && !isWaitingBubble(_conversation.last()))
                _isShowingLoadingPlaceholder = false;
            Q_EMIT scrollToBottomRequested();
        }
    } catch (const std::exception &e) {
        qCWarning(lcChatHome) << "Error loading chat history" << e.what();
        if (!self)
            co_return;
        // A failed first page leaves a resumed session empty and shows the greeting otherwise.
        // When the request for an older page fails, bubbles and cursor stay as they were, so the
        // next scroll near the top can ask again.
        if (!append) {
            if (_isResumingSession)
                _conversation.replace({});
            else
                _conversation.replace({greetingBubble(kGreeting)});
            if (_isResumingSession) {
                _isResumingSession = false;
                Q_EMIT scrollToBottomRequested();
            }
            _isShowingLoadingPlaceholder = false;
        }
    }
    // The overlay of an opening session waits for its first page only.
    const bool wasSessionLoading = _isSessionLoading;
    // Both flags are cleared before the signals below, so a slot that reads them or starts another
    // load meets the finished state.
    _isLoadingHistory = false;
    if (!append)
        _isSessionLoading = false;
    if (_context.mounted()) {
        _conversation.announce();
        Q_EMIT isLoadingHistoryChanged();
        if (wasSessionLoading != _isSessionLoading)
            Q_EMIT isSessionLoadingChanged();
    }
}

// Only the overlay flag drops. _isLoadingHistory stays set until the request ends, so a new
// getChatHistory() call still returns at once.
void ChatHistoryLoader::cancelSessionLoading()
{
    // The history request has no time limit of its own; the person need not
    // wait for it. A page that arrives later still fills the list.
    setSessionLoading(false);
}

QCoro::Task<> ChatHistoryLoader::loadMoreHistory()
{
    if (_hasMoreHistory && !_isLoadingHistory) {
        auto load = getChatHistory(true);
        co_await std::move(load);
    }
}

// Moving from offset 900 to 860 with 120 left to the end marks the person as scrolled up; with 30
// left it does not, as that still counts as being at the end.
void ChatHistoryLoader::onScrolled(double offset, double distanceToEnd)
{
    // A QCoro task runs at once up to its first suspension, so _isLoadingHistory is already set
    // when the next scroll event arrives.
    if (_paginationEnabled && offset <= 48 && _hasMoreHistory && !_isLoadingHistory)
        detach(loadMoreHistory(), lcChatHome());
    if (offset < _lastScrollOffset && !_context.userScrolledUp() && distanceToEnd > 50)
        _context.setUserScrolledUp(true);
    // Updated last, since the comparison above needs the offset of the previous call.
    _lastScrollOffset = offset;
}

} // namespace tovana
