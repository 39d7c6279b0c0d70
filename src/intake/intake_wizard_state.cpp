/*
 * Leads the person through the questions of one phase, from the opening of the route to its close.
 * startAsync() creates the answers, fills them from the backend and the opening request, and sets
 * _ready; until then navigation, skip and finish do nothing. next() and back() move _currentIndex
 * and prefer questions without an answer, and finishAsync() or skipForNowAsync() saves and leaves.
 * The coroutines hold a QPointer to the wizard and test it after their waits, and _routeId tells
 * whether the page is still there to be closed or left.
 */
#include "intake_wizard_state.h"

#include "deferral_service.h"
#include "intake_answer.h"
#include "intake_completion.h"

#include "foundation/auth_bridge.h"
#include "foundation/intake_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/navigation_service.h"
#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/back_button_dispatcher.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/haptics.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

#include <QCoroSignal>

Q_LOGGING_CATEGORY(lcIntakeWizard, "tovana.intake.wizard")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kDobMissing = u"Please confirm your date of birth to continue."_s;
const QString kGenderMissing = u"Please select your gender to continue."_s;
const QString kSentLater = u"We couldn't reach the server. Your answers are kept and will be sent later."_s;

QString kindName(IntakePageKind kind)
{
    switch (kind) {
    case IntakePageKind::Dob:
        return u"dob"_s;
    case IntakePageKind::Radio:
        return u"radio"_s;
    case IntakePageKind::Select:
        return u"select"_s;
    case IntakePageKind::FreeText:
        break;
    }
    return u"question"_s;
}

} // namespace

IntakeWizardState::IntakeWizardState(QObject *parent)
    : QObject(parent)
{
    _questions = kPhase1Questions();
    // Keeps _userId on the current person, since the completion keys and the onboarding flag are
    // built from it.
    AuthBridgeEvents::followPerson(this, [this](const QString &id) { _userId = id; });
}

IntakeWizardState::~IntakeWizardState()
{
    // The dispatcher is a shared instance, so the interceptor has to be taken out when the wizard
    // goes.
    if (_backInterceptor)
        BackButtonDispatcher::instance().remove(*_backInterceptor);
}

void IntakeWizardState::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void IntakeWizardState::setOrigin(const QString &origin)
{
    const auto value = intakeOriginFromName(origin);
    if (_started || !value || *value == _origin)
        return;
    _origin = *value;
    Q_EMIT originChanged();
}

void IntakeWizardState::setPhase(int phase)
{
    // No change after the start: startAsync creates one answer for each question of the phase, and
    // a later list would have none.
    if (_started || (phase != 1 && phase != 2) || phase == _phase)
        return;
    _phase = phase;
    _questions = phase == 1 ? kPhase1Questions() : kPhase2Questions();
    Q_EMIT originChanged();
}

void IntakeWizardState::setInitialRequest(const QVariantMap &request)
{
    if (_started)
        return;
    _initialRequest = request;
    Q_EMIT originChanged();
}

QString IntakeWizardState::hasSeenOnboardingKey(const QString &userId)
{
    return u"has_seen_onboarding_"_s + userId;
}

// On a first-phase origin the photo step counts as well, so dob and gender make three steps.
int IntakeWizardState::totalSteps() const
{
    return questionCount() + (isFirstPhaseOrigin(_origin) ? 1 : 0);
}

std::optional<IntakeQuestion> IntakeWizardState::_current() const
{
    if (!_ready || _currentIndex < 0 || _currentIndex >= _questions.size())
        return std::nullopt;
    return _questions.at(_currentIndex);
}

// The photo step lies over the question: _currentIndex stays where it was, so back() can uncover
// it again.
QString IntakeWizardState::pageKind() const
{
    if (!_ready)
        return {};
    if (_showPhotoStep)
        return u"photo"_s;
    const auto q = _current();
    return q ? kindName(intakePageFor(q->id)) : QString();
}

QString IntakeWizardState::questionId() const
{
    const auto q = _current();
    return q ? q->id : QString();
}

QString IntakeWizardState::title() const
{
    const auto q = _current();
    return q ? q->title : QString();
}

QString IntakeWizardState::subtitle() const
{
    const auto q = _current();
    return q ? q->subtitle : QString();
}

QString IntakeWizardState::icon() const
{
    const auto q = _current();
    return q ? q->icon : QString();
}

QString IntakeWizardState::infoText() const
{
    return intakeExplanation(questionId());
}

