/*
 * Presents a DmThread as rows for the message view, optionally narrowed to those matching a
 * search. The thread owns the messages; this model keeps only row bookkeeping and works out each
 * role when data is asked for. It therefore tells two row numbers apart, the thread's and the
 * view's, and threadRow and viewRow convert between them. The thread's signals drive the updates:
 * small changes are passed on row by row, while a reset, a new query or a shift under a search
 * rebuilds everything. The clip requests found in the thread are kept too, because they decide
 * whether a clip answer is drawn as a card.
 */
#include "dm_message_list_model.h"

#include "dm_inbox_rules.h"
#include "dm_media_rules.h"
#include "dm_message_cards.h"
#include "dm_thread.h"
#include "dm_thread_rules.h"

#include "foundation/field_limits.h"
#include "foundation/profile_image_service.h"
#include "messages/structured_message.h"
#include "platform/clock.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
QString initialOf(const QString &name)
{
    // A name that is empty or only spaces gives "?", so the avatar always has something to show.
    const auto trimmed = name.trimmed();
    return trimmed.isEmpty() ? u"?"_s : trimmed.left(1).toUpper();
}
QString fetchableOrEmpty(const QString &address)
{
    return DmMediaRules::isMediaAddress(QUrl(address, QUrl::StrictMode)) ? address : QString();
}
} // namespace

// Splits a long text into pieces that, joined in order, give back the shown text exactly. Unless
// the whole text is wanted, one above kMessageShownChars comes back as a single cut piece with an
// ellipsis.
QStringList dmTextPieces(const QString &text, bool whole)
{
    const auto safeEnd = [&text](qsizetype end) {
        // Never between the two halves of one character.
        return end < text.size() && end > 0 && text.at(end).isLowSurrogate() ? end - 1 : end;
    };
    if (!whole && text.size() > FieldLimits::kMessageShownChars)
        return {text.left(safeEnd(FieldLimits::kMessageShownChars)) + u'…'};
    // Even the whole text stops at kMessageChars. When something was left off, the ellipsis goes
    // on the last piece.
    const auto shown = safeEnd(std::min(text.size(), FieldLimits::kMessageChars));
    QStringList pieces;
    qsizetype start = 0;
    while (start < shown) {
        auto end = std::min(shown, start + FieldLimits::kMessagePieceChars);
        if (end < shown) {
            // A break where the text breaks anyway, in the piece's last fifth.
            for (auto at = end; at > end - FieldLimits::kMessagePieceChars / 5; --at) {
                if (text.at(at - 1).isSpace()) {
                    end = at;
                    break;
                }
            }
            end = safeEnd(end);
        }
        pieces.append(text.mid(start, end - start));
        start = end;
    }
    if (shown < text.size())
        pieces.last().append(u'…');
    return pieces;
}

QVariantMap dmMediaFields(const QString &kind, const QString &content)
{
    // Missing sizes are given to the view as 0, but the box height is worked out from the optional
    // values, so imageBubbleHeight can tell a missing size from a real one.
    if (kind == u"image"_s) {
        const auto image = StructuredMessage::image(content).value_or(StructuredMessage::Image{});
        // The sender wrote the address: a picture only from the backend's hosts.
        return {{u"imageUrl"_s, ProfileImageService::peerPicture(image.imageUrl)},
                {u"width"_s, image.width.value_or(0)},
                {u"height"_s, image.height.value_or(0)},
                {u"boxHeight"_s, DmMediaRules::imageBubbleHeight(image.width, image.height)}};
    }
    if (kind == u"audio"_s) {
        const auto audio = StructuredMessage::audio(content).value_or(StructuredMessage::Audio{});
        QVariantList waveform;
        for (double value : audio.waveform)
            waveform.append(value);
        // An address that DmMediaRules does not accept becomes empty, while the length, transcript
        // and waveform are still passed on.
        return {{u"audioUrl"_s, fetchableOrEmpty(audio.audioUrl)},
                {u"durationSeconds"_s, audio.durationSeconds},
                {u"transcript"_s, audio.transcript},
                {u"waveform"_s, waveform}};
    }
    return {};
}

