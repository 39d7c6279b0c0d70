/*
 * Sends the questionnaire's answers to the backend and keeps a copy in the preferences for when
 * that fails. buildRequest() and signalsUpdate() read the live answers handed over by setUp(), so
 * setUp() has to run before anything is sent. complete() sends the intake update, stores the copy
 * with its pending mark and goes on to the summary, signals and flags; saveProgress() sends the
 * intake and signals and stores nothing. Both hold a QPointer to this and stop once the object is
 * gone. resendPending() needs no instance and works from the stored copy and its mark.
 */
#include "intake_completion.h"

#include "intake_answer.h"

#include "foundation/app_services.h"
#include "foundation/intake_service.h"
#include "foundation/navigation_service.h"
#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "foundation/user_service.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIntakeCompletion, "tovana.intake.completion")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// One resend of the stored answers at a time.
bool resendRunning = false;

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Takes the lookup as a function so that the live answers and the stored copy go through the same
// mapping. A blank answer becomes null and does not reach toBackendId.
OnboardingSignalsUpdate signalsFrom(const std::function<QString(const QString &)> &answerOf)
{
    const auto mapped = [&answerOf](const QString &id) {
        const auto text = answerOf(id).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(MatchingSignalOptions::toBackendId(id, text));
    };
    return OnboardingSignalsUpdate{mapped(u"denomination"_s), mapped(u"faithJourney"_s), mapped(u"lifeStage"_s),
                                   mapped(u"vibePreference"_s)};
}

} // namespace

IntakeCompletion::IntakeCompletion(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
}

void IntakeCompletion::setUp(const QList<IntakeQuestion> &questions, const QHash<QString, IntakeAnswer *> &answers,
                             const QVariantMap &initialRequest, const Person &person)
{
    _questions = questions;
    _answers.clear();
    // Each borrowed pointer goes into a QPointer, so an answer destroyed later reads as null and
    // not as a dangling pointer.
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        _answers.insert(it.key(), it.value());
    _initialRequest = initialRequest;
    _person = person;
}

// saveLocally writes under these keys and resendPending reads them back, so both must build them
// here. The user id at the end keeps people on one device apart: question "dob" of user "u1" is
// stored under "intake_dob_u1".
QString IntakeCompletion::answerKey(const QString &questionId, const QString &userId)
{
    return u"intake_"_s + questionId + u'_' + userId;
}

QString IntakeCompletion::pendingSyncKey(const QString &userId)
{
    return u"intake_pending_sync_"_s + userId;
}

QString IntakeCompletion::lastSavedKey(const QString &userId)
{
    return u"intake_last_saved_"_s + userId;
}

QString IntakeCompletion::onboardingCompletedKey(const QString &userId)
{
    return u"onboarding_completed_"_s + userId;
}

QString IntakeCompletion::phase1CompleteKey(const QString &userId)
{
    return u"intake_phase1_complete_"_s + userId;
}

QString IntakeCompletion::phase2CompleteKey(const QString &userId)
{
    return IntakeService::phase2Key(userId);
}

// Both texts are matched case-sensitively. A reply with neither counts as not confirmed, which
// makes complete() leave the pending mark set.
bool IntakeCompletion::confirmed(const InTakeResponseModel &response)
{
    return response.status == u"true"_s || response.message.contains(u"successfully"_s);
}

// Tells a question without an answer object from one left blank, which _answer cannot do: it gives
// empty text for both.
bool IntakeCompletion::_has(const QString &id) const
{
    return _answers.contains(id) && _answers.value(id);
}

QString IntakeCompletion::_answer(const QString &id) const
{
    const auto answer = _answers.value(id);
    return answer ? answer->trimmed() : QString();
}

// Null means there is no answer object; a blank answer comes back as empty text.
std::optional<QString> IntakeCompletion::_answerOrNull(const QString &id) const
{
    if (!_has(id))
        return std::nullopt;
    return _answer(id);
}