QStringList IntakeWizardState::options() const
{
    const auto id = questionId();
    if (id == u"ethnicity"_s)
        return CulturalBackground::categories();
    return intakeOptions(id);
}

IntakeAnswer *IntakeWizardState::currentAnswer() const
{
    return _answers.value(questionId());
}

IntakeAnswer *IntakeWizardState::answerFor(const QString &questionId) const
{
    return _answers.value(questionId);
}

// ethnicity can be skipped on any origin because it belongs to phase 2, while dob and gender can
// be skipped only under genderPreferenceGate.
bool IntakeWizardState::canSkip() const
{
    const auto q = _current();
    // The first phase's own questions cannot be put off on a first-phase road.
    return q && !(q->phase == 1 && isFirstPhaseOrigin(_origin));
}

bool IntakeWizardState::_isGiven(const QString &id) const
{
    const auto *answer = _answers.value(id);
    return answer && answer->isGiven();
}

int IntakeWizardState::_indexOf(const QString &id) const
{
    for (int i = 0; i < _questions.size(); ++i) {
        if (_questions.at(i).id == id)
            return i;
    }
    return -1;
}

// Starts at `from` itself, and -1 means that nothing is open from there to the end. In phase 1
// with only dob given, 0 leads to 1 and 2 gives -1.
int IntakeWizardState::findNextUnansweredIndex(int from) const
{
    for (int i = std::max(from, 0); i < _questions.size(); ++i) {
        if (!_isGiven(_questions.at(i).id))
            return i;
    }
    return -1;
}

int IntakeWizardState::findPrevUnansweredIndex(int from) const
{
    for (int i = std::min(from, int(_questions.size()) - 1); i >= 0; --i) {
        if (!_isGiven(_questions.at(i).id))
            return i;
    }
    return -1;
}

int IntakeWizardState::inferStartIndex() const
{
    const int first = findNextUnansweredIndex(0);
    // With everything answered the wizard still needs a page, so it opens on the first question.
    return first < 0 ? 0 : first;
}

bool IntakeWizardState::_isShown() const
{
    // 0 means that no route was noted at the start; such a wizard counts as shown, since there is
    // nothing to look up.
    if (_routeId == 0)
        return true;
    auto *navigator = _services ? _services->navigator() : nullptr;
    if (!navigator)
        return true;
    for (const auto &route : navigator->routes()) {
        if (route.id == _routeId)
            return true;
    }
    return false;
}

// Stricter than _isShown(): the route has to be the last one, not merely somewhere in the stack,
// and without a noted route the answer is no.
bool IntakeWizardState::_isTop() const
{
    auto *navigator = _services ? _services->navigator() : nullptr;
    return navigator && !navigator->routes().isEmpty() && navigator->routes().constLast().id == _routeId
           && _routeId != 0;
}

void IntakeWizardState::_setIndex(int index)
{
    _currentIndex = index;
    _showPhotoStep = false;
    const auto *answer = currentAnswer();
    // Reloads the mark from the stored answer, so an option tapped on the former page does not
    // carry over.
    _chosenOption = answer ? answer->trimmed() : QString();
    Q_EMIT pageChanged();
    Q_EMIT chosenOptionChanged();
}

void IntakeWizardState::_setPhotoStep(bool shown)
{
    if (_showPhotoStep == shown)
        return;
    _showPhotoStep = shown;
    Q_EMIT pageChanged();
}

void IntakeWizardState::_setSaving(bool saving)
{
    if (_saving == saving)
        return;
    _saving = saving;
    Q_EMIT savingChanged();
}

void IntakeWizardState::_close(bool result)
{
    // Popping while another page lies on top would close that page instead. _isTop() also makes
    // sure that services and navigator exist.
    if (_isTop())
        _services->navigator()->popWithResult(result);
}

void IntakeWizardState::_snack(const QString &text, bool failure)
{
    if (_services)
        _services->toastHub().showSnackBar(text, failure ? ToastHub::Type::Error : ToastHub::Type::Info);
}

void IntakeWizardState::_track(const QString &event, const QVariantMap &properties)
{
    if (_services)
        _services->productAnalytics().track(event, properties);
}

// --- Start -----------------------------------------------------------------------

void IntakeWizardState::start()
{
    detach(startAsync(), lcIntakeWizard());
}

