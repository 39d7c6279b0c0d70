#include "wakelock.h"

#include <QLoggingCategory>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(TOVANA_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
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
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface screenSaver(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                               u"org.freedesktop.ScreenSaver"_s, bus);
    if (!screenSaver.isValid())
        return;
    const QDBusReply<quint32> reply = screenSaver.call(u"Inhibit"_s, u"Tovana"_s, u"Keeping the screen awake"_s);
    if (reply.isValid())
        _cookie = reply.value();
    else
        qCDebug(lcWakelock).noquote() << u"[Wakelock] Inhibit failed: "_s + reply.error().message();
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
    if (_cookie == 0)
        return;
    auto bus = QDBusConnection::sessionBus();
    QDBusInterface screenSaver(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                               u"org.freedesktop.ScreenSaver"_s, bus);
    if (screenSaver.isValid())
        screenSaver.call(u"UnInhibit"_s, _cookie);
    _cookie = 0;
#endif
}

} // namespace tovana