// The thread is read on each data call and not copied, so it has to outlive this model.
DmMessageListModel::DmMessageListModel(const DmThread &thread, Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , _thread(thread)
    , _clock(clock)
{
    connect(&thread, &DmThread::wasReset, this, &DmMessageListModel::_rebuild);
    connect(&thread, &DmThread::appended, this, &DmMessageListModel::_onAppended);
    connect(&thread, &DmThread::changed, this, &DmMessageListModel::_onChanged);
    connect(&thread, &DmThread::removed, this, &DmMessageListModel::_onRemoved);
}

// Names, avatars, sides and card checks all depend on the conversation, so the rows already shown
// are announced as changed. Their number and order stay the same, which is why no reset is needed.
void DmMessageListModel::setConversation(const Conversation &conversation)
{
    _conversation = conversation;
    _participantRows.clear();
    for (qsizetype i = 0; i < _conversation.participants.size(); ++i)
        _participantRows.insert(_conversation.participants.at(i).userId, i);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void DmMessageListModel::setSearchQuery(const QString &query)
{
    if (query == _query)
        return;
    _query = query;
    _rebuild();
}

int DmMessageListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // _shown is the count the view has been told about, not the thread's present size. The thread
    // has already changed when its signals arrive, and Qt needs the old count until the insert or
    // removal has been announced.
    return int(_filtering() ? _visible.size() : _shown);
}

// Gives -1 for a row outside the view, which data relies on when it asks for the row after the
// last one.
qsizetype DmMessageListModel::threadRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return _filtering() ? _visible.at(row) : row;
}

int DmMessageListModel::viewRow(qsizetype threadRow) const
{
    if (!_filtering())
        return threadRow < _shown ? int(threadRow) : -1;
    // The search works because _visible is kept in ascending order. With _visible holding 2, 5 and
    // 9, thread row 5 is view row 1, and thread row 6 gives -1 as it is hidden.
    const auto it = std::lower_bound(_visible.cbegin(), _visible.cend(), threadRow);
    return it != _visible.cend() && *it == threadRow ? int(it - _visible.cbegin()) : -1;
}

bool DmMessageListModel::_matches(const DMMessage &message) const
{
    return message.content.contains(_query, Qt::CaseInsensitive);
}

// The pointer leads into _conversation and holds only until the next setConversation. An unknown
// id gives null.
const DMParticipant *DmMessageListModel::_participant(const QString &userId) const
{
    const auto row = _participantRows.value(userId, -1);
    return row < 0 ? nullptr : &_conversation.participants.at(row);
}

QVariant DmMessageListModel::data(const QModelIndex &index, int role) const
{
    const auto row = threadRow(index.row());
    if (row < 0)
        return {};
    const auto &message = _thread.at(row);
    // Neighbours are taken from the view and not from the thread, so under a search the
    // timestamps, names and avatars group the rows that are really next to each other on screen.
    const auto previous = index.row() > 0 ? threadRow(index.row() - 1) : -1;
    const auto next = threadRow(index.row() + 1);
    const bool isMe = message.isFromMe(_conversation.myUserId);
    const auto kind = _kind(message);

    switch (role) {
    case MessageIdRole:
        return message.messageId;
    case KindRole:
        return kind;
    case TextRole:
        return _text(message, kind);
    case LinkedTextRole:
        return kind == u"text"_s ? DmThreadRules::linkedText(_text(message, kind)) : QString();
    case IsMeRole:
        return isMe;
    // Shown on the first row and wherever a new hour begins since the row above.
    case ShowTimestampRole:
        return previous < 0 || DmThreadRules::startsNewHour(_thread.at(previous).createdAt, message.createdAt);
    // The avatar sits on the last row of a sender's run. Three messages by one person within the
    // same hour show it on the third only; a new hour ends the run as a new sender does.
    case ShowAvatarRole:
        return next < 0 || _thread.at(next).senderId != message.senderId
               || DmThreadRules::startsNewHour(message.createdAt, _thread.at(next).createdAt);
    case TimeTextRole:
        return DmThreadRules::timestampText(message.createdAt, _clock.now().toLocalTime().date());
    case EditedRole:
        return !_conversation.local && message.editedAt.has_value();
    case SendingRole:
        return !_conversation.local && isMe && message.status == DMMessageStatus::sending;
    // Both roles come from one pass so that they agree. With room for 6 chips and 9 usable
    // reactions, the first gives 6 and the second 3; an overlong emoji counts in neither.
    case ReactionsRole:
    case ReactionsMoreRole: {
        QVariantList chips;
        int more = 0;
        if (!_conversation.local && message.reactions) {
            for (const auto &reaction : *message.reactions) {
                // No emoji is that long: a chip of someone's essay is not drawn.
                if (reaction.emoji.size() > FieldLimits::kReactionChars)
                    continue;
                if (chips.size() >= FieldLimits::kReactionChipsShown) {
                    ++more;
                    continue;
                }
                chips.append(QVariantMap{{u"emoji"_s, reaction.emoji},
                                         {u"count"_s, reaction.userIds.size()},
                                         {u"mine"_s, reaction.userIds.contains(_conversation.myUserId)}});
            }
        }
        return role == ReactionsRole ? QVariant(chips) : QVariant(more);
    }
    // A card that does not stand already has the kind "text" here, so its claimed fields never
    // reach the view.
    case CardRole:
        if (kind == u"text"_s || kind == u"image"_s || kind == u"audio"_s)
            return QVariantMap();
        return dmCardFields(message, _conversation.participants, _conversation.myUserId);
    case SenderNameRole: {
        if (isMe)
            return QString();
        if (!_conversation.isGroup)
            return _conversation.contactName;
        const auto *person = _participant(message.senderId);
        return person && person->displayName && !person->displayName->isEmpty() ? *person->displayName : u"User"_s;
    }
    // The name heads a run as the avatar closes it, and only in a group, for other people's
    // messages.
    case ShowSenderNameRole:
        return _conversation.isGroup && !isMe
               && (previous < 0 || _thread.at(previous).senderId != message.senderId
                   || DmThreadRules::startsNewHour(_thread.at(previous).createdAt, message.createdAt));
    case AvatarUrlRole: {
        if (isMe)
            return QString();
        if (!_conversation.isGroup)
            return _conversation.contactAvatar;
        const auto *person = _participant(message.senderId);
        return person && person->avatarUrl ? *person->avatarUrl : QString();
    }
    case AvatarInitialRole:
        // Goes through the sender name role, so the letter matches the name. For my own messages
        // that name is empty and the result is "?".
        return initialOf(data(index, SenderNameRole).toString());
    case MediaRole:
        return dmMediaFields(kind, message.content);
    case InteractiveRole:
        return !_conversation.local && kind == u"text"_s;
    case TextPiecesRole:
        return kind == u"text"_s ? dmTextPieces(_text(message, kind), _wholeTexts.contains(message.messageId))
                                 : QStringList();
    // Tests the same limit and the same set as the pieces role, so it is true exactly when
    // dmTextPieces has cut the text to the short form.
    case TextCutRole:
        return kind == u"text"_s && _text(message, kind).size() > FieldLimits::kMessageShownChars
               && !_wholeTexts.contains(message.messageId);
    default:
        return {};
    }
}

