/*
 * Keeps the chat bubbles in one list and agent phases in a hash keyed by bubble id. Calls that add
 * bubbles pass through assignIds() before anyone is told, so listeners find ids already in place.
 * List changes end in changed(), in-place changes in bubbleChanged(), and streamed text in no
 * signal. forView() joins both stores into the maps the page reads.
 */
#include "chat_conversation.h"
#include "chat_home_logging.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

ChatConversation::ChatConversation(QObject *parent)
    : QObject(parent)
{
}

// Id 0 marks a bubble without an id yet, so it is answered with -1 instead of matching one.
int ChatConversation::indexOf(quint64 bubbleId) const
{
    if (bubbleId == 0)
        return -1;
    // The bubble asked about is nearly always among the newest (a streaming
    // answer asks once per token): look from the end.
    for (int i = int(_bubbles.size()) - 1; i >= 0; --i) {
        if (_bubbles.at(i).bubbleId == bubbleId)
            return i;
    }
    return -1;
}

// Bubbles that already carry an id keep it, so a list rebuilt from old and new bubbles stays
// linked to its phases.
void ChatConversation::assignIds()
{
    for (auto &bubble : _bubbles) {
        if (bubble.bubbleId == 0)
            bubble.bubbleId = _nextBubbleId++;
    }
}

void ChatConversation::announce()
{
    if (_announcing)
        Q_EMIT changed();
}

void ChatConversation::replace(QList<ChatDisplayMessagesResponse> bubbles)
{
    _bubbles = std::move(bubbles);
    assignIds();
    announce();
}

quint64 ChatConversation::append(ChatDisplayMessagesResponse bubble)
{
    _bubbles.append(std::move(bubble));
    assignIds();
    // Read before announcing, since a slot on changed() may alter the list and last() would then
    // be another bubble.
    const auto id = _bubbles.last().bubbleId;
    announce();
    return id;
}

// An index outside the list is clamped: with four bubbles, -3 inserts at 0 and 9 inserts at 4.
void ChatConversation::insert(int index, ChatDisplayMessagesResponse bubble)
{
    _bubbles.insert(std::clamp<qsizetype>(index, 0, _bubbles.size()), std::move(bubble));
    assignIds();
    announce();
}

void ChatConversation::removeAt(int index)
{
    if (index < 0 || index >= _bubbles.size())
        return;
    _bubbles.removeAt(index);
    announce();
}

// The callback gets the stored bubble itself, so it must not add or remove bubbles while holding
// that reference.
void ChatConversation::update(int index, const std::function<void(ChatDisplayMessagesResponse &)> &change)
{
    if (index < 0 || index >= _bubbles.size())
        return;
    change(_bubbles[index]);
    announce();
}

void ChatConversation::updateInPlace(quint64 bubbleId, const std::function<void(ChatDisplayMessagesResponse &)> &change)
{
    const int index = indexOf(bubbleId);
    if (index < 0)
        return;
    change(_bubbles[index]);
    if (_announcing)
        Q_EMIT bubbleChanged(bubbleId);
}

void ChatConversation::setStreamedText(quint64 bubbleId, const QString &text)
{
    const int index = indexOf(bubbleId);
    if (index >= 0)
        _bubbles[index].responseText = text;
}

void ChatConversation::storePhase(quint64 bubbleId, QJsonObject phase)
{
    const auto name = phase.value(u"phase"_s);
    if (!name.isUndefined() && !name.isString()) {
        qCWarning(lcChatHome) << "Skipping a phase event whose phase is not a text";
        return;
    }
    // The phase row shows a title; an event without one still gets a row.
    if (!phase.value(u"title"_s).isString())
        phase.insert(u"title"_s, name.isString() ? name.toString() : QString());
    // Phases are stored by id without looking for the bubble.
    auto &list = _phases[bubbleId];
    if (name.isString()) {
        // A repeated phase moves to the end: A, B, then A again leaves B, A. Reports without a
        // phase name skip this and simply add up.
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const QJsonObject &o) { return o.value(u"phase"_s) == name; }),
            list.end());
    }
    list.append(phase);
    if (_announcing)
        Q_EMIT bubbleChanged(bubbleId);
}

QVariantList ChatConversation::forView() const
{
    QVariantList list;
    for (const auto &bubble : _bubbles) {
        auto map = bubble.toJson().toVariantMap();
        map.insert(u"bubbleId"_s, bubble.bubbleId);
        map.insert(u"isAssistant"_s, bubble.isAssistant());
        QVariantList agentPhases;
        for (const auto &phase : _phases.value(bubble.bubbleId))
            agentPhases.append(phase.toVariantMap());
        map.insert(u"agentPhases"_s, agentPhases);
        list.append(map);
    }
    return list;
}

} // namespace tovana
