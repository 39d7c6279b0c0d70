/*
 * Runs a timed offer as a small state machine: open() starts a one-second countdown,
 * selectOption() and back() move between offer and confirmation, and confirm() leads to a short
 * success state. A run ends in _close(), which stops the countdown and clears _open before
 * extendChosen or timedOut goes out, so their handlers already find the sheet closed. The _open
 * and _successShown flags guard the user actions, so a click that comes after a confirmed choice
 * or a timeout does nothing. Timers and analytics both come from the services object, which has to
 * be set before open().
 */
#include "extension_modal_controller.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "platform/clock.h"

#include <QMetaEnum>

using namespace Qt::StringLiterals;

namespace tovana {

QString ArcadeExtensionKind::name(Value value)
{
    // Analytics receive the enumerator's own spelling, such as "thirtyMinutes", so renaming an
    // enumerator changes the reported data. A value outside the enum has no key and gives an empty
    // string.
    return QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(value));
}

QString ArcadeExtensionKind::label(Value value)
{
    // The position decides: anything past the second reads as unlimited.
    if (value == fifteenMinutes)
        return u"+15 minutes"_s;
    if (value == thirtyMinutes)
        return u"+30 minutes"_s;
    // optionLabel() casts whatever int it gets, so -1 or 7 ends up here too.
    return u"Unlimited + Friend Request"_s;
}

QString ArcadeExtensionKind::successLine(Value value)
{
    if (value == fifteenMinutes)
        return u"Adding "_s + u"15"_s + u" more minutes..."_s;
    if (value == thirtyMinutes)
        return u"Adding "_s + u"30"_s + u" more minutes..."_s;
    return u"Enjoy unlimited time together!"_s;
}

ExtensionModalController::ExtensionModalController(QObject *parent)
    : QObject(parent)
{
}

ExtensionModalController::~ExtensionModalController() = default;