// The value the caller already knew stands in for a blank answer, but not for a question that was
// not asked.
std::optional<QString> IntakeCompletion::_gender() const
{
    if (!_has(u"gender"_s))
        return std::nullopt;
    const auto given = _answer(u"gender"_s);
    if (!given.isEmpty())
        return given;
    const auto known = _initialRequest.value(u"gender"_s).toString();
    return known.isEmpty() ? std::nullopt : std::optional<QString>(known);
}

InTakeModelRequest IntakeCompletion::buildRequest() const
{
    InTakeModelRequest request;
    request.setUserId(_person.userId);
    if (const auto gender = _gender())
        request.setGender(*gender);
    // Unlike gender, the known date is used even when the question was not asked.
    const auto dob = _answer(u"dob"_s);
    const auto knownDob = _initialRequest.value(u"dob"_s).toString();
    if (!dob.isEmpty())
        request.setDob(dob);
    else if (!knownDob.isEmpty())
        request.setDob(knownDob);
    // These two are set whenever the question was asked, even to empty text.
    if (_has(u"spiritualAffiliation"_s))
        request.setSpiritualAffiliation(_answer(u"spiritualAffiliation"_s));
    if (_has(u"ethnicity"_s))
        request.setEthnicity(_answer(u"ethnicity"_s));
    return request;
}

OnboardingSignalsUpdate IntakeCompletion::signalsUpdate() const
{
    return signalsFrom([this](const QString &id) { return _answer(id); });
}

int IntakeCompletion::givenCount() const
{
    int count = 0;
    for (const auto &answer : _answers) {
        if (answer && answer->isGiven())
            ++count;
    }
    return count;
}

QCoro::Task<QString> IntakeCompletion::_sendableToken()
{
    const auto token = co_await _services.tokenProvider().storedToken();
    co_return token.value_or(QString());
}

// A failed call and an unconfirmed reply both come back as false, so callers treat them alike.
// Request and token are taken by value because they must live through the wait.
QCoro::Task<bool> IntakeCompletion::_updateIntake(InTakeModelRequest request, QString token)
{
    try {
        IntakeService intake;
        const auto response = co_await intake.updateIntakeAPI(this, request, token);
        co_return confirmed(response);
    } catch (const std::exception &e) {
        const auto text = NetworkFailure::text(e);
        if (text.contains(u"404"_s))
            qCDebug(lcIntakeCompletion) << "The intake update endpoint is not available";
        qCDebug(lcIntakeCompletion).noquote() << u"Intake update failed: "_s + text;
    }
    co_return false;
}

void IntakeCompletion::saveLocally(bool confirmedUpdate)
{
    auto &prefs = _services.preferences();
    for (const auto &question : _questions) {
        const auto text = _answer(question.id);
        // A blank answer is not written, so a value stored earlier under its key stays.
        if (!text.isEmpty())
            prefs.setString(answerKey(question.id, _person.userId), text);
    }
    // Set until the backend has the answers; resendPending sends them then.
    prefs.setBool(pendingSyncKey(_person.userId), !confirmedUpdate);
    prefs.setString(lastSavedKey(_person.userId), _services.clock().now().toLocalTime().toString(Qt::ISODateWithMs));
}

