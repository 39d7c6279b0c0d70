#include "dm_composer.h"

#include "dm_drafts.h"
#include "dm_thread_rules.h"

#include "foundation/app_services.h"
#include "foundation/field_limits.h"
#include "foundation/toast_hub.h"
#include "messages/chime_messaging_service.h"
#include "platform/clock.h"

#include <QTextBoundaryFinder>

static_assert(tovana::FieldLimits::kMessageChars == 10'000, "DmComposer::kCutText names the limit");

namespace tovana {

DmComposer::DmComposer(DmConversationContext &context, QObject *parent)
    : QObject(parent)
    , _ctx(context)
    , _typingThrottle(context.services.clock().createTimer(this))
{
    _typingThrottle->setSingleShot(true);
}

QString DmComposer::cutToLimit(const QString &text)
{
    if (text.size() <= FieldLimits::kMessageChars)
        return text;
    // On a boundary between whole characters: never half of a pair of
    // surrogates, an emoji without its modifier or a letter without its accent.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    boundaries.setPosition(FieldLimits::kMessageChars);
    auto end = boundaries.isAtBoundary() ? qsizetype(FieldLimits::kMessageChars) : boundaries.toPreviousBoundary();
    if (end < 0)
        end = 0;
    return text.left(end);
}

void DmComposer::setText(const QString &text)
{
    // A paste past the bound is cut, and the person is told; the field is
    // told even when the cut text is what it already held, so it drops the
    // overflow it shows.
    if (text.size() > FieldLimits::kMessageChars) {
        const auto cut = cutToLimit(text);
        _ctx.services.toastHub().showSnackBar(kCutText, ToastHub::Type::Warning);
        if (cut == _text)
            Q_EMIT textChanged();
        else
            _replaceText(cut);
        return;
    }
    if (text == _text)
        return;
    _replaceText(text);
}

void DmComposer::noteCursorMoved()
{
    _signalTyping();
}

QString DmComposer::actionKind() const
{
    return DmThreadRules::actionKind(editing(), _text);
}

void DmComposer::enterEdit(const DMMessage &message)
{
    _editingMessageId = message.messageId;
    _contentBeforeEdit = message.content;
    _editedAtBeforeEdit = message.editedAt;
    _editedAtBeforeEditText = message.editedAtIso();
    Q_EMIT editingChanged();
    _replaceText(message.content);
    Q_EMIT focusRequested();
}

void DmComposer::cancelEdit()
{
    if (_editingMessageId) {
        _editingMessageId.reset();
        _contentBeforeEdit.clear();
        _editedAtBeforeEdit.reset();
        _editedAtBeforeEditText.reset();
        Q_EMIT editingChanged();
    }
    _replaceText(_draftKey.isEmpty() ? QString() : DmDrafts::of(_ctx.services).text(_draftKey));
}

void DmComposer::restoreDraft(const QString &userId, const QString &channelId)
{
    if (!_draftKey.isEmpty() || userId.isEmpty() || channelId.isEmpty())
        return;
    _draftKey = DmDrafts::key(userId, channelId);
    if (editing() || !_text.isEmpty()) {
        _keepDraft();
        return;
    }
    // Coming back to words is not typing: the other side is not told.
    const auto draft = DmDrafts::of(_ctx.services).text(_draftKey);
    if (draft.isEmpty())
        return;
    _text = draft;
    Q_EMIT textChanged();
}

void DmComposer::_replaceText(const QString &text)
{
    const bool changed = text != _text;
    _text = text;
    if (changed) {
        _keepDraft();
        Q_EMIT textChanged();
    }
    _signalTyping();
}

void DmComposer::_keepDraft()
{
    if (!_draftKey.isEmpty() && !editing())
        DmDrafts::of(_ctx.services).keep(_draftKey, _text);
}

void DmComposer::_signalTyping()
{
    if (!_ctx.live() || _text.isEmpty() || _typingThrottle->isActive() || !_ctx.socket)
        return;
    // Only a notice that went out holds back the next one.
    if (_ctx.socket->sendTypingIndicator(_ctx.channelId))
        _typingThrottle->start(kTypingThrottleMs);
}

} // namespace tovana
