#include "wakelock.h"

#include <QLoggingCategory>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(TOVANA_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QThread>
#endif

Q_LOGGING_CATEGORY(lcWakelock, "tovana.platform.wakelock")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
std::shared_ptr<Wakelock> &installed()
{
    static std::shared_ptr<Wakelock> wakelock;
    return wakelock;
}
} // namespace

Wakelock &Wakelock::instance()
{
    auto &w = installed();
    if (!w)
        w = std::make_shared<SystemWakelock>();
    return *w;
}

void Wakelock::setInstance(std::shared_ptr<Wakelock> wakelock)
{
    installed() = std::move(wakelock);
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
    {
        _thread.setObjectName(u"Wakelock"_s);
        _context.moveToThread(&_thread);
        _thread.start();
    }
    ~ScreenSaver()
    {
        // Behind every request already made, so a last release still goes out.
        QMetaObject::invokeMethod(&_context, [this] { _thread.quit(); }, Qt::QueuedConnection);
        _thread.wait();
    }

    void inhibit()
    {
        QMetaObject::invokeMethod(&_context, [this] {
            auto bus = QDBusConnection::sessionBus();
            if (!bus.isConnected())
                return;
            QDBusInterface screenSaver(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                                       u"org.freedesktop.ScreenSaver"_s, bus);
            if (!screenSaver.isValid())
                return;
            const QDBusReply<quint32> reply =
                screenSaver.call(u"Inhibit"_s, u"Tovana"_s, u"Keeping the screen awake"_s);
            if (reply.isValid())
                _cookie = reply.value();
            else
                qCDebug(lcWakelock).noquote() << u"[Wakelock] Inhibit failed: "_s + reply.error().message();
        }, Qt::QueuedConnection);
    }

    void release()
    {
        QMetaObject::invokeMethod(&_context, [this] {
            if (_cookie == 0)
                return;
            auto bus = QDBusConnection::sessionBus();
            QDBusInterface screenSaver(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                                       u"org.freedesktop.ScreenSaver"_s, bus);
            if (screenSaver.isValid())
                screenSaver.call(u"UnInhibit"_s, _cookie);
            _cookie = 0;
        }, Qt::QueuedConnection);
    }

private:
    QThread _thread;
    QObject _context;
    quint32 _cookie = 0; // read and written on _thread only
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