QHash<int, QByteArray> DmMessageListModel::roleNames() const
{
    return {{MessageIdRole, "messageId"},
            {KindRole, "kind"},
            {TextRole, "text"},
            {LinkedTextRole, "linkedText"},
            {IsMeRole, "isMe"},
            {ShowTimestampRole, "showTimestamp"},
            {ShowAvatarRole, "showAvatar"},
            {TimeTextRole, "timeText"},
            {EditedRole, "edited"},
            {SendingRole, "sending"},
            {ReactionsRole, "reactions"},
            {CardRole, "card"},
            {SenderNameRole, "senderName"},
            {ShowSenderNameRole, "showSenderName"},
            {AvatarUrlRole, "avatarUrl"},
            {AvatarInitialRole, "avatarInitial"},
            {InteractiveRole, "interactive"},
            {MediaRole, "media"},
            {TextPiecesRole, "textPieces"},
            {TextCutRole, "textCut"},
            {ReactionsMoreRole, "reactionsMore"}};
}

// The roles in data work from this kind and not from the content's own marker. A call or clip
// answer that does not stand is turned into text here, once, so the roles cannot disagree about
// it.
QString DmMessageListModel::_kind(const DMMessage &message) const
{
    const auto kind = DmThreadRules::rowKind(message.content);
    if ((kind == u"call"_s || kind == u"clipStatus"_s)
        && !dmCardStands(message, _conversation.isGroup, _clipRequesters))
        return u"text"_s;
    return kind;
}

QString DmMessageListModel::_text(const DMMessage &message, const QString &kind) const
{
    if (kind != u"text"_s)
        return {};
    // A card that does not stand reads as the sender's one line about it.
    return DmThreadRules::isPlainText(message.content) ? message.content : DmInboxRules::previewText(message.content);
}

