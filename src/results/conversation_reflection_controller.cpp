/*
 * Drives the reflection card as a small state machine: prePause, question and chips, then either
 * straight to submitted or through safety, from which the person can step back to chips. Each
 * public action first checks the phase it belongs to, except toggling a concern, so late or
 * repeated taps do nothing. The finishing actions and the destructor all go through submit(),
 * which sends each stage at most once and hands a self-contained coroutine its own copy of the
 * data. The answer, the chips and the texts have no signals of their own; they are announced by
 * phaseChanged, so their fields must be set before the phase moves.
 */
#include "conversation_reflection_controller.h"

#include "foundation/preferences.h"
#include "foundation/safety_api.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcReflection, "tovana.incall.reflection")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

struct Chip
{
    QString label;
    QString value;
};

// The table is also the test of what counts as an answer: answerWith() refuses a string that gets
// an empty list here, so a new answer needs its chips here and its heading in chipHeading().
QList<Chip> chipsFor(const QString &answer)
{
    if (answer == u"yes"_s)
        return {{u"Great listener"_s, u"great_listener"_s},
                {u"Shared values"_s, u"shared_values"_s},
                {u"Fun energy"_s, u"fun_energy"_s},
                {u"Went deep"_s, u"went_deep"_s}};
    if (answer == u"perhaps"_s)
        return {{u"Needs better fit"_s, u"needs_better_fit"_s},
                {u"Topic mismatch"_s, u"topic_mismatch"_s},
                {u"Not sure yet"_s, u"not_sure_yet"_s}};
    // The value of the last chip has to stay equal to kFeltUnsafe; if they differed, tapChip()
    // would send it as an ordinary final reason and the safety view would never open.
    if (answer == u"no"_s)
        return {{u"No chemistry"_s, u"no_chemistry"_s},
                {u"Different energy"_s, u"different_energy"_s},
                {u"Felt forced"_s, u"felt_forced"_s},
                {u"Felt unsafe"_s, u"felt_unsafe"_s}};
    return {};
}

const QList<Chip> &concerns()
{
    static const QList<Chip> list{
        {u"Age misrepresentation"_s, u"age_misrepresentation"_s}, {u"Disrespectful / Rude"_s, u"disrespectful"_s},
        {u"Inappropriate content"_s, u"inappropriate_content"_s}, {u"Harassment"_s, u"harassment"_s},
        {u"Made me uncomfortable"_s, u"made_uncomfortable"_s},    {u"Spam / Not genuine"_s, u"spam"_s}};
    return list;
}

QVariantList asMaps(const QList<Chip> &chips)
{
    QVariantList out;
    for (const auto &chip : chips)
        out.append(QVariantMap{{u"label"_s, chip.label}, {u"value"_s, chip.value}});
    return out;
}

} // namespace

ConversationReflectionController::ConversationReflectionController(QObject *parent)
    : QObject(parent)
{
}

ConversationReflectionController::ConversationReflectionController(AppServices &services, QString roomId,
                                                                   QString partnerUserId, QObject *parent)
    : QObject(parent)
    , _services(&services)
    , _roomId(std::move(roomId))
    , _partnerUserId(std::move(partnerUserId))
{
}

ConversationReflectionController::~ConversationReflectionController()
{
    // Someone who reached the safety view and left still tells what they chose.
    if (_answer && !_finalSent && (_phase == Phase::chips || _phase == Phase::safety)) {
        // Concerns ticked so far go along, but typed details do not, since they only reach the
        // controller through submitSafetyConcern(). After stepping back to the chips, ticked
        // concerns are left out and the bare answer is sent.
        if (_phase == Phase::safety)
            submit(false, {kFeltUnsafe}, _selectedConcerns, std::nullopt);
        else
            submit(false, {}, {}, std::nullopt);
    }
}

void ConversationReflectionController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

QString ConversationReflectionController::phaseName() const
{
    switch (_phase) {
    case Phase::prePause:
        return u"prePause"_s;
    case Phase::question:
        return u"question"_s;
    case Phase::chips:
        return u"chips"_s;
    case Phase::safety:
        return u"safety"_s;
    case Phase::submitted:
        return u"submitted"_s;
    }
    return {};
}

QString ConversationReflectionController::chipHeading() const
{
    const auto answer = this->answer();
    if (answer == u"yes"_s)
        return u"What stood out?"_s;
    if (answer == u"perhaps"_s)
        return u"What would help?"_s;
    if (answer == u"no"_s)
        return u"What felt off?"_s;
    return {};
}

QVariantList ConversationReflectionController::chips() const
{
    return asMaps(chipsFor(answer()));
}

QVariantList ConversationReflectionController::concernOptions()
{
    return asMaps(concerns());
}

QString ConversationReflectionController::thankYouText() const
{
    // Said after the fact: only a report that went out with concerns thanks
    // the person for keeping others safe.
    return _sentConcerns ? u"Thanks for helping keep Tovana safe"_s : u"Thanks for your feedback"_s;
}

