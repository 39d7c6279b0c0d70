#pragma once

#include "dm_conversation_context.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace tovana {

class ClockTimer;

// The input: its text, edit mode (the message being rewritten with its text
// and edited time from before) and the typing signal. In a live
// conversation every change of the input with at least one character
// signals at once, then at most once every 3 s (a one-shot timer on the
// Clock), whether the person typed, moved the cursor or edit mode put text in.
// What the person typed outside edit mode is kept as the conversation's draft
// (DmDrafts) once the person is known; edit mode sets it aside and leaving
// edit mode brings it back.
class DmComposer : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kTypingThrottleMs = 3000;
    static inline const QString kCutText = QStringLiteral(
        "Your message was cut to 10,000 characters, the most one message holds");

    DmComposer(DmConversationContext &context, QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return _text; }
    // What the person typed; past FieldLimits::kMessageChars it is cut and
    // the person is told (kCutText).
    void setText(const QString &text);
    // The text cut to FieldLimits::kMessageChars on whole characters.
    [[nodiscard]] static QString cutToLimit(const QString &text);
    void noteCursorMoved();

    [[nodiscard]] bool editing() const { return _editingMessageId.has_value(); }
    [[nodiscard]] QString editingMessageId() const { return _editingMessageId.value_or(QString()); }
    [[nodiscard]] QString contentBeforeEdit() const { return _contentBeforeEdit; }
    [[nodiscard]] std::optional<QDateTime> editedAtBeforeEdit() const { return _editedAtBeforeEdit; }
    // The edited time as received, what the save names as expected.
    [[nodiscard]] std::optional<QString> editedAtBeforeEditText() const { return _editedAtBeforeEditText; }
    // "microphone", "send", "close" or "check".
    [[nodiscard]] QString actionKind() const;

    void enterEdit(const DMMessage &message);
    // Leaves edit mode; the input holds the draft from before it again.
    void cancelEdit();
    // The person and the conversation became known: the input takes the
    // draft kept for them unless something was typed meanwhile.
    void restoreDraft(const QString &userId, const QString &channelId);

Q_SIGNALS:
    void textChanged();
    void editingChanged();
    // The input should take the focus (edit mode began).
    void focusRequested();

private:
    void _replaceText(const QString &text);
    void _signalTyping();
    void _keepDraft();

    DmConversationContext &_ctx;
    QString _text;
    std::optional<QString> _editingMessageId;
    QString _contentBeforeEdit;
    std::optional<QDateTime> _editedAtBeforeEdit;
    std::optional<QString> _editedAtBeforeEditText;
    ClockTimer *_typingThrottle = nullptr;
    QString _draftKey;

    friend class DmMessageSender;
};

} // namespace tovana
