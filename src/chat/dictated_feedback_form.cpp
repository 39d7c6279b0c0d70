/*
 * Holds one text that dictation or a subclass fills, and sends feedback on behalf of the stored
 * user. The services given here are passed on to the dictation child, so both work on the same
 * ones.
 */
#include "dictated_feedback_form.h"

#include "dictation_controller.h"
#include "foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace tovana {

DictatedFeedbackForm::DictatedFeedbackForm(QObject *parent)
    : QObject(parent)
    , _dictation(new DictationController(this))
{
    // Dictated words replace the text without counting as typing.
    connect(_dictation, &DictationController::textRecognized, this, &DictatedFeedbackForm::setText);
}

DictatedFeedbackForm::~DictatedFeedbackForm() = default;

void DictatedFeedbackForm::setServices(AppServices *services)
{
    if (services == _services)
        return;
    _services = services;
    _dictation->setServices(services);
    Q_EMIT servicesChanged();
}

void DictatedFeedbackForm::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    Q_EMIT textChanged();
}

// Static with by-value parameters: the coroutine keeps its own copies while suspended and needs no
// live form.
QCoro::Task<SupportAndFeedbackResponse> DictatedFeedbackForm::sendAsSignedIn(QPointer<AppServices> services,
                                                                             QString category, QString text,
                                                                             std::optional<QString> messageId)
{
    const SupportAndFeedbackResponse gone{u"false"_s, QString()};
    if (!services)
        co_return gone;
    const QString userId = (co_await services->preferences().getUserId()).value_or(QString());
    // Reading the id can suspend, so the services are checked again before use. Without a stored
    // id, an empty one is sent.
    if (!services)
        co_return gone;
    ApiRequests requests(*services);
    auto sending = requests.supportAndFeedback(category, text, userId, messageId);
    co_return co_await std::move(sending);
}

} // namespace tovana
