/*
 * Runs the popup in which a person rates a reply. begin resets the state for one reply, then the
 * chosen reason, the text and dictation together decide category(), and submit closes the popup
 * and sends the report in a detached coroutine. _shownCategory holds the category last announced,
 * so that typing signals just the changes.
 */
#include "report_pop_up_controller.h"

#include "dictation_controller.h"
#include "foundation/common_function.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/toast_hub.h"
#include "platform/detach.h"
#include "platform/haptics.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReportPopUp, "tovana.chat.report")

using namespace Qt::StringLiterals;

namespace tovana {

ReportPopUpController::ReportPopUpController(QObject *parent)
    : DictatedFeedbackForm(parent)
{
    connect(this, &DictatedFeedbackForm::textChanged, this, &ReportPopUpController::_onTextChanged);
    // Listening alone is enough to turn an empty category into "Other". _shownCategory is updated
    // along with it, so the dictated text that follows does not announce the same category again.
    connect(dictation(), &DictationController::listeningState, this, [this](const QString &) {
        _dictationStarted = true;
        _shownCategory = category();
        Q_EMIT selectionChanged();
    });
}

ReportPopUpController::~ReportPopUpController() = default;

QStringList ReportPopUpController::reasons()
{
    return {u"Offensive/Unsafe"_s,
            u"Didn't Address Concern"_s,
            u"Felt Too Clinical/Formal"_s,
            u"Made Me Feel Misunderstood"_s,
            u"Needed More Practical Guidance"_s,
            u"Generic/Bland/Vague"_s,
            u"Other"_s};
}

// A chosen reason wins over the text: index 1 with text typed gives "Didn't Address Concern".
// Blanks alone do not count as text.
QString ReportPopUpController::category() const
{
    if (_selectedIndex >= 0)
        return reasons().at(_selectedIndex);
    if (_dictationStarted || !text().trimmed().isEmpty())
        return u"Other"_s;
    return {};
}

void ReportPopUpController::begin(const QString &messageId, quint64 bubbleId)
{
    _messageId = messageId;
    _bubbleId = bubbleId;
    _selectedIndex = -1;
    _dictationStarted = false;
    // The index and the dictation flag are reset first, because a textChanged raised here runs
    // _onTextChanged, which works out the category from them.
    setText(QString());
    _shownCategory = category();
    Q_EMIT opened();
    Q_EMIT selectionChanged();
}

void ReportPopUpController::chooseReason(int index)
{
    // Choosing the same reason again does not clear it, and -1 is refused; begin is what removes a
    // selection. The range check also keeps the at() in category() within the list.
    if (index < 0 || index >= reasons().size() || index == _selectedIndex)
        return;
    Haptics::light();
    _selectedIndex = index;
    _shownCategory = category();
    Q_EMIT selectionChanged();
}

void ReportPopUpController::feedbackEdited(const QString &text)
{
    setText(text);
}

// Typing "ab" into an empty form signals once: "a" turns the category from empty to "Other", and
// "b" leaves it there.
void ReportPopUpController::_onTextChanged()
{
    const QString now = category();
    if (now == _shownCategory)
        return;
    _shownCategory = now;
    Q_EMIT selectionChanged();
}

bool ReportPopUpController::submit()
{
    if (!_services)
        return false;
    const QString sent = category();
    if (sent.isEmpty()) {
        Haptics::light();
        _services->toastHub().showSnackBar(kNothingChosen, ToastHub::Type::Warning);
        return false;
    }
    Haptics::heavy();
    CommonFunction::dismissKeyboard();
    dictation()->close();
    Q_EMIT closeRequested();
    // The report is a copy of the present state, so a begin() for another reply cannot change what
    // is being sent.
    detach(_supportApi(Report{sent, text().trimmed(), _messageId, _bubbleId}), lcReportPopUp());
    return true;
}

void ReportPopUpController::cancel()
{
    Haptics::light();
    dictation()->close();
    Q_EMIT closeRequested();
    Q_EMIT cancelled(_bubbleId);
}

QCoro::Task<> ReportPopUpController::_supportApi(Report report)
{
    // The popup has closed; its controller may go while the request runs,
    // the root does not.
    QPointer<ReportPopUpController> self(this);
    QPointer<AppServices> services(_services);
    const auto response = co_await sendAsSignedIn(services, report.category, report.feedback, report.messageId);
    // Without the services there is nowhere to track or show the outcome, so finished() is not
    // emitted either.
    if (!services)
        co_return;
    const bool success = response.succeeded();
    services->productAnalytics().track(u"report_response_submitted"_s,
                                       {{u"category"_s, report.category},
                                        {u"has_additional_feedback"_s, !report.feedback.isEmpty()},
                                        {u"message_id"_s, report.messageId},
                                        {u"success"_s, success},
                                        {u"source"_s, u"report_popup"_s}});
    // Only the signal depends on the controller; the tracking above and the snack bar below go
    // through the services and work after it is gone.
    if (self)
        Q_EMIT finished(report.bubbleId, success ? u"Success"_s : u"Error"_s);
    // Answered as every other form's sending is: in the snack bar.
    if (!response.message.isEmpty())
        services->toastHub().showSnackBar(response.message, success ? ToastHub::Type::Success : ToastHub::Type::Error);
}

} // namespace tovana