// Reads the whole thread again and returns true only when the map of clip to asker has changed,
// which lets callers skip a needless redraw.
bool DmMessageListModel::_noteClipRequests()
{
    QHash<QString, QString> requesters;
    _clipRequestIds.clear();
    for (const auto &message : _thread.messages()) {
        if (!message.content.startsWith(StructuredMessage::kClipRequest))
            continue;
        // The id is noted even when the request does not parse, so that a later edit that makes it
        // valid, or removes its marker, is still noticed.
        _clipRequestIds.insert(message.messageId);
        const auto request = StructuredMessage::clipRequest(message.content);
        // The first request for a clip counts. If A asks about c1 and B later does too, A remains
        // the asker, so B's answer stands and A's does not.
        if (request && !request->clipId.isEmpty() && !requesters.contains(request->clipId))
            requesters.insert(request->clipId, message.senderId);
    }
    if (requesters == _clipRequesters)
        return false;
    _clipRequesters = std::move(requesters);
    return true;
}

void DmMessageListModel::_rebuild()
{
    beginResetModel();
    // The result can be ignored because the reset makes the view read its rows again anyway.
    _noteClipRequests();
    _visible.clear();
    _shown = _thread.size();
    if (_filtering()) {
        const auto &messages = _thread.messages();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            if (_matches(messages.at(i)))
                _visible.append(i);
        }
    }
    endResetModel();
    Q_EMIT countChanged();
}

void DmMessageListModel::showWholeText(int row)
{
    const auto at = threadRow(row);
    if (at < 0)
        return;
    // Remembered by message id and not by row, so the text stays open when rows move or the search
    // changes.
    _wholeTexts.insert(_thread.at(at).messageId);
    Q_EMIT dataChanged(index(row), index(row), {TextPiecesRole, TextCutRole});
}

void DmMessageListModel::_refreshRow(int row)
{
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row), index(row));
}

void DmMessageListModel::_onAppended(qsizetype first, qsizetype last)
{
    // The matches are gathered first, since beginInsertRows needs the exact number of new rows
    // before anything changes.
    QList<qsizetype> matching;
    if (_filtering()) {
        for (auto at = first; at <= last; ++at) {
            if (_matches(_thread.at(at)))
                matching.append(at);
        }
        if (matching.isEmpty())
            return;
    }
    const int row = rowCount();
    const int added = int(_filtering() ? matching.size() : last - first + 1);
    // With 10 rows shown and thread rows 10 to 12 added, this announces rows 10 to 12 and _shown
    // becomes 13. The bookkeeping changes only between the begin and end calls, as Qt requires.
    beginInsertRows({}, row, row + added - 1);
    if (_filtering())
        _visible.append(matching);
    else
        _shown = last + 1;
    endInsertRows();
    // The row above may no longer end its sender's run.
    _refreshRow(row - 1);
    Q_EMIT countChanged();
    // One scan covers the whole thread, so the loop stops at the first request it finds.
    for (auto at = first; at <= last; ++at) {
        if (_thread.at(at).content.startsWith(StructuredMessage::kClipRequest)) {
            _onClipRequestsMoved();
            break;
        }
    }
}

void DmMessageListModel::_onClipRequestsMoved()
{
    // An answer already shown may now answer a request, or no longer.
    if (_noteClipRequests() && rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void DmMessageListModel::_onChanged(qsizetype threadRow)
{
    // An edit can make a message match the search or stop matching it.
    if (_filtering() && (viewRow(threadRow) >= 0) != _matches(_thread.at(threadRow))) {
        _rebuild();
        return;
    }
    // A row hidden by the search gives -1, which _refreshRow ignores.
    _refreshRow(viewRow(threadRow));
    const auto &message = _thread.at(threadRow);
    // The remembered ids catch a request whose edit took its marker away; its content alone would
    // no longer show that it had been one.
    if (message.content.startsWith(StructuredMessage::kClipRequest) || _clipRequestIds.contains(message.messageId))
        _onClipRequestsMoved();
}

void DmMessageListModel::_onRemoved(qsizetype threadRow)
{
    if (_filtering()) {
        // Rows after it moved up by one in the thread.
        _rebuild();
        return;
    }
    const int row = int(threadRow);
    // The thread has already dropped the message, but the view's count has not moved yet, so the
    // row announced is the old one.
    beginRemoveRows({}, row, row);
    _shown = _thread.size();
    endRemoveRows();
    // The rows on either side of the gap are neighbours now, so their timestamps, names and
    // avatars may change. At either end of the list one of the two does not exist and is skipped.
    _refreshRow(row - 1);
    _refreshRow(row);
    Q_EMIT countChanged();
    // The removed message can no longer be read to see whether it was a request, so the thread is
    // scanned again whenever any request was known.
    if (!_clipRequestIds.isEmpty())
        _onClipRequestsMoved();
}

} // namespace tovana
