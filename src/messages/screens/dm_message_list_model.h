#pragma once

#include "messages/dm_records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class Clock;
class DmThread;

// The thread's rows for the view, oldest first, each carrying what its
// delegate draws, already decided: the kind (by marker; a card that does not
// stand as fact, dmCardStands, is a text row of the sender's words), whether it is the
// person's own, the time header and the end of a sender's run, the time
// text, the edited and sending marks, the reaction chips, the card fields
// of a structured message and, in a group, the sender's name and avatar
// taken from the channel's participants by sender id.
//
// It follows the thread's changes row by row (appended messages insert
// their rows in one step and refresh the one above them); only the first
// load and a change of the search text rebuild it. Searching keeps the messages whose
// raw content contains the lower-cased text; the flags then look at the
// neighbours among those.
// What a picture's or a voice note's bubble draws, read from the message:
// for "image" imageUrl, width, height (0 when unknown) and boxHeight; for
// "audio" audioUrl, durationSeconds, transcript and waveform. An address
// that may not be fetched is given as "" (the bubble's unavailable state).
[[nodiscard]] QVariantMap dmMediaFields(const QString &kind, const QString &content);

// A text as a bubble shows it. A text longer than
// FieldLimits::kMessageShownChars is cut there with an ellipsis unless
// `whole`; whole, it is given in pieces of about kMessagePieceChars (broken
// after a space or a line where one is near, never inside a surrogate pair)
// and at most FieldLimits::kMessageChars in all, so no text item lays out a
// partner's megabyte at once.
[[nodiscard]] QStringList dmTextPieces(const QString &text, bool whole);

class DmMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the conversation's controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        KindRole,
        TextRole,
        LinkedTextRole,
        IsMeRole,
        ShowTimestampRole,
        ShowAvatarRole,
        TimeTextRole,
        EditedRole,
        SendingRole,
        ReactionsRole,
        CardRole,
        SenderNameRole,
        ShowSenderNameRole,
        AvatarUrlRole,
        AvatarInitialRole,
        InteractiveRole,
        // A picture's or voice note's fields (see dmMediaFields).
        MediaRole,
        // A text message as the bubble lays it out: pieces of at most about
        // FieldLimits::kMessagePieceChars, only the beginning while the
        // message is cut (see dmTextPieces).
        TextPiecesRole,
        // A long text shown cut, with "Show more".
        TextCutRole,
        // The emoji on the message beyond the chips (ReactionsRole gives at
        // most FieldLimits::kReactionChipsShown): drawn as one count.
        ReactionsMoreRole,
    };
    Q_ENUM(Role)

    DmMessageListModel(const DmThread &thread, Clock &clock, QObject *parent = nullptr);

    struct Conversation
    {
        QString myUserId;
        QString contactName;
        QString contactAvatar;
        bool isGroup = false;
        QList<DMParticipant> participants;
        // The local conversation: no long press, reactions or marks.
        bool local = false;
    };
    void setConversation(const Conversation &conversation);
    [[nodiscard]] const Conversation &conversation() const { return _conversation; }

    // Lower-cased by the caller; empty shows every message.
    void setSearchQuery(const QString &query);
    [[nodiscard]] QString searchQuery() const { return _query; }

    [[nodiscard]] int count() const { return rowCount(); }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // "Show more": the whole of that row's text from now on.
    Q_INVOKABLE void showWholeText(int row);

    // The thread's row shown at `row`, or -1.
    [[nodiscard]] qsizetype threadRow(int row) const;
    // The view's row of a thread row, or -1 while the search hides it.
    [[nodiscard]] int viewRow(qsizetype threadRow) const;

Q_SIGNALS:
    void countChanged();

private:
    [[nodiscard]] bool _matches(const DMMessage &message) const;
    [[nodiscard]] bool _filtering() const { return !_query.isEmpty(); }
    void _rebuild();
    void _onAppended(qsizetype first, qsizetype last);
    void _onChanged(qsizetype threadRow);
    void _onRemoved(qsizetype threadRow);
    void _refreshRow(int row);
    [[nodiscard]] const DMParticipant *_participant(const QString &userId) const;
    // The row's kind, and the text a text row shows.
    [[nodiscard]] QString _kind(const DMMessage &message) const;
    [[nodiscard]] QString _text(const DMMessage &message, const QString &kind) const;
    // Keeps who asked for each clip in the thread; true when that changed.
    bool _noteClipRequests();
    void _onClipRequestsMoved();

    const DmThread &_thread;
    Clock &_clock;
    Conversation _conversation;
    QHash<QString, qsizetype> _participantRows;
    QString _query;
    // While searching: the thread rows shown, in order. Otherwise the rows
    // shown are the thread's first `_shown` (the view learns of a message
    // after the thread holds it).
    QList<qsizetype> _visible;
    qsizetype _shown = 0;
    QSet<QString> _wholeTexts;               // message ids opened with "Show more"
    QHash<QString, QString> _clipRequesters; // clip id -> who asked, in the thread
    QSet<QString> _clipRequestIds;           // the messages that ask
};

} // namespace tovana
