#pragma once

#include "messages/dm_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace tovana {

// The messages of one conversation, oldest first: the only place that
// changes them. A message is found by id through an index, so merging one
// realtime message or an edit costs the same in a thread of ten messages
// and of fifty thousand; nothing here copies or sorts the whole thread
// after the first load.
class DmThread : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QList<DMMessage> &messages() const { return _messages; }
    [[nodiscard]] qsizetype size() const { return _messages.size(); }
    [[nodiscard]] const DMMessage &at(qsizetype row) const { return _messages.at(row); }
    // The row of that message, or -1.
    [[nodiscard]] qsizetype rowOf(const QString &messageId) const { return _rows.value(messageId, -1); }
    [[nodiscard]] const DMMessage *find(const QString &messageId) const;

    // The whole thread at once (the first load), oldest first.
    void reset(QList<DMMessage> messages);
    // A new message at the end; one already held (same id) is replaced instead.
    void append(const DMMessage &message);
    // Many at the end at once (a catch-up read's new messages): the ones
    // held already are replaced in place, the others arrive as one range, so
    // a view inserts them in one step rather than one row per message.
    void appendAll(const QList<DMMessage> &messages);
    // Puts `message` where the message with `messageId` is (a sent message
    // taking its placeholder's place, an edit); false when it is not there.
    bool replace(const QString &messageId, const DMMessage &message);
    bool remove(const QString &messageId);

Q_SIGNALS:
    void wasReset();
    // Rows first..last (inclusive) are new at the end.
    void appended(qsizetype first, qsizetype last);
    void changed(qsizetype row);
    void removed(qsizetype row);

private:
    void _reindexFrom(qsizetype row);

    QList<DMMessage> _messages;
    QHash<QString, qsizetype> _rows;
};

} // namespace tovana