QCoro::Task<bool> IntakeCompletion::complete()
{
    // The object may be destroyed during a wait, so self is checked after each one before a member
    // is touched.
    QPointer<IntakeCompletion> self(this);
    const auto token = co_await _sendableToken();
    if (!self)
        co_return false;
    const bool backendSuccess = co_await _updateIntake(buildRequest(), token);
    if (!self)
        co_return backendSuccess;
    // Stored straight after the update and before the other calls, so the copy and its mark are in
    // place even if the wizard closes during one of them.
    saveLocally(backendSuccess);

    UserService users;
    try {
        co_await users.updateUserSummary(this, _answerOrNull(u"ethnicity"_s), _gender(),
                                         _answerOrNull(u"pastTherapyExperience"_s),
                                         _answerOrNull(u"spiritualAffiliation"_s), token, _person.userId);
    } catch (const std::exception &e) {
        qCDebug(lcIntakeCompletion).noquote() << u"User summary update failed: "_s + NetworkFailure::text(e);
    }
    if (!self)
        co_return backendSuccess;
    co_await MatchingApi::updateOnboardingSignals(signalsUpdate(), token);
    if (!self)
        co_return backendSuccess;
    try {
        co_await users.setOnboardingCompleted(this, token, _person.userId);
    } catch (const std::exception &e) {
        qCDebug(lcIntakeCompletion).noquote() << u"Onboarding flag update failed: "_s + NetworkFailure::text(e);
    }
    if (!self)
        co_return backendSuccess;
    // Set whatever the backend answered; an unconfirmed intake is carried by the pending mark
    // alone. The refresh is detached, so the result does not wait for it.
    _services.preferences().setBool(onboardingCompletedKey(_person.userId), true);
    detach(OnboardingProgressRefreshService::instance().refreshProgress(), lcIntakeCompletion());
    co_return backendSuccess;
}

QCoro::Task<std::optional<bool>> IntakeCompletion::saveProgress()
{
    if (givenCount() == 0)
        co_return std::nullopt;
    QPointer<IntakeCompletion> self(this);
    // Built before the first wait, so the intake update carries the answers as they stood at the
    // call.
    const auto request = buildRequest();
    const auto token = co_await _sendableToken();
    if (!self)
        co_return false;
    try {
        // Read first as the intake screen always did; its answer is not used.
        IntakeService intake;
        co_await intake.getInTake(this, _person.userId, token);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return false;
    // The signals are sent even when this update fails; the result is true only when both succeed.
    const bool intakeSaved = co_await _updateIntake(request, token);
    if (!self)
        co_return false;
    const bool signalsSaved = co_await MatchingApi::updateOnboardingSignals(signalsUpdate(), token);
    co_return intakeSaved &&signalsSaved;
}

QCoro::Task<bool> IntakeCompletion::resendPending(AppServices &services, QPointer<QObject> context)
{
    auto &prefs = services.preferences();
    const auto userId = co_await prefs.getUserId();
    const auto token = co_await services.tokenProvider().storedToken();
    if (!userId || userId->isEmpty() || !token || token->isEmpty())
        co_return false;
    // The flag is checked here and set below with no wait in between, so on one event loop two
    // resends cannot both get past. Checked before the waits above, it would let a second call
    // through.
    if (!prefs.getBool(pendingSyncKey(*userId)).value_or(false) || resendRunning)
        co_return false;
    resendRunning = true;
    const auto stored = [&prefs, &userId](const QString &id) {
        return prefs.getString(answerKey(id, *userId)).value_or(QString());
    };
    InTakeModelRequest request;
    request.setUserId(*userId);
    // A field left null keeps what the backend holds.
    static const QStringList intakeKeys{u"gender"_s, u"dob"_s, u"ethnicity"_s};
    for (const auto &id : intakeKeys) {
        if (const auto text = nonEmpty(stored(id)))
            request.set(id, *text);
    }
    bool confirmedUpdate = false;
    try {
        IntakeService intake;
        const auto response = co_await intake.updateIntakeAPI(context, request, *token);
        confirmedUpdate = confirmed(response);
    } catch (const std::exception &e) {
        qCDebug(lcIntakeCompletion).noquote() << u"Resending the stored intake failed: "_s + NetworkFailure::text(e);
    }
    if (confirmedUpdate) {
        co_await MatchingApi::updateOnboardingSignals(signalsFrom(stored), *token);
        // Cleared last, so a stop before this point leaves the mark set and the answers are sent
        // again by a later call.
        prefs.setBool(pendingSyncKey(*userId), false);
    }
    resendRunning = false;
    co_return confirmedUpdate;
}

} // namespace tovana