QCoro::Task<> IntakeWizardState::startAsync()
{
    if (_started || !_services)
        co_return;
    // Set before the first wait, so a second start() cannot run and the origin, phase and request
    // stay as they are from here.
    _started = true;
    QPointer<IntakeWizardState> self(this);
    auto &services = *_services;
    // The id is taken before the first wait, while this page is still the top one; later another
    // route could lie above it.
    if (auto *navigator = services.navigator();
        navigator && !navigator->routes().isEmpty() && navigator->topPage() == QString::fromLatin1(kPageName))
        _routeId = navigator->routes().constLast().id;
    _backInterceptor = BackButtonDispatcher::instance().add([self] {
        // False means the press is not taken here, because a page covers the wizard or the wizard
        // is gone.
        if (!self || !self->_isTop())
            return false;
        self->back();
        return true;
    });
    services.productAnalytics().trackScreen(
        u"intake_wizard"_s,
        {{u"origin"_s, origin()}, {u"total_questions"_s, questionCount()}, {u"current_index"_s, _currentIndex}});

    auto &prefs = services.preferences();
    _userId = (co_await prefs.getUserId()).value_or(QString());
    if (!self)
        co_return;
    for (const auto &question : _questions)
        _answers.insert(question.id, new IntakeAnswer(question.id, this));

    // Answers an earlier completion could not deliver go first.
    detach(IntakeCompletion::resendPending(services, this), lcIntakeWizard());

    try {
        IntakeService intake;
        const auto record = co_await intake.getInTake(this, _userId);
        if (!self)
            co_return;
        if (const auto *data = record.intakeData()) {
            const auto fill = [this](const QString &id, const std::optional<QString> &value) {
                // Ids without an answer object are passed over, such as ethnicity in phase 1.
                if (auto *answer = _answers.value(id))
                    answer->setText(value.value_or(QString()));
            };
            fill(u"dob"_s, data->dob());
            fill(u"gender"_s, data->gender());
            fill(u"ethnicity"_s, data->ethnicity());
            fill(u"spiritualAffiliation"_s, data->field(u"religion"_s));
        }
    } catch (const std::exception &e) {
        qCDebug(lcIntakeWizard).noquote() << u"Intake prefill skipped: "_s + NetworkFailure::text(e);
    }
    if (!self)
        co_return;
    static const QStringList knownKeys{u"dob"_s, u"gender"_s, u"ethnicity"_s, u"spiritualAffiliation"_s};
    for (const auto &key : knownKeys) {
        // Applied after the backend record, so a value in the request wins; an empty one leaves
        // the backend's value.
        const auto value = _initialRequest.value(key).toString();
        if (!value.isEmpty()) {
            if (auto *answer = _answers.value(key))
                answer->setText(value);
        }
    }
    // Needs the filled answers: with dob known and gender open the wizard starts at index 1.
    _currentIndex = inferStartIndex();
    if (!_userId.isEmpty())
        prefs.setBool(hasSeenOnboardingKey(_userId), true);

    _completion = new IntakeCompletion(services, this);
    _completion->setUp(_questions, _answers, _initialRequest, {_userId});
    // Comes after _completion is set up, because skip and finish use it with no test but _ready.
    _ready = true;
    Q_EMIT readyChanged();
    _setIndex(_currentIndex);
}

// --- Navigation ------------------------------------------------------------------

void IntakeWizardState::next()
{
    if (!_ready)
        return;
    // Looks forward only. From index 2 with 3 answered and 4 open it goes to 4; on a first-phase
    // origin a required question left open further back is caught by finishAsync().
    const int target = findNextUnansweredIndex(_currentIndex + 1);
    _track(u"intake_next"_s, {{u"from"_s, _currentIndex}, {u"to"_s, target == -1 ? _currentIndex : target}});
    if (target != -1 && _currentIndex < _questions.size() - 1) {
        _setIndex(target);
        return;
    }
    if (isFirstPhaseOrigin(_origin))
        _setPhotoStep(true);
    else
        finish();
}

void IntakeWizardState::back()
{
    if (!_ready || _saving)
        return;
    if (_showPhotoStep) {
        _setPhotoStep(false);
        return;
    }
    if (_currentIndex > 0) {
        const int previous = findPrevUnansweredIndex(_currentIndex - 1);
        // When everything before is answered it goes to the direct predecessor, so that answers
        // can still be changed. From index 3 it goes to 1 if 1 is open and 2 answered, but to 2 if
        // all three are answered.
        _setIndex(previous == -1 ? _currentIndex - 1 : previous);
        return;
    }
    if (_origin == IntakeOrigin::connectGate || _origin == IntakeOrigin::genderPreferenceGate) {
        _close(false);
        return;
    }
    // At the first question of a sign-up origin there is nothing to return to, so back completes
    // the intake once both required answers are there.
    if (_isGiven(u"dob"_s) && _isGiven(u"gender"_s))
        finish();
    else
        _snack(u"Please complete your date of birth and gender to continue."_s);
}

