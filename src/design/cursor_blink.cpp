/*
 * Stops the text caret's blinking when input has been quiet for a set span or the window is
 * inactive, and resumes it on input. Input, window changes and a single-shot timer lead to _apply,
 * which writes the style hint only when the period changes.
 */
#include "cursor_blink.h"

#include "activity_monitor.h"

#include "platform/clock.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace tovana {

int caretFlashTime(int desktopFlashMs, bool windowActive, qint64 quietMs)
{
    if (!windowActive || quietMs >= kCaretBlinkSpanMs)
        return 0;
    return desktopFlashMs;
}

CursorBlink::CursorBlink(ActivityMonitor &activity, Clock &clock, QObject *parent)
    : QObject(parent)
    , _activity(activity)
    , _clock(clock)
    , _desktopFlashMs(QGuiApplication::styleHints()->cursorFlashTime())
    , _applied(_desktopFlashMs)
    , _lastInputMs(clock.nowMs())
{
    _timer = _clock.createTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &ClockTimer::timeout, this, &CursorBlink::_apply);
    connect(&_activity, &ActivityMonitor::inputReported, this, &CursorBlink::_onInput);
    connect(&_activity, &ActivityMonitor::windowChanged, this, &CursorBlink::_apply);
    _apply();
}

CursorBlink::~CursorBlink()
{
    QGuiApplication::styleHints()->setCursorFlashTime(_desktopFlashMs);
}

void CursorBlink::_onInput()
{
    _lastInputMs = _clock.nowMs();
    // A moving mouse reports input per event: only a steady caret needs a
    // change, and the timer, once armed, waits out the rest of the span.
    if (_applied != _desktopFlashMs || !_timer->isActive())
        _apply();
}

void CursorBlink::_apply()
{
    const qint64 quiet = _clock.nowMs() - _lastInputMs;
    const int flash = caretFlashTime(_desktopFlashMs, _activity.isWindowActive(), quiet);
    // The timer gets just the rest of the span. Input at 0 and 4000 ms leaves the first timer
    // running; it fires at 10000, finds 6000 quiet and waits 4000 more. A positive flash implies
    // quiet is below the span.
    if (flash > 0)
        _timer->start(kCaretBlinkSpanMs - quiet);
    else
        _timer->stop();
    if (flash == _applied)
        return;
    _applied = flash;
    QGuiApplication::styleHints()->setCursorFlashTime(flash);
}

} // namespace tovana