void ExtensionModalController::setServices(AppServices *services)
{
    // Null is ignored, so this setter cannot clear the services; the QPointer turns null by itself
    // when the object is destroyed, without a signal.
    if (!services || services == _services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

QString ExtensionModalController::timeText() const
{
    // 70 gives "1:10" and 9 gives "0:09"; the clamp keeps a negative count from printing a minus
    // sign.
    const int s = qMax(0, _secondsRemaining);
    return QString::number(s / 60) + u':' + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString ExtensionModalController::selectedLabel() const
{
    // Without this test -1 would be labelled as the unlimited option.
    return _selected < 0 ? QString() : ArcadeExtensionKind::label(ArcadeExtension(_selected));
}

QString ExtensionModalController::successLine() const
{
    return _selected < 0 ? QString() : ArcadeExtensionKind::successLine(ArcadeExtension(_selected));
}

QString ExtensionModalController::view() const
{
    // Success is tested first because confirm() leaves _confirmShown set.
    if (_successShown)
        return u"success"_s;
    if (_confirmShown && _selected >= 0)
        return u"confirm"_s;
    return u"offer"_s;
}

void ExtensionModalController::open(int extensionCount, bool wasExtended, bool isPrivateRoom)
{
    // A second open would replace _countdown while the first timer still runs, and without
    // services there is no clock to make one.
    if (_open || !_services)
        return;
    _open = true;
    _extensionCount = extensionCount;
    _secondsRemaining = kTimeoutSeconds;
    // A sheet opened again starts at the offer, not at the last choice.
    _selected = -1;
    _coverBoth = _confirmShown = _successShown = false;
    // All fields are reset before the first signal, so a handler that reads several properties
    // never sees a mix of the old and the new run.
    Q_EMIT selectionChanged();
    Q_EMIT coverBothChanged();
    Q_EMIT viewChanged();
    Q_EMIT isOpenChanged();
    Q_EMIT secondsRemainingChanged();
    _countdown = _services->clock().createTimer(this);
    _countdown->setSingleShot(false);
    connect(_countdown, &ClockTimer::timeout, this, &ExtensionModalController::_tick);
    _countdown->start(1000);
    _track(u"extension_modal_shown"_s, {{u"extension_count"_s, extensionCount},
                                        {u"has_already_extended"_s, wasExtended},
                                        {u"is_private_room"_s, isPrivateRoom},
                                        {u"is_bible_study"_s, false},
                                        {u"is_group_room"_s, false},
                                        {u"is_team_mode"_s, false},
                                        {u"timeout_seconds"_s, kTimeoutSeconds}});
}

void ExtensionModalController::selectOption(int option)
{
    // The range test relies on the enumerators being consecutive. Thirty minutes passes although
    // offeredOptions() leaves it out, and a new choice is accepted while the confirmation is
    // shown.
    if (!_open || _successShown || option < ArcadeExtension::fifteenMinutes || option > ArcadeExtension::unlimited)
        return;
    const auto value = ArcadeExtension(option);
    _track(u"extension_option_selected"_s, {{u"option"_s, ArcadeExtensionKind::name(value)},
                                            {u"option_label"_s, ArcadeExtensionKind::label(value)},
                                            {u"cover_both"_s, _coverBoth},
                                            {u"seconds_remaining"_s, _secondsRemaining}});
    _setSelected(option);
    _confirmShown = true;
    Q_EMIT viewChanged();
}

void ExtensionModalController::toggleCoverBoth()
{
    if (!_open || _successShown)
        return;
    // The event carries the value after the toggle, hence the negation before the field changes.
    _track(u"extension_cover_both_toggled"_s, {{u"cover_both"_s, !_coverBoth}, {u"is_group_mode"_s, false}});
    _coverBoth = !_coverBoth;
    Q_EMIT coverBothChanged();
}

void ExtensionModalController::back()
{
    if (!_open || _successShown)
        return;
    // Only the choice is dropped; the cover-both setting and the running countdown carry on.
    _setSelected(-1);
    _confirmShown = false;
    Q_EMIT viewChanged();
}

void ExtensionModalController::confirm()
{
    if (!_open || _successShown || _selected < 0)
        return;
    const auto value = ArcadeExtension(_selected);
    _track(u"extension_confirmed"_s, {{u"option"_s, ArcadeExtensionKind::name(value)},
                                      {u"option_label"_s, ArcadeExtensionKind::label(value)},
                                      {u"cover_both"_s, _coverBoth},
                                      {u"is_group_mode"_s, false},
                                      {u"seconds_remaining"_s, _secondsRemaining},
                                      {u"extension_count"_s, _extensionCount}});
    // Stopped before the success delay, so a timeout cannot overtake a confirmed choice.
    _stopCountdown();
    _successShown = true;
    Q_EMIT viewChanged();
    _successTimer = _services->clock().singleShot(kSuccessMs, this, [this] {
        _successTimer = nullptr;
        if (!_open)
            return;
        // Copied before _close(), because an isOpenChanged handler could open the sheet again,
        // which resets both fields.
        const int option = _selected;
        const bool coverBoth = _coverBoth;
        _close();
        Q_EMIT extendChosen(option, coverBoth);
    });
}

void ExtensionModalController::endAndNextMatch()
{
    if (!_open || _successShown)
        return;
    _track(u"extension_end_call"_s, {{u"seconds_remaining"_s, _secondsRemaining},
                                     {u"extension_count"_s, _extensionCount},
                                     {u"had_selection"_s, _selected >= 0}});
    _close();
    // Leaving early gives the caller the same signal as running out; only the analytics event
    // differs.
    Q_EMIT timedOut();
}

void ExtensionModalController::dispose()
{
    // A confirmed choice still waiting in its success delay is cancelled: dispose() 300 ms after
    // confirm() means extendChosen is not emitted.
    if (_successTimer) {
        _successTimer->stop();
        _successTimer->deleteLater();
        _successTimer = nullptr;
    }
    if (_open)
        _close();
}

void ExtensionModalController::_tick()
{
    if (!_open) {
        _stopCountdown();
        return;
    }
    --_secondsRemaining;
    Q_EMIT secondsRemainingChanged();
    if (_secondsRemaining <= 0) {
        _stopCountdown();
        _handleTimeout();
    }
}

void ExtensionModalController::_handleTimeout()
{
    // A secondsRemainingChanged handler may have closed the sheet during the last tick; this test
    // keeps timedOut from being emitted twice.
    if (!_open)
        return;
    // A choice that was selected but not confirmed is only reported here, not applied.
    _track(
        u"extension_timeout"_s,
        {{u"extension_count"_s, _extensionCount},
         {u"had_selection"_s, _selected >= 0},
         {u"selected_option"_s, _selected >= 0 ? ArcadeExtensionKind::name(ArcadeExtension(_selected)) : QVariant()}});
    _close();
    Q_EMIT timedOut();
}

void ExtensionModalController::_close()
{
    // The selection and view flags stay as they are, so the view does not jump back to the offer
    // while closing; open() resets them.
    _stopCountdown();
    _open = false;
    Q_EMIT isOpenChanged();
}

void ExtensionModalController::_stopCountdown()
{
    if (!_countdown)
        return;
    _countdown->stop();
    // _tick() gets here from the timer's own signal, so the timer must not be deleted on the spot.
    _countdown->deleteLater();
    _countdown = nullptr;
}

void ExtensionModalController::_setSelected(int option)
{
    if (_selected == option)
        return;
    _selected = option;
    Q_EMIT selectionChanged();
}

void ExtensionModalController::_track(const QString &event, const QVariantMap &properties)
{
    if (_services)
        _services->productAnalytics().track(event, properties);
}

} // namespace tovana
