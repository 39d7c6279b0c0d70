/*
 * Presents the messages and up to two typing rows as one flat list. Messages take rows 0 to
 * messageCount() - 1; the typing rows are not stored but follow from two flags, so their row
 * numbers shift with the messages and with each other. Each change to the lines or flags happens
 * between the matching begin and end calls, which attached views need to stay in step.
 */
#include "chat_message_model.h"

using namespace Qt::StringLiterals;

namespace tovana {

int ChatMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : messageCount() + _typingRows();
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    // When only the local person types, their row also sits at messageCount(), so the position
    // alone does not tell the two typing rows apart.
    if (row >= messageCount()) {
        // The typing rows: the partner's first when both show.
        const bool partnerRow = _partnerTyping && row == messageCount();
        switch (role) {
        case KindRole:
            return partnerRow ? u"partnerTyping"_s : u"localTyping"_s;
        case IsOwnRole:
            return !partnerRow;
        case SenderRole:
        case SenderIdRole:
        case TextRole:
        case TimestampRole:
            return QString();
        default:
            return {};
        }
    }
    const Line &line = _lines.at(row);
    switch (role) {
    case KindRole:
        return u"message"_s;
    case SenderRole:
        return line.sender;
    case SenderIdRole:
        return line.senderId;
    case TextRole:
        return line.text;
    case TimestampRole:
        return line.timestamp;
    case IsOwnRole:
        return line.isOwn;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    return {{KindRole, "kind"}, {SenderRole, "sender"},       {SenderIdRole, "senderId"},
            {TextRole, "text"}, {TimestampRole, "timestamp"}, {IsOwnRole, "isOwn"}};
}

QVariantMap ChatMessageModel::lineMap(const Line &line)
{
    return {{u"senderId"_s, line.senderId},
            {u"sender"_s, line.sender},
            {u"text"_s, line.text},
            {u"timestamp"_s, line.timestamp},
            {u"isOwn"_s, line.isOwn}};
}

void ChatMessageModel::append(const Line &line)
{
    // Removing before adding keeps the list within the limit: at 500 lines the removal leaves 499,
    // and the new line takes row 499.
    if (_lines.size() >= kKeptLines) {
        beginRemoveRows({}, 0, 0);
        _lines.removeFirst();
        endRemoveRows();
        ++_droppedCount;
        Q_EMIT droppedCountChanged();
    }
    // A new line goes above the typing rows.
    const int row = messageCount();
    beginInsertRows({}, row, row);
    _lines.append(line);
    endInsertRows();
    Q_EMIT countChanged();
}

void ChatMessageModel::setTyping(bool partnerTyping, bool localTyping)
{
    if (partnerTyping == _partnerTyping && localTyping == _localTyping)
        return;
    const int first = messageCount();
    if (partnerTyping != _partnerTyping) {
        if (partnerTyping) {
            beginInsertRows({}, first, first);
            _partnerTyping = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, first, first);
            _partnerTyping = false;
            endRemoveRows();
        }
    }
    if (localTyping != _localTyping) {
        // This relies on the partner's flag having been updated above. With 3 messages and both
        // flags turning on, the partner's row goes in at 3 and the local one at 4.
        const int row = first + int(_partnerTyping);
        if (localTyping) {
            beginInsertRows({}, row, row);
            _localTyping = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, row, row);
            _localTyping = false;
            endRemoveRows();
        }
    }
    Q_EMIT countChanged();
}

bool ChatHistoryScroll::scrollAfterBuild(int messageCount, bool typingRowShown)
{
    bool scroll = typingRowShown;
    // The count is recorded even when a typing row already asks for the scroll, so the same
    // messages cause no further one after that row goes.
    if (messageCount > _shownCount) {
        _shownCount = messageCount;
        scroll = true;
    }
    return scroll;
}

} // namespace tovana
