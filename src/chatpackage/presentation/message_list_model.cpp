/*
 * Shows a conversation as list rows for QML, one per message plus a last one for an answer still
 * streaming. The caller hands the whole state to update(), which compares it with _rows and
 * signals only the part after the shared head. The view then reads single rows back through
 * data().
 */
#include "message_list_model.h"

namespace tovana::chatpackage {

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const auto &row = _rows[index.row()];
    switch (role) {
    case IsUserRole:
        // The bubble's message member is only default-built, so the roles drawn from a message are
        // answered without it.
        return !row.streamingBubble && row.message.sender == MessageSender::User;
    case ContentRole:
        return row.streamingBubble ? row.streamingText : row.message.content;
    case ThinkingContentRole:
        return row.streamingBubble ? QString() : row.message.thinkingContent.value_or(QString());
    case HasThinkingRole:
        return !row.streamingBubble && row.message.hasThinking();
    case IsStreamingBubbleRole:
        return row.streamingBubble;
    case MessageIdRole:
        return row.streamingBubble ? QString() : row.message.id;
    default:
        break;
    }
    return {};
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{IsUserRole, "isUser"},
            {ContentRole, "content"},
            {ThinkingContentRole, "thinkingContent"},
            {HasThinkingRole, "hasThinking"},
            {IsStreamingBubbleRole, "isStreamingBubble"},
            {MessageIdRole, "messageId"}};
}

void MessageListModel::update(const QList<Message> &messages, bool streaming, const QString &streamingText)
{
    QList<Row> next;
    next.reserve(messages.size() + 1);
    for (const auto &message : messages)
        next.append(Row{false, message, {}});
    if (streaming)
        next.append(Row{true, {}, streamingText});

    const int oldCount = int(_rows.size());
    qsizetype same = 0;
    // Counts the leading rows that are equal member by member. Old rows A, B, C against new rows
    // A, X, C stop at 1, so B and C are removed and X and C inserted, although C is unchanged.
    while (same < _rows.size() && same < next.size() && _rows[same] == next[same])
        ++same;
    if (same == _rows.size() && same == next.size())
        return;

    // The live bubble that only grew keeps its row.
    if (same == _rows.size() - 1 && same == next.size() - 1 && _rows[same].streamingBubble
        && next[same].streamingBubble) {
        _rows[same] = next[same];
        const auto changed = index(int(same));
        Q_EMIT dataChanged(changed, changed);
        return;
    }
    if (same < _rows.size()) {
        // The last row is inclusive: keeping 1 of 3 rows announces the removal of rows 1 to 2.
        beginRemoveRows({}, int(same), int(_rows.size() - 1));
        _rows.resize(same);
        endRemoveRows();
    }
    if (same < next.size()) {
        beginInsertRows({}, int(same), int(next.size() - 1));
        _rows.append(next.mid(same));
        endInsertRows();
    }
    // A bubble replaced by its finished message is one row out and one in, so the count stays and
    // no signal goes out.
    if (oldCount != _rows.size())
        Q_EMIT countChanged();
}

} // namespace tovana::chatpackage
