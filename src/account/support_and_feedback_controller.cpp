/*
 * Runs the support form from its opening to a handled answer. open() reports the screen view and
 * hooks the form into the back button; selectCategory() and textEdited() fill the draft, and
 * submit() starts submitFeedback(), which checks and posts it. back() decides whether the page may
 * close, and its question is answered by keepEditing() or discardAndLeave(). Code that runs after
 * a wait or from the dispatcher holds the form through a QPointer, because the page can be gone by
 * then.
 */
#include "support_and_feedback_controller.h"

#include "foundation/api_requests.h"
#include "foundation/common_function.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/network_failure.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSupportForm, "tovana.account.support")

using namespace Qt::StringLiterals;

namespace tovana {

SupportAndFeedbackController::SupportAndFeedbackController(QObject *parent)
    : DictatedFeedbackForm(parent)
{
}

SupportAndFeedbackController::~SupportAndFeedbackController()
{
    // The dispatcher is a shared instance, so the callback has to be taken out when the form goes.
    if (_backInterceptor)
        BackButtonDispatcher::instance().remove(*_backInterceptor);
}

QStringList SupportAndFeedbackController::categories()
{
    return {u"Feedback"_s, u"Account Issue"_s, u"Support Request"_s, u"Bug Report"_s, u"Other"_s};
}

void SupportAndFeedbackController::_track(const QString &event, const QVariantMap &properties)
{
    if (_services)
        _services->productAnalytics().track(event, properties);
}

void SupportAndFeedbackController::open()
{
    if (!_services)
        return;
    _takeBack();
    _services->productAnalytics().trackScreen(u"support_and_feedback"_s,
                                              {{u"previous_screen"_s, QString()},
                                               {u"screen_type"_s, u"support_feedback_form"_s},
                                               {u"available_categories"_s, int(categories().size())}});
}

void SupportAndFeedbackController::toggleDropdown()
{
    CommonFunction::dismissKeyboard();
    // Sent before the flip, so the flag still holds the old state: an open list reports "close".
    _track(u"support_category_dropdown_toggle"_s,
           {{u"action"_s, _isDropdownOpen ? u"close"_s : u"open"_s}, {u"current_selection"_s, _selectedCategory}});
    _isDropdownOpen = !_isDropdownOpen;
    Q_EMIT isDropdownOpenChanged();
}

void SupportAndFeedbackController::selectCategory(const QString &category)
{
    if (!categories().contains(category))
        return;
    _track(u"support_category_selected"_s,
           {{u"previous_category"_s, _selectedCategory}, {u"selected_category"_s, category}});
    // Compared before the assignment overwrites the old value. Picking the current topic again
    // still reports and closes the list, but emits no selectedCategoryChanged.
    const bool changed = category != _selectedCategory;
    _selectedCategory = category;
    if (_isDropdownOpen) {
        _isDropdownOpen = false;
        Q_EMIT isDropdownOpenChanged();
    }
    if (changed)
        Q_EMIT selectedCategoryChanged();
}

void SupportAndFeedbackController::textEdited(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    const auto length = text.size();
    // Reports at 25, 50, 75 and so on. The lower bound matters only for 0, which is a multiple of
    // 25 too; a paste that jumps from 24 to 26 reports nothing.
    if (length > 10 && length % 25 == 0)
        _track(u"support_text_input_progress"_s, {{u"text_length"_s, int(length)}});
}

void SupportAndFeedbackController::_takeBack()
{
    // Uses _services unchecked, so open() tests it first. A later open() finds the interceptor set
    // and adds no second one.
    auto *navigator = _services->navigator();
    if (_backInterceptor || !navigator || navigator->routes().isEmpty()
        || navigator->topPage() != u"SupportAndFeedbackScreen"_s)
        return;
    // The id, not the page name, ties the form to its route, so a press is left alone when another
    // page is on top, even one of the same name.
    _routeId = navigator->routes().constLast().id;
    QPointer<SupportAndFeedbackController> self(this);
    _backInterceptor = BackButtonDispatcher::instance().add([self] {
        if (!self || !self->_services)
            return false;
        auto *navigator = self->_services->navigator();
        if (!navigator || navigator->routes().isEmpty() || navigator->routes().constLast().id != self->_routeId)
            return false;
        return self->back();
    });
}

bool SupportAndFeedbackController::back()
{
    // One press does one thing: the list closes first, a question already on screen holds the
    // page, and only then is the text looked at. Text of spaces alone counts as empty and lets the
    // page close.
    if (_isDropdownOpen) {
        _isDropdownOpen = false;
        Q_EMIT isDropdownOpenChanged();
        return true;
    }
    if (_isAskingToLeave)
        return true;
    if (text().trimmed().isEmpty())
        return false;
    _setAskingToLeave(true);
    return true;
}

void SupportAndFeedbackController::keepEditing()
{
    _setAskingToLeave(false);
}

void SupportAndFeedbackController::discardAndLeave()
{
    _setAskingToLeave(false);
    // Emptied before leaving, so a back() from here on finds no text to ask about.
    setText(QString());
    leave();
}

// While _routeId is 0, because _takeBack() has recorded no route, the page on top is asked to pop
// whichever it is.
void SupportAndFeedbackController::leave()
{
    auto *navigator = _services ? _services->navigator() : nullptr;
    if (!navigator || navigator->routes().isEmpty())
        return;
    // Only its own page: the form may already be on its way out.
    if (_routeId == 0 || navigator->routes().constLast().id == _routeId)
        navigator->maybePop();
}

void SupportAndFeedbackController::_setAskingToLeave(bool asking)
{
    if (asking == _isAskingToLeave)
        return;
    _isAskingToLeave = asking;
    Q_EMIT isAskingToLeaveChanged();
}

void SupportAndFeedbackController::textTapped()
{
    _track(u"support_text_field_tapped"_s, {{u"selected_category"_s, _selectedCategory}});
}

void SupportAndFeedbackController::_setLoading(bool loading)
{
    if (loading == _isLoading)
        return;
    _isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void SupportAndFeedbackController::submit()
{
    if (_isLoading || !_services)
        return;
    // A QCoro task runs at once up to its first wait, so for a valid draft _isLoading is already
    // set when this returns and a second tap is turned away.
    detach(submitFeedback(), lcSupportForm());
}

QCoro::Task<> SupportAndFeedbackController::submitFeedback()
{
    if (_isLoading || !_services)
        co_return;
    CommonFunction::dismissKeyboard();
    // Copies taken before the wait: edits made while the request runs change neither what is sent
    // nor what the success event names.
    const QString trimmed = text().trimmed();
    const QString category = _selectedCategory;
    _track(u"support_send_attempt"_s, {{u"selected_category"_s, category}, {u"text_length"_s, int(trimmed.size())}});
    auto &toasts = _services->toastHub();
    // The topic is checked first, so a form with neither topic nor text asks for the topic only.
    if (!hasCategory()) {
        _track(u"support_validation_failed"_s, {{u"validation_error"_s, u"no_category_selected"_s}});
        toasts.showSnackBar(kPleaseSelectFeature, ToastHub::Type::Warning);
        co_return;
    }
    if (trimmed.isEmpty()) {
        _track(u"support_validation_failed"_s, {{u"validation_error"_s, u"empty_text_content"_s}});
        toasts.showSnackBar(kPleaseAddInfo, ToastHub::Type::Warning);
        co_return;
    }

    _setLoading(true);
    QPointer<SupportAndFeedbackController> self(this);
    QPointer<AppServices> services(_services);
    try {
        const qint64 startedMs = services->clock().nowMs();
        const auto response = co_await sendAsSignedIn(services, category, trimmed);
        // Both may be gone after the wait. The toasts reference comes from the services, so
        // nothing below may run without them.
        if (!self || !services)
            co_return;
        if (response.succeeded()) {
            _track(u"support_submission_success"_s, {{u"selected_category"_s, category},
                                                     {u"api_response_time"_s, services->clock().nowMs() - startedMs}});
            toasts.showSnackBar(response.message, ToastHub::Type::Success);
            const bool categoryChanged = _selectedCategory != kPlaceholder;
            _selectedCategory = kPlaceholder;
            setText(QString());
            if (categoryChanged)
                Q_EMIT selectedCategoryChanged();
        } else {
            _track(u"support_submission_failed"_s, {{u"error_message"_s, response.message}});
            // Without a network there is no answer to quote; the snack bar
            // still says why nothing went out and that the text is kept.
            toasts.showSnackBar(response.status ? response.message : ApiRequests::kSupportOffline,
                                ToastHub::Type::Error);
        }
    } catch (const std::exception &e) {
        qCWarning(lcSupportForm).noquote() << u"Support message failed: "_s + NetworkFailure::typeName(e);
        // Form and services are tested apart: the error is reported even when the form has closed,
        // but the snack bar needs both.
        if (services)
            services->productAnalytics().track(u"support_api_error"_s,
                                               {{u"error_type"_s, NetworkFailure::typeName(e)}});
        if (self && services)
            services->toastHub().showSnackBar(kGenericError, ToastHub::Type::Error);
    }
    if (self)
        _setLoading(false);
}

} // namespace tovana
