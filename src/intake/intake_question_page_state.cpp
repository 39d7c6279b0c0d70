/*
 * Decides when the free-text page moves on, either through submit() or by itself after a
 * recording. recordingToggled() notes the text at the start of the recording, and _onTextChange()
 * compares later text with it once the recording has stopped. _autoAdvanceScheduled keeps this to
 * one move per recording.
 */
#include "intake_question_page_state.h"

#include "intake_answer.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/haptics.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIntakeQuestion, "tovana.intake.question")

using namespace Qt::StringLiterals;

namespace tovana {

IntakeQuestionPageState::IntakeQuestionPageState(QObject *parent)
    : QObject(parent)
{
}

void IntakeQuestionPageState::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void IntakeQuestionPageState::setAnswer(IntakeAnswer *answer)
{
    if (_answer == answer)
        return;
    if (_answer)
        disconnect(_answer, nullptr, this, nullptr);
    _answer = answer;
    if (_answer)
        connect(_answer, &IntakeAnswer::textChanged, this, &IntakeQuestionPageState::_onTextChange);
    // A new answer forgets the old recording, so text already in it cannot count as spoken.
    _textAtVoiceStart = _answer ? _answer->text() : QString();
    _voiceUsed = false;
    _autoAdvanceScheduled = false;
    _isListening = false;
    Q_EMIT stateChanged();
}

bool IntakeQuestionPageState::canGoNext() const
{
    return _answer && _answer->isGiven() && !_isListening;
}

void IntakeQuestionPageState::recordingToggled(const QString &action)
{
    if (action == u"start"_s) {
        // Each start takes a fresh baseline and allows one more automatic move.
        _textAtVoiceStart = _answer ? _answer->text() : QString();
        _voiceUsed = true;
        _autoAdvanceScheduled = false;
        _isListening = true;
    } else {
        _isListening = false;
    }
    Q_EMIT stateChanged();
}

void IntakeQuestionPageState::_onTextChange()
{
    Q_EMIT stateChanged();
    const auto text = _answer ? _answer->trimmed() : QString();
    const bool changed = !text.isEmpty() && text != _textAtVoiceStart.trimmed();
    if (_voiceUsed && !_isListening && changed && !_autoAdvanceScheduled) {
        _autoAdvanceScheduled = true;
        detach(_advanceLater(), lcIntakeQuestion());
    }
}

QCoro::Task<> IntakeQuestionPageState::_advanceLater()
{
    QPointer<IntakeQuestionPageState> self(this);
    // Without services the shared clock is used, so the move still happens.
    auto &clock = _services ? _services->clock() : Clock::instance();
    co_await clock.sleep(kAutoAdvanceMs);
    if (!self)
        co_return;
    Haptics::light();
    Q_EMIT nextRequested();
}

void IntakeQuestionPageState::submit()
{
    if (!canGoNext())
        return;
    Haptics::light();
    Q_EMIT nextRequested();
}

} // namespace tovana
