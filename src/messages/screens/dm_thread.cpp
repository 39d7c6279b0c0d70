#include "dm_thread.h"

namespace tovana {

const DMMessage *DmThread::find(const QString &messageId) const
{
    const auto row = rowOf(messageId);
    return row < 0 ? nullptr : &_messages.at(row);
}

void DmThread::reset(QList<DMMessage> messages)
{
    _messages = std::move(messages);
    _rows.clear();
    _rows.reserve(_messages.size());
    _reindexFrom(0);
    Q_EMIT wasReset();
}

void DmThread::append(const DMMessage &message)
{
    if (replace(message.messageId, message))
        return;
    _messages.append(message);
    _rows.insert(message.messageId, _messages.size() - 1);
    Q_EMIT appended(_messages.size() - 1, _messages.size() - 1);
}

void DmThread::appendAll(const QList<DMMessage> &messages)
{
    // The held ones first, while every row is one the view knows: an edit
    // may make it rebuild, and it must not count the new rows before they
    // are announced.
    QList<const DMMessage *> fresh;
    for (const auto &message : messages) {
        if (!replace(message.messageId, message))
            fresh.append(&message);
    }
    const auto first = _messages.size();
    for (const auto *message : std::as_const(fresh)) {
        const auto row = rowOf(message->messageId);
        if (row >= 0) {
            // Twice in the batch: the later copy, in the row nobody saw yet.
            _messages[row] = *message;
            continue;
        }
        _messages.append(*message);
        _rows.insert(message->messageId, _messages.size() - 1);
    }
    if (_messages.size() > first)
        Q_EMIT appended(first, _messages.size() - 1);
}

bool DmThread::replace(const QString &messageId, const DMMessage &message)
{
    const auto row = rowOf(messageId);
    if (row < 0)
        return false;
    // The new id is held already (the answer came another way first): the
    // placeholder goes and the held message takes the update.
    if (message.messageId != messageId && rowOf(message.messageId) >= 0) {
        remove(messageId);
        return replace(message.messageId, message);
    }
    _messages[row] = message;
    if (message.messageId != messageId) {
        _rows.remove(messageId);
        _rows.insert(message.messageId, row);
    }
    Q_EMIT changed(row);
    return true;
}

bool DmThread::remove(const QString &messageId)
{
    const auto row = rowOf(messageId);
    if (row < 0)
        return false;
    _messages.removeAt(row);
    _rows.remove(messageId);
    _reindexFrom(row);
    Q_EMIT removed(row);
    return true;
}

void DmThread::_reindexFrom(qsizetype row)
{
    for (auto i = row; i < _messages.size(); ++i)
        _rows.insert(_messages.at(i).messageId, i);
}

} // namespace tovana
