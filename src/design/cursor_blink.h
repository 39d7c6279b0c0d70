#pragma once

#include <QObject>

namespace tovana {

class ActivityMonitor;
class Clock;
class ClockTimer;

// How long a text caret blinks after the person's last input, as GTK's
// cursor-blink-timeout: a blink redraws the whole window twice a second, and
// a caret left blinking in an idle window costs as much as a spinner.
inline constexpr qint64 kCaretBlinkSpanMs = 10'000;

// The caret's flash period: the desktop's while the window is active and the
// person gave input within the blink span; otherwise 0, a steady caret.
[[nodiscard]] int caretFlashTime(int desktopFlashMs, bool windowActive, qint64 quietMs);

// Applies caretFlashTime to the application's style hints, which every text
// field follows at once (its blink timer restarts with the new period).
class CursorBlink : public QObject
{
    Q_OBJECT
public:
    // The desktop's flash period is read once, here.
    CursorBlink(ActivityMonitor &activity, Clock &clock, QObject *parent = nullptr);
    // Gives the desktop's period back.
    ~CursorBlink() override;

    [[nodiscard]] int flashTime() const { return _applied; }

private:
    void _onInput();
    void _apply();

    ActivityMonitor &_activity;
    Clock &_clock;
    ClockTimer *_timer = nullptr;
    int _desktopFlashMs = 0;
    int _applied = 0;
    qint64 _lastInputMs = 0;
};

} // namespace tovana
