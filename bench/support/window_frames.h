#pragma once

// A window's frame times as the benches measure them: from the start of a
// frame's synchronisation to its swap, and a list scrolled one step a frame.
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tovana::bench {

class WindowFrames
{
public:
    // `clock` is the bench's own, started before the window opened.
    WindowFrames(QQuickWindow &window, const QElapsedTimer &clock)
        : _window(window)
    {
        QObject::connect(
            &window, &QQuickWindow::beforeSynchronizing, &window, [this, &clock] { _start = clock.nsecsElapsed(); },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this, &clock] {
                lastSwap = clock.nsecsElapsed();
                if (_start >= 0)
                    times.append(double(lastSwap - _start) / 1e6);
            },
            Qt::DirectConnection);
    }

    // Asks for a frame and waits for it.
    bool next(int timeoutMs = 2000)
    {
        const auto before = times.size();
        _window.requestUpdate();
        return QTest::qWaitFor([&] { return times.size() > before; }, timeoutMs);
    }

    // Moves the list's content by `step` a frame until it reaches its start
    // (a negative step) or its end; answers the steps taken.
    int scrollToEdge(QQuickItem &list, qreal step, int maxSteps = 200'000)
    {
        const char *edge = step < 0 ? "atYBeginning" : "atYEnd";
        int steps = 0;
        while (!list.property(edge).toBool() && steps < maxSteps) {
            list.setProperty("contentY", list.property("contentY").toReal() + step);
            next();
            ++steps;
        }
        return steps;
    }

    // Milliseconds of each frame, in order.
    QList<double> times;
    // When the last frame was swapped, on the bench's clock (ns).
    qint64 lastSwap = -1;

private:
    QQuickWindow &_window;
    qint64 _start = -1;
};

} // namespace tovana::bench