void IntakeWizardState::chooseOption(const QString &option)
{
    if (!_ready || _showPhotoStep)
        return;
    Haptics::light();
    // Only the mark changes now; the answer is written after the delay, if this tap is still the
    // latest.
    _chosenOption = option;
    Q_EMIT chosenOptionChanged();
    detach(_chooseAfterDelay(option, _currentIndex), lcIntakeWizard());
}

QCoro::Task<> IntakeWizardState::_chooseAfterDelay(QString option, int index)
{
    QPointer<IntakeWizardState> self(this);
    co_await _services->clock().sleep(kChoiceDelayMs);
    // A second tap, back or a save moved the page on meanwhile: this tap is spent.
    if (!self || _currentIndex != index || _showPhotoStep || _saving || _chosenOption != option)
        co_return;
    // Stored before next(), because on the last question next() can run into finish(), which
    // checks and sends the answers.
    if (auto *answer = currentAnswer())
        answer->setText(option);
    next();
}

// --- Save and skip ---------------------------------------------------------------

void IntakeWizardState::skipForNow()
{
    detach(skipForNowAsync(), lcIntakeWizard());
}

QCoro::Task<> IntakeWizardState::skipForNowAsync()
{
    if (!_ready)
        co_return;
    QPointer<IntakeWizardState> self(this);
    try {
        const auto saved = co_await _completion->saveProgress();
        if (!self)
            co_return;
        // Saving is a best effort: a false or missing result, or an exception, drops the message
        // but the skip itself goes on.
        if (saved && *saved) {
            detach(OnboardingProgressRefreshService::instance().refreshProgress(), lcIntakeWizard());
            if (_isShown())
                _snack(u"Progress saved! %1 answers preserved."_s.arg(_completion->givenCount()));
        }
    } catch (const std::exception &e) {
        qCDebug(lcIntakeWizard).noquote() << u"Error saving progress: "_s + NetworkFailure::text(e);
    }
    if (!self)
        co_return;
    if (_currentIndex >= 0 && _currentIndex < _questions.size() && _services)
        DeferralService(_services->settingsStore(), _services->clock()).defer(_questions.at(_currentIndex).id);

    // Skipping cannot get round the required questions: the wizard stays open and returns to the
    // first one missing.
    if (isFirstPhaseOrigin(_origin)) {
        if (const auto missing = _missingRequired()) {
            if (const int index = _indexOf(missing->first); index >= 0)
                _setIndex(index);
            _snack(missing->second);
            co_return;
        }
    }
    _track(u"intake_skip_with_save"_s,
           {{u"index"_s, _currentIndex}, {u"origin"_s, origin()}, {u"answers_saved"_s, _completion->givenCount()}});
    if (!_isShown())
        co_return;
    if (_origin == IntakeOrigin::connectGate || _origin == IntakeOrigin::genderPreferenceGate)
        _close(false);
    else
        _goHome();
}

std::optional<QPair<QString, QString>> IntakeWizardState::_missingRequired() const
{
    // The index test limits this to questions of the current phase; in phase 2 neither is asked,
    // and without the test it could never be finished on a first-phase origin.
    if (_indexOf(u"dob"_s) >= 0 && !_isGiven(u"dob"_s))
        return QPair<QString, QString>{u"dob"_s, kDobMissing};
    if (_indexOf(u"gender"_s) >= 0 && !_isGiven(u"gender"_s))
        return QPair<QString, QString>{u"gender"_s, kGenderMissing};
    return std::nullopt;
}

// --- Completion ------------------------------------------------------------------

void IntakeWizardState::finish()
{
    detach(finishAsync(), lcIntakeWizard());
}