void ConversationReflectionController::setPhase(Phase phase)
{
    if (_phase == phase)
        return;
    _phase = phase;
    Q_EMIT phaseChanged();
}

void ConversationReflectionController::start()
{
    if (_started)
        return;
    _started = true;
    Clock::instance().singleShot(kPrePauseMs, this, [this] {
        // Leaves the phase alone unless the card is still in its opening pause.
        if (_phase == Phase::prePause)
            setPhase(Phase::question);
    });
}

void ConversationReflectionController::answerWith(const QString &answer)
{
    if (_phase != Phase::question || chipsFor(answer).isEmpty())
        return;
    // Stored before the phase changes, because bindings to answer, chipHeading and chips reread on
    // phaseChanged and would otherwise still see no answer.
    _answer = answer;
    setPhase(Phase::chips);
}

void ConversationReflectionController::tapChip(const QString &value)
{
    if (_phase != Phase::chips)
        return;
    // Feeling unsafe sends nothing yet: the final submission waits for submitSafetyConcern(), and
    // leaving before that sends the primary one from the destructor.
    if (value == kFeltUnsafe) {
        setPhase(Phase::safety);
        return;
    }
    setPhase(Phase::submitted);
    submit(true, {value}, {}, std::nullopt);
}

void ConversationReflectionController::skip()
{
    if (_phase != Phase::chips)
        return;
    setPhase(Phase::submitted);
    // Skipping still counts as finishing: the answer goes out as final, with no attributions.
    submit(true, {}, {}, std::nullopt);
}

void ConversationReflectionController::toggleConcern(const QString &value)
{
    // Keeps the order of ticking, which is also the order sent. The selection survives
    // backToChips(), so reopening the safety view shows the earlier ticks.
    if (_selectedConcerns.contains(value))
        _selectedConcerns.removeAll(value);
    else
        _selectedConcerns.append(value);
    Q_EMIT selectedConcernsChanged();
}

void ConversationReflectionController::backToChips()
{
    if (_phase == Phase::safety)
        setPhase(Phase::chips);
}

void ConversationReflectionController::submitSafetyConcern(const QString &details)
{
    // At least one ticked concern is required; details alone are not enough to submit.
    if (_phase != Phase::safety || _selectedConcerns.isEmpty())
        return;
    // Trimming comes first, so outer blanks use up none of the 300 UTF-16 units: 5 spaces followed
    // by 300 letters keep all 300 letters. Text made only of blanks ends up empty and is sent as
    // no details.
    const auto trimmed = details.trimmed().left(300);
    // Must precede setPhase(), since thankYouText is reread on phaseChanged and would otherwise
    // show the general thanks.
    _sentConcerns = true;
    setPhase(Phase::submitted);
    submit(true, {kFeltUnsafe}, _selectedConcerns, trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
}

void ConversationReflectionController::submit(bool isFinal, QStringList attributions, QStringList concernValues,
                                              std::optional<QString> details)
{
    // Nothing is sent without an answer, nor twice for the same stage. The flag is set before the
    // request starts and is not reset on failure, so a failed submission is not tried again.
    if ((isFinal && _finalSent) || (!isFinal && _primarySent) || !_answer)
        return;
    (isFinal ? _finalSent : _primarySent) = true;
    CallFeedback feedback;
    feedback.roomId = _roomId;
    feedback.partnerUserId = _partnerUserId;
    feedback.response = *_answer;
    feedback.attributions = std::move(attributions);
    feedback.concerns = std::move(concernValues);
    feedback.details = std::move(details);
    feedback.submissionStage = isFinal ? u"final"_s : u"primary"_s;
    feedback.isFinal = isFinal;
    // Runs on its own: a primary submission outlives the card.
    detach(_submitFeedback(_services, std::move(feedback)), lcReflection());
}

// Static and taking its arguments by value, so the coroutine's frame owns all it needs and never
// touches the controller, which may already be destroyed while the request runs. The services
// pointer is only checked for null here; with none, the submission ends silently.
QCoro::Task<> ConversationReflectionController::_submitFeedback(QPointer<AppServices> services, CallFeedback feedback)
{
    if (!services)
        co_return;
    // Copied now because feedback is moved into the request before the warning below needs its
    // stage.
    const auto stage = feedback.submissionStage;
    SafetyApi api;
    auto sending = api.submitFeedbackV2SignedIn(std::move(feedback));
    const auto response = co_await std::move(sending);
    // Failures reach only the log, as the card has already thanked the person or is gone; being
    // signed out is not logged at all.
    if (!response.isSuccess() && response.reason() != ApiError::Reason::SignedOut) {
        qCWarning(lcReflection).noquote() << u"FeedbackV2: Error submitting ("_s + stage + u"): "_s
                                                 + response.errorMessage().value_or(u"Unknown error"_s);
    }
}

} // namespace tovana
