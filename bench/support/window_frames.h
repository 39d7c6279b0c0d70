#pragma once

// A window's frame times as the benches measure them: from the start of a
// frame's synchronisation to its swap, and a list scrolled one step a frame.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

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

    // Waits for the next frame already asked for, in an event loop that
    // wakes for it: QTest::qWaitFor sleeps up to 10 ms between its looks,
    // which a frame's time must not count.
    bool awaitFrame(int timeoutMs = 2000)
    {
        const auto before = times.size();
        QEventLoop loop;
        const auto swapped = QObject::connect(&_window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit,
                                              Qt::QueuedConnection);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (times.size() == before)
            loop.exec();
        QObject::disconnect(swapped);
        return times.size() > before;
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
