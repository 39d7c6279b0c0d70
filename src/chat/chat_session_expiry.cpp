#include "chat_session_expiry.h"

#include "answer_stream_controller.h"
#include "chat_composer.h"
#include "chat_home_detach.h"
#include "chat_home_logging.h"
#include "chat_service.h"
#include "chat_session_context.h"

#include "foundation/api_base_service.h"
#include "foundation/app_services.h"
#include "foundation/auth_api.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// A message that could not be sent for want of a token, kept per person
// until their chat screen opens again.
const QString kDraftKeyPrefix = u"chat_draft_"_s;
} // namespace

ChatSessionExpiry::ChatSessionExpiry(AppServices &services, ChatSessionContext &context, ChatComposer &composer,
                                     AnswerStreamController &answers, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _context(context)
    , _composer(composer)
    , _answers(answers)
{
}

void ChatSessionExpiry::expire(QString message, quint64 bubbleId)
{
    if (!_context.mounted() || _expired)
        return;
    _expired = true;
    qCWarning(lcChatHome) << "The session has expired; the message waits as a draft";
    if (message.isEmpty())
        message = _composer.inputText(); // a send that stopped before its bubble (no session could be made)
    _answers.markExpired(bubbleId);
    auto &prefs = _services.preferences();
    // The draft takes the place of the resend after sign-in: nothing goes
    // out twice, and the person sees what they wrote before it does.
    prefs.clearLastApiRequest();
    if (!_context.userId().isEmpty() && !message.isEmpty())
        prefs.setString(kDraftKeyPrefix + _context.userId(), message);
    if (_composer.inputText().isEmpty())
        _composer.setInputText(message);
    _services.toastHub().showToast(ChatService::kSessionExpiredMessage, ToastHub::Type::Error);
    startDetached(endSession());
}

void ChatSessionExpiry::keepDraft()
{
    // A send that expired keeps its own message already.
    if (!_context.mounted() || _expired || _context.userId().isEmpty())
        return;
    const auto text = _composer.inputText();
    if (text.trimmed().isEmpty())
        return;
    _services.preferences().setString(kDraftKeyPrefix + _context.userId(), text);
}

QCoro::Task<> ChatSessionExpiry::endSession()
{
    QPointer<ChatSessionExpiry> self(this);
    // The identity service refused to renew the session: it is over. Signed
    // out first, so the sign-in screen offers sign-in instead of taking the
    // dead session for a live one.
    AuthApi auth;
    co_await auth.logout();
    ApiBaseService redirect; // lives in this frame: the screen may close meanwhile
    if (self)
        co_await redirect.handleAuthError(self.data());
}

void ChatSessionExpiry::restoreDraft(const QString &userId)
{
    auto &prefs = _services.preferences();
    const auto draft = prefs.getString(kDraftKeyPrefix + userId);
    if (!draft)
        return;
    prefs.remove(kDraftKeyPrefix + userId);
    if (!_composer.inputText().isEmpty())
        return;
    _composer.setInputText(*draft);
    // The waiting message is shown, in the open composer.
    if (!_composer.isTextInputMode())
        _composer.toggleTextInputMode();
}

} // namespace tovana
