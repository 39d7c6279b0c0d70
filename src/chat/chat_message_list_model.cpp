/*
 * Turns the state's bubbles into rows and tells the view the smallest set of changes it can. A
 * general change runs sync(), which rebuilds all rows and compares them by bubble id; a change
 * named for one bubble goes through refreshBubble(), which falls back to sync() when the lists do
 * not line up. Both build rows with buildRow(), which reuses the parts cached per bubble in
 * _parts. They share the _syncing flag, so a change reported while rows are being built is queued
 * and not run inside the pass.
 */
#include "chat_message_list_model.h"

#include "agent_phase_event.h"
#include "chat_animation_manager.h"
#include "chat_home_state.h"
#include "chat_rendering_integration_service.h"
#include "chat_view_decisions.h"

#include "voice/sentence_reveal_controller.h"

#include <QFileInfo>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcChatList, "tovana.chat.list")

namespace tovana {

namespace {

QString contentName(ChatViewDecisions::AssistantContent content)
{
    switch (content) {
    case ChatViewDecisions::AssistantContent::Processing:
        return u"processing"_s;
    case ChatViewDecisions::AssistantContent::Rendered:
        return u"rendered"_s;
    case ChatViewDecisions::AssistantContent::Failed:
        return u"failed"_s;
    case ChatViewDecisions::AssistantContent::CutOff:
        return u"cutOff"_s;
    // None leaves the switch and shares the final return with any value outside the enum.
    case ChatViewDecisions::AssistantContent::None:
        break;
    }
    return u"none"_s;
}

} // namespace

ChatMessageListModel::ChatMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ChatMessageListModel::setState(ChatHomeState *state)
{
    if (_state == state)
        return;
    if (_state) {
        // Drops every connection from the old state to this model, the destroyed handler included,
        // so a state that was replaced can no longer change the rows.
        disconnect(_state, nullptr, this, nullptr);
        if (auto *reveal = _state->sentenceReveal())
            disconnect(reveal, nullptr, this, nullptr);
    }
    _state = state;
    // The cache is keyed by bubble id alone, and an id may mean another bubble in the new state.
    _parts.clear();
    if (_state) {
        connect(_state, &ChatHomeState::messagesChanged, this, &ChatMessageListModel::sync);
        connect(_state, &ChatHomeState::bubbleChanged, this, &ChatMessageListModel::refreshBubble);
        connect(_state, &ChatHomeState::progressiveRevealAdvanced, this,
                &ChatMessageListModel::onProgressiveRevealAdvanced);
        // Each sentence the narration-driven reveal shows changes its row.
        if (auto *reveal = _state->sentenceReveal())
            connect(reveal, &SentenceRevealController::changed, this, &ChatMessageListModel::sync);
        // When destroyed() arrives only the QObject base of the state is left, so the rows are
        // emptied directly without asking it for anything.
        connect(_state, &QObject::destroyed, this, [this] {
            beginResetModel();
            _rows.clear();
            endResetModel();
            Q_EMIT countChanged();
        });
    }
    beginResetModel();
    _rows = _state ? buildRows() : QList<Row>();
    endResetModel();
    Q_EMIT stateObjectChanged();
    Q_EMIT countChanged();
}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    return {{BubbleIdRole, "bubbleId"},
            {IsAssistantStyledRole, "isAssistantStyled"},
            {IsLastRole, "isLast"},
            {IsLatestAssistantRole, "isLatestAssistant"},
            {OpensAssistantRunRole, "opensAssistantRun"},
            {PersonTextRole, "personText"},
            {ImagePathRole, "imagePath"},
            {PictureReadableRole, "pictureReadable"},
            {ShowsTimeLabelRole, "showsTimeLabel"},
            {TimeLabelRole, "timeLabel"},
            {AssistantContentRole, "assistantContent"},
            {ShowsRetryRole, "showsRetry"},
            {IsDeletingRole, "isDeleting"},
            {RenderModeRole, "renderMode"},
            {RenderTextRole, "renderText"},
            {SentencesRole, "sentences"},
            {VisibleCountRole, "visibleCount"},
            {PhasesVisibleRole, "phasesVisible"},
            {AnimateEntryRole, "animateEntry"}};
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const Row &r = _rows.at(index.row());
    switch (role) {
    case BubbleIdRole:
        return r.bubbleId;
    case IsAssistantStyledRole:
        return r.isAssistantStyled;
    case IsLastRole:
        return r.isLast;
    case IsLatestAssistantRole:
        return r.isLatestAssistant;
    case OpensAssistantRunRole:
        return r.opensAssistantRun;
    case PersonTextRole:
        return r.personText;
    case ImagePathRole:
        return r.imagePath;
    case PictureReadableRole:
        return r.pictureReadable;
    case ShowsTimeLabelRole:
        return r.showsTimeLabel;
    case TimeLabelRole:
        return r.timeLabel;
    case AssistantContentRole:
        return r.assistantContent;
    case ShowsRetryRole:
        return r.showsRetry;
    case IsDeletingRole:
        return r.isDeleting;
    case RenderModeRole:
        return r.renderMode;
    case RenderTextRole:
        return r.renderText;
    case SentencesRole:
        return r.sentences;
    case VisibleCountRole:
        return r.visibleCount;
    case PhasesVisibleRole:
        return r.phasesVisible;
    case AnimateEntryRole:
        // Answered from _entered at the time of asking and not stored in the row, so marking a
        // bubble never makes its row count as changed.
        return !_entered.contains(r.bubbleId);
    default:
        return {};
    }
}

