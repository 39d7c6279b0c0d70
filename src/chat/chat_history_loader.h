#pragma once

#include "chat_service.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;
class Preferences;

class ChatConversation;
class ChatSessionContext;

// The conversation thread behind the chat screen: the first page (with a
// waiting bubble while it loads and a greeting when the thread is empty),
// older pages when the list is scrolled to its top, and the overlay of a
// session that opens with the screen.
class ChatHistoryLoader : public QObject
{
    Q_OBJECT
public:
    ChatHistoryLoader(AppServices &services, ChatSessionContext &context, ChatConversation &conversation,
                      QObject *parent = nullptr);

    [[nodiscard]] bool isLoadingHistory() const { return _isLoadingHistory; }
    [[nodiscard]] bool isSessionLoading() const { return _isSessionLoading; }
    [[nodiscard]] std::optional<QString> historyCursor() const { return _historyCursor; }
    [[nodiscard]] bool hasMoreHistory() const { return _hasMoreHistory; }
    [[nodiscard]] bool paginationEnabled() const { return _paginationEnabled; }

    // The screen opens an existing session: its overlay and waiting bubble
    // stand until the first page is in.
    void beginResume();
    QCoro::Task<> getChatHistory(bool append = false);
    QCoro::Task<> loadMoreHistory();
    // The list's scroll position changed (offset from the top, distance to
    // the end).
    void onScrolled(double offset, double distanceToEnd);
    // Stops waiting for an opening session behind its overlay.
    void cancelSessionLoading();

    [[nodiscard]] static std::optional<qint64> lastUserMessageTimestampMs(const ChatConversation &conversation);
    static void saveLastUserMessageTimestamp(Preferences &preferences, const ChatConversation &conversation,
                                             const QString &sessionId);

    static constexpr qint64 kRevealLoadedDelayMs = 100;

Q_SIGNALS:
    void isLoadingHistoryChanged();
    void isSessionLoadingChanged();
    void scrollToBottomRequested();
    // The first page replaced the bubbles.
    void firstPageShown();

private:
    void setLoading(bool loading);
    void setSessionLoading(bool loading);
    void revealLoadedWhole(const QSet<quint64> &loaded);

    AppServices &_services;
    ChatSessionContext &_context;
    ChatConversation &_conversation;
    ChatService _chatService;
    std::optional<QString> _historyCursor;
    double _lastScrollOffset = 0;
    bool _hasMoreHistory = true;
    bool _paginationEnabled = false;
    bool _isLoadingHistory = false;
    bool _isSessionLoading = false;
    bool _isResumingSession = false;
    bool _isShowingLoadingPlaceholder = false;
};

} // namespace tovana