QCoro::Task<> IntakeWizardState::finishAsync()
{
    // _saving is raised before the first wait, so a second finish, back() or a delayed choice
    // cannot interfere with the save.
    if (!_ready || _saving)
        co_return;
    qCDebug(lcIntakeWizard) << "Completing the intake";
    if (isFirstPhaseOrigin(_origin)) {
        if (const auto missing = _missingRequired()) {
            // The question comes back in place of the photo step too.
            if (const int index = _indexOf(missing->first); index >= 0)
                _setIndex(index);
            _snack(missing->second);
            co_return;
        }
    }
    QPointer<IntakeWizardState> self(this);
    _setSaving(true);
    bool backendSuccess = false;
    // co_await is not allowed inside a catch block, so the failure is noted here and dealt with
    // after it.
    bool failed = false;
    try {
        // False does not stop the completion: the wizard still ends as done, and the person is
        // told that the answers go out later.
        backendSuccess = co_await _completion->complete();
        if (!self)
            co_return;
        _track(u"intake_completed"_s,
               {{u"questions"_s, questionCount()}, {u"origin"_s, origin()}, {u"backend_success"_s, backendSuccess}});
        if (_isShown()) {
            auto &prefs = _services->preferences();
            if (_origin == IntakeOrigin::connectGate || _origin == IntakeOrigin::genderPreferenceGate) {
                prefs.setBool(_origin == IntakeOrigin::connectGate ? IntakeCompletion::phase1CompleteKey(_userId)
                                                                   : IntakeCompletion::phase2CompleteKey(_userId),
                              true);
                Haptics::medium();
                if (!backendSuccess)
                    _snack(kSentLater);
                _close(true);
            } else {
                co_await _showSuccessAndGoHome(backendSuccess);
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcIntakeWizard).noquote() << u"Intake completion failed: "_s + QString::fromUtf8(e.what());
        failed = true;
    }
    if (failed && self) {
        // The fallback: keep the answers here and leave as completion would.
        bool kept = false;
        try {
            _completion->saveLocally(false);
            _services->preferences().setBool(IntakeCompletion::onboardingCompletedKey(_userId), true);
            kept = true;
        } catch (const std::exception &again) {
            qCWarning(lcIntakeWizard).noquote() << u"Keeping the intake failed: "_s + QString::fromUtf8(again.what());
        }
        // If not even the local copy worked, the wizard stays open, and with _saving taken down
        // below the person can try again.
        if (!kept)
            _services->toastHub().showToast(u"Could not save intake. Please try again."_s, ToastHub::Type::Error);
        else if (_isShown())
            co_await _showSuccessAndGoHome(false);
    }
    if (self && _isShown())
        _setSaving(false);
}

void IntakeWizardState::dismissSuccessDialog()
{
    // The timer and a tap can both arrive; the second finds the flag down, so successDialogClosed
    // is emitted once per dialog.
    if (!_successDialogOpen)
        return;
    _successDialogOpen = false;
    Q_EMIT successDialogOpenChanged();
    Q_EMIT successDialogClosed();
}

QCoro::Task<> IntakeWizardState::_showSuccessAndGoHome(bool confirmed)
{
    QPointer<IntakeWizardState> self(this);
    Haptics::medium();
    if (confirmed) {
        _successDialogOpen = true;
        Q_EMIT successDialogOpenChanged();
        // Closes by itself after a second unless a tap outside closed it first.
        detach(
            [](QPointer<IntakeWizardState> wizard, Clock &clock) -> QCoro::Task<> {
                // The wizard and the clock come as parameters because those live in the coroutine
                // frame, whereas captures would go with the temporary lambda.
                co_await clock.sleep(kSuccessDialogMs);
                if (wizard)
                    wizard->dismissSuccessDialog();
            }(self, _services->clock()),
            lcIntakeWizard());
        // Both ways of closing end in this signal, so navigation waits for the tap or the timer,
        // whichever is first.
        co_await qCoro(this, &IntakeWizardState::successDialogClosed);
        if (!self)
            co_return;
    } else {
        _snack(kSentLater);
    }
    if (_isShown())
        _goHome();
}

void IntakeWizardState::_goHome()
{
    auto *navigator = _services ? _services->navigator() : nullptr;
    // _navigating lets only the first call through, so two paths ending together cannot replace
    // the route twice.
    if (_navigating || !_isShown() || !navigator)
        return;
    _navigating = true;
    const bool seenNotifications = _services->preferences().getBool(u"has_seen_notification_screen"_s).value_or(false);
    // A gate origin can also get here, through the fallback in finishAsync(), and goes to the chat
    // home without the permission screen.
    if (!seenNotifications && (_origin == IntakeOrigin::authFlow || _origin == IntakeOrigin::preScreen)) {
        qCDebug(lcIntakeWizard) << "Showing the notification permission screen";
        navigator->replace(u"NotificationPermissionScreen"_s, {{u"fromOnboarding"_s, true}});
    } else {
        navigator->pushAndRemoveUntil(u"ChatHomeWrapper"_s);
    }
}

} // namespace tovana