namespace {

// build() reads these fields of the widget and nothing else.
bool drawsTheSame(const ChatMessageRendererWidget &a, const ChatMessageRendererWidget &b)
{
    // Decides whether a cached drawing may be reused. If build() comes to read another field, it
    // must be compared here too, or a row keeps its old drawing when only that field changes.
    return a.message.messageText == b.message.messageText && a.message.responseText == b.message.responseText
           && a.message.status == b.message.status && a.isStreaming == b.isStreaming
           && a.showStreamingCursor == b.showStreamingCursor && a.progressiveRevealEnabled == b.progressiveRevealEnabled
           && a.isRevealActive == b.isRevealActive && a.visibleSentenceCount == b.visibleSentenceCount
           && a.revealedSentences == b.revealedSentences && a.progressiveRevealUsed == b.progressiveRevealUsed
           && a.progressiveVisibleCount == b.progressiveVisibleCount
           && a.progressiveSentences == b.progressiveSentences;
}

} // namespace

QList<ChatMessageListModel::Row> ChatMessageListModel::buildRows() const
{
    QList<Row> rows;
    if (!_state)
        return rows;
    const int count = int(_state->bubbles().size());
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(buildRow(i));
    // Parts of bubbles that left the list are dropped once they outnumber the rows.
    if (_parts.size() > 2 * count + 16) {
        // With 10 bubbles the clean-up starts at 37 cached entries (more than 2 * 10 + 16). The
        // slack keeps this scan from running on every change.
        QSet<quint64> present;
        for (const auto &r : std::as_const(rows))
            present.insert(r.bubbleId);
        // erase() returns the following entry, so the loop must not advance again after dropping
        // one.
        for (auto it = _parts.begin(); it != _parts.end();)
            it = present.contains(it.key()) ? std::next(it) : _parts.erase(it);
    }
    return rows;
}

