#include "wakelock.h"

#include "service_parts.h"

#include <QLoggingCategory>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(TOVANA_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>
#endif

Q_LOGGING_CATEGORY(lcWakelock, "tovana.platform.wakelock")

using namespace Qt::StringLiterals;

namespace tovana {

Wakelock &Wakelock::instance()
{
    return ServiceParts::current().get<Wakelock>([] { return std::make_shared<SystemWakelock>(); });
}

void Wakelock::setInstance(std::shared_ptr<Wakelock> wakelock)
{
    ServiceParts::current().set<Wakelock>(std::move(wakelock));
}

#if !defined(Q_OS_WIN) && defined(TOVANA_HAVE_DBUS)
// Talks to the session bus's screen saver on a thread of its own: connecting
// to the bus (or finding there is none) and each answer take milliseconds
// that the window's first frame and the person's input should not wait for.
// Requests run one after another in the order they were made.
class SystemWakelock::ScreenSaver
{
public:
    ScreenSaver()
        : _thread(new QThread)
        , _line(new Line)
    {
        _thread->setObjectName(u"Wakelock"_s);
        _line->moveToThread(_thread);
        _thread->start();
    }
    ~ScreenSaver()
    {
        // Behind every request already made, so a last release still goes out.
        QMetaObject::invokeMethod(
            _line, [thread = _thread] { thread->quit(); }, Qt::QueuedConnection);
        // A bus that never answers must not hold up quitting: the thread is
        // then left to the ending process.
        if (!_thread->wait(QDeadlineTimer(kQuitWaitMs)))
            return;
        delete _line;
        delete _thread;
    }

    void inhibit()
    {
        QMetaObject::invokeMethod(
            _line,
            [line = _line] {
                auto bus = QDBusConnection::sessionBus();
                if (!bus.isConnected())
                    return;
                QDBusInterface screenSaver(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                                           u"org.freedesktop.ScreenSaver"_s, bus);
                if (!screenSaver.isValid())
                    return;
                const QDBusReply<quint32> reply = screenSaver.call(u"Inhibit"_s, u"Tovana"_s,
                                                                   u"Keeping the screen awake"_s);
                if (reply.isValid())
                    line->cookie = reply.value();
                else
                    qCDebug(lcWakelock).noquote() << u"[Wakelock] Inhibit failed: "_s + reply.error().message();
            },
            Qt::QueuedConnection);
    }

    void release()
    {
        QMetaObject::invokeMethod(
            _line,
            [line = _line] {
                if (line->cookie == 0)
                    return;
                auto bus = QDBusConnection::sessionBus();
                QDBusInterface screenSaver(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                                           u"org.freedesktop.ScreenSaver"_s, bus);
                if (screenSaver.isValid())
                    screenSaver.call(u"UnInhibit"_s, line->cookie);
                line->cookie = 0;
            },
            Qt::QueuedConnection);
    }

private:
    static constexpr int kQuitWaitMs = 2000;

    // Lives on the thread; the cookie is read and written there only.
    struct Line : QObject
    {
        quint32 cookie = 0;
    };
    QThread *_thread;
    Line *_line;
};
#else
class SystemWakelock::ScreenSaver
{
};
#endif

SystemWakelock::SystemWakelock() = default;

SystemWakelock::~SystemWakelock()
{
    if (_enabled)
        disable();
}

void SystemWakelock::enable()
{
    if (_enabled)
        return;
    _enabled = true;
#if defined(Q_OS_WIN)
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
#elif defined(TOVANA_HAVE_DBUS)
    if (!_screenSaver)
        _screenSaver = std::make_unique<ScreenSaver>();
    _screenSaver->inhibit();
#endif
}

void SystemWakelock::disable()
{
    if (!_enabled)
        return;
    _enabled = false;
#if defined(Q_OS_WIN)
    SetThreadExecutionState(ES_CONTINUOUS);
#elif defined(TOVANA_HAVE_DBUS)
    if (_screenSaver)
        _screenSaver->release();
#endif
}

} // namespace tovana
