#pragma once

#include "chat_display_messages_response.h"
#include "get_chat_history_response_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovana {

// One page of the conversation thread as the screen shows it: the person's
// and Tovana's items as bubbles in time order (other senders are left out,
// an answer's thinking is held apart), and where the next older page starts.
struct HistoryPage
{
    [[nodiscard]] static QList<ChatDisplayMessagesResponse> bubblesOf(const GetChatHistoryResponseModel &page);
    // Empty when the page is the oldest.
    [[nodiscard]] static std::optional<QString> nextCursor(const GetChatHistoryResponseModel &page);
};

} // namespace tovana