// Works out everything one bubble shows. The index must be valid and _state set; the callers check
// both. Though const, it updates the mutable _parts cache.
ChatMessageListModel::Row ChatMessageListModel::buildRow(int i) const
{
    const auto &bubbles = _state->bubbles();
    const int count = int(bubbles.size());
    auto *rendering = _state->renderingService();
    const auto &bubble = bubbles.at(i);
    // Bubbles without a stable id share no parts.
    CachedParts scratch;
    // Looking up a new id inserts an empty entry. The reference is used to the end of the method,
    // and a later insertion into the hash could move the entry, which is one reason sync() and
    // refreshBubble() hold off nested passes.
    CachedParts &parts = bubble.bubbleId == 0 ? scratch : _parts[bubble.bubbleId];
    Row r;
    r.bubbleId = bubble.bubbleId;
    r.isAssistantStyled = ChatViewDecisions::isAssistantStyled(bubble);
    r.isLast = ChatViewDecisions::isLastBubble(i, count);
    r.isLatestAssistant = ChatViewDecisions::isLatestAssistant(bubbles, i);
    r.opensAssistantRun = ChatViewDecisions::opensAssistantRun(bubbles, i);
    r.personText = r.isAssistantStyled ? QString() : ChatViewDecisions::personText(bubble);
    r.imagePath = r.isAssistantStyled ? QString() : bubble.imagePath.value_or(QString());
    // The file is checked only when the path differs from the cached one, so streaming updates do
    // not touch the disk. The answer then stands for as long as the path stays the same.
    if (r.imagePath != parts.imagePath || (bubble.bubbleId == 0 && !r.imagePath.isEmpty())) {
        parts.imagePath = r.imagePath;
        parts.pictureReadable = !r.imagePath.isEmpty() && QFileInfo(r.imagePath).isReadable();
    }
    r.pictureReadable = parts.pictureReadable;
    r.showsTimeLabel = ChatViewDecisions::showsTimeLabel(bubble, count);
    if (r.showsTimeLabel) {
        // The null test covers the first use, before any label was made. The timestamp is
        // dereferenced unchecked, so showsTimeLabel() has to be false for a bubble without one.
        if (parts.timestamp != bubble.timestamp || parts.timeLabel.isNull()) {
            parts.timestamp = bubble.timestamp;
            parts.timeLabel = ChatViewDecisions::timeLabel(*bubble.timestamp);
        }
        r.timeLabel = parts.timeLabel;
    }
    const auto content = ChatViewDecisions::assistantContent(bubble);
    r.assistantContent = contentName(content);
    r.showsRetry = ChatViewDecisions::showsRetry(bubble);
    r.isDeleting = bubble.isDeleting;
    // For other content, or without a rendering service, the render fields keep their empty
    // defaults.
    if ((content == ChatViewDecisions::AssistantContent::Rendered
         || content == ChatViewDecisions::AssistantContent::CutOff)
        && rendering) {
        // Gathering the inputs keeps the reveal registrations going; drawing
        // is redone only when they changed.
        auto widget = rendering->buildMessageContent(bubble, i, false, _state->sentenceReveal(), true);
        // The drawn flag is needed because a first widget could equal the default-constructed
        // drawnFrom and would then never be built. build() has to come before the move, which
        // empties the widget.
        if (!parts.drawn || !drawsTheSame(widget, parts.drawnFrom)) {
            parts.drawing = widget.build();
            parts.drawnFrom = std::move(widget);
            parts.drawn = true;
        }
        const auto &drawn = parts.drawing;
        r.renderMode = ChatMessageRendering::modeName(drawn.mode);
        r.renderText = drawn.text;
        r.sentences = drawn.sentences;
        r.visibleCount = drawn.visibleCount;
    }
    // The phase ring stays off on this screen: a waiting answer already shows
    // its processing line with a spinner of its own, and two would turn.
    return r;
}

// Rebuilds one row in place. Other rows are not looked at, so it suits changes that leave what the
// neighbours show untouched; anything wider has to come through sync().
void ChatMessageListModel::refreshBubble(quint64 bubbleId)
{
    if (!_state)
        return;
    const auto &bubbles = _state->bubbles();
    // The changed bubble is nearly always the newest: look from the end.
    int at = -1;
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
        if (_rows.at(i).bubbleId == bubbleId) {
            at = i;
            break;
        }
    }
    // The row can be replaced only if model and state have the same length and hold this id at the
    // same position. During a running pass, sync() merely queues another one.
    if (_syncing || at < 0 || bubbles.size() != _rows.size() || bubbles.at(at).bubbleId != bubbleId) {
        // Not a change of one known row after all.
        sync();
        return;
    }
    // Building the row may report a change; with the flag set it ends up in _resyncPending and
    // does not alter _rows under this method.
    _syncing = true;
    Row fresh = buildRow(at);
    _syncing = false;
    if (!(fresh == _rows.at(at))) {
        _rows[at] = std::move(fresh);
        Q_EMIT dataChanged(index(at), index(at));
    }
    // Runs after _syncing is cleared, as sync() would otherwise only queue itself again.
    if (_resyncPending) {
        _resyncPending = false;
        sync();
    }
}

// Repeats whole passes until one finishes without a new change being reported. This ends only
// because a repeated pass over unchanged bubbles is expected to report nothing.
void ChatMessageListModel::sync()
{
    if (_syncing) {
        // Building the rows can register a reveal, which reports a change
        // from inside this pass: take it up once the pass is over.
        _resyncPending = true;
        return;
    }
    _syncing = true;
    do {
        // Cleared before the pass, so that a request made during it survives to the loop
        // condition.
        _resyncPending = false;
        syncOnce();
    } while (_resyncPending);
    _syncing = false;
}

