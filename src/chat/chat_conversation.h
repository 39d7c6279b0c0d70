#pragma once

#include "chat_display_messages_response.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QVariantList>

#include <functional>

namespace tovana {

// The chat screen's bubbles, oldest first, with each answer's agent phases.
// Every bubble gets a stable id when it arrives. The parts of the screen
// change the bubbles only through here, so each change is announced the way
// the list model needs it: changed() when bubbles came, went or moved,
// bubbleChanged(id) when one bubble changed in place.
class ChatConversation : public QObject
{
    Q_OBJECT
public:
    explicit ChatConversation(QObject *parent = nullptr);

    [[nodiscard]] const QList<ChatDisplayMessagesResponse> &bubbles() const { return _bubbles; }
    [[nodiscard]] int size() const { return int(_bubbles.size()); }
    [[nodiscard]] bool isEmpty() const { return _bubbles.isEmpty(); }
    [[nodiscard]] const ChatDisplayMessagesResponse &at(int index) const { return _bubbles.at(index); }
    [[nodiscard]] const ChatDisplayMessagesResponse &last() const { return _bubbles.last(); }
    // -1 when no bubble has this id.
    [[nodiscard]] int indexOf(quint64 bubbleId) const;
    [[nodiscard]] QList<QJsonObject> phases(quint64 bubbleId) const { return _phases.value(bubbleId); }
    // The bubbles as the page's list reads them: each bubble's record with
    // its id, its side and its phases.
    [[nodiscard]] QVariantList forView() const;

    void replace(QList<ChatDisplayMessagesResponse> bubbles);
    // Returns the new bubble's id.
    quint64 append(ChatDisplayMessagesResponse bubble);
    void insert(int index, ChatDisplayMessagesResponse bubble);
    void removeAt(int index);
    // A change of one bubble that the list reads as a change of the list
    // (status, saved, reported, deleting).
    void update(int index, const std::function<void(ChatDisplayMessagesResponse &)> &change);
    // A change of one bubble in place (thinking text, completion, failure):
    // only its row is rebuilt.
    void updateInPlace(quint64 bubbleId, const std::function<void(ChatDisplayMessagesResponse &)> &change);
    // The streamed answer so far. Not announced: the reveal redraws the row
    // as the text's sentences grow.
    void setStreamedText(quint64 bubbleId, const QString &text);
    // A phase report for an answer: replaces an earlier report of the same
    // phase. Reports whose phase is not a text are skipped.
    void storePhase(quint64 bubbleId, QJsonObject phase);
    void forgetPhases(quint64 bubbleId) { _phases.remove(bubbleId); }
    // Something every row is drawn from changed (the narration switch).
    void announce();
    // The screen closed: changes are still kept, but no longer announced.
    void stopAnnouncing() { _announcing = false; }

Q_SIGNALS:
    void changed();
    void bubbleChanged(quint64 bubbleId);

private:
    void assignIds();

    QList<ChatDisplayMessagesResponse> _bubbles;
    QHash<quint64, QList<QJsonObject>> _phases;
    bool _announcing = true;
    // Process-wide, so the shared reveal register never mixes two screens' bubbles.
    static inline quint64 _nextBubbleId = 1;
};

} // namespace tovana