// Brings _rows to the fresh list in a fixed order: remove what is gone, check the order, insert
// what is new, then update what differs. Each stage relies on the one before, and the view is told
// of every step as it happens.
void ChatMessageListModel::syncOnce()
{
    const QList<Row> fresh = buildRows();
    // Kept so that countChanged() fires at most once, and not when removals and insertions cancel
    // out.
    const int before = int(_rows.size());

    QSet<quint64> freshIds;
    bool identifiable = true;
    for (const auto &r : fresh) {
        // Id 0 or a repeated id cannot be matched between old and new rows, so the whole list is
        // reset.
        if (r.bubbleId == 0 || freshIds.contains(r.bubbleId))
            identifiable = false;
        freshIds.insert(r.bubbleId);
    }
    if (!identifiable) {
        beginResetModel();
        _rows = fresh;
        endResetModel();
        if (before != _rows.size())
            Q_EMIT countChanged();
        return;
    }

    // Going from the end, a removal does not shift the rows still to be visited.
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
        if (!freshIds.contains(_rows.at(i).bubbleId)) {
            beginRemoveRows({}, i, i);
            _rows.removeAt(i);
            endRemoveRows();
        }
    }

    // Rows never move; anything else than insertions around the kept rows
    // (a reordered list) is shown afresh.
    QSet<quint64> keptIds;
    for (const auto &r : std::as_const(_rows))
        keptIds.insert(r.bubbleId);
    QList<quint64> keptOrder;
    for (const auto &r : fresh) {
        if (keptIds.contains(r.bubbleId))
            keptOrder.append(r.bubbleId);
    }
    // Rows 1, 2, 3 against fresh 1, 3, 2 differ at the second place and lead to a reset. The size
    // test catches duplicates left from an earlier list: rows 5, 5 against a single fresh 5 give 1
    // and 2.
    bool sameOrder = keptOrder.size() == _rows.size();
    for (int i = 0; sameOrder && i < keptOrder.size(); ++i)
        sameOrder = keptOrder.at(i) == _rows.at(i).bubbleId;
    if (!sameOrder) {
        beginResetModel();
        _rows = fresh;
        endResetModel();
        if (before != _rows.size())
            Q_EMIT countChanged();
        return;
    }

    // With rows 2, 4 and fresh 1, 2, 3, 4, id 1 goes in at 0, 2 matches, 3 goes in at 2 and 4
    // matches. This works because the kept rows are already in fresh order; afterwards both lists
    // have the same ids at the same places.
    for (int i = 0; i < fresh.size(); ++i) {
        if (i >= _rows.size() || _rows.at(i).bubbleId != fresh.at(i).bubbleId) {
            beginInsertRows({}, i, i);
            _rows.insert(i, fresh.at(i));
            endInsertRows();
        }
    }

    // Rows just inserted equal their fresh copies and are skipped, leaving only kept rows whose
    // content changed.
    for (int i = 0; i < fresh.size(); ++i) {
        if (_rows.at(i) == fresh.at(i))
            continue;
        _rows[i] = fresh.at(i);
        Q_EMIT dataChanged(index(i), index(i));
    }
    if (before != _rows.size())
        Q_EMIT countChanged();
}

void ChatMessageListModel::markEntered(quint64 bubbleId)
{
    // No dataChanged is sent: a delegate already on screen is left alone, and one built later
    // reads false for animateEntry.
    _entered.insert(bubbleId);
}

void ChatMessageListModel::viewScrolled(double offset, double distanceToEnd)
{
    // Stored even without a state, since onProgressiveRevealAdvanced() decides from the last
    // reported distance.
    _distanceToEnd = distanceToEnd;
    // The screen hears about scrolling through its animation manager, which
    // holds the list's scroll listener while the screen is up.
    if (_state && _state->animationManager())
        _state->animationManager()->notifyScrolled(offset, distanceToEnd);
}

void ChatMessageListModel::onProgressiveRevealAdvanced(quint64 bubbleId)
{
    // The distance is 0 until the view first reports a scroll, which counts as being at the end.
    // The model only asks for the scroll; the view carries it out over 220 ms.
    if (_state
        && ChatViewDecisions::followsProgressiveReveal(_state->indexOfBubble(bubbleId), int(_state->bubbles().size()),
                                                       _distanceToEnd))
        Q_EMIT scrollToEndRequested(220);
}

} // namespace tovana
