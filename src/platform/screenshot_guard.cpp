/*
 * Turns capture exclusion on or off by setting one display affinity on the application's top-level
 * windows. Enable and disable share one helper on Windows and throw elsewhere, while the fake
 * counts each call before it decides to fail. Callers reach the current root's guard through
 * instance().
 */
#include "screenshot_guard.h"

#include "service_parts.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tovana {

namespace {
#ifdef Q_OS_WIN
#ifndef WDA_EXCLUDEFROMCAPTURE
#define WDA_EXCLUDEFROMCAPTURE 0x00000011
#endif
void setAffinity(DWORD affinity)
{
    bool any = false;
    // winId() would create a native window, so windows without a platform handle are passed over.
    // If none has one, the call throws instead of reporting success.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->handle())
            continue;
        any = true;
        if (!SetWindowDisplayAffinity(reinterpret_cast<HWND>(window->winId()), affinity))
            throw ScreenshotGuardError("SetWindowDisplayAffinity failed");
    }
    if (!any)
        throw ScreenshotGuardError("no window to protect");
}
#endif
} // namespace

ScreenshotGuard &ScreenshotGuard::instance()
{
    return ServiceParts::current().get<ScreenshotGuard>([] { return std::make_shared<SystemScreenshotGuard>(); });
}

void ScreenshotGuard::setInstance(std::shared_ptr<ScreenshotGuard> guard)
{
    ServiceParts::current().set<ScreenshotGuard>(std::move(guard));
}

QCoro::Task<> SystemScreenshotGuard::enable()
{
#ifdef Q_OS_WIN
    setAffinity(WDA_EXCLUDEFROMCAPTURE);
    co_return;
#else
    // The co_return below makes this a coroutine, so the error reaches the awaiting caller, not
    // the plain call.
    throw ScreenshotGuardError("not implemented");
    co_return;
#endif
}

QCoro::Task<> SystemScreenshotGuard::disable()
{
#ifdef Q_OS_WIN
    setAffinity(WDA_NONE);
    co_return;
#else
    throw ScreenshotGuardError("not implemented");
    co_return;
#endif
}

QCoro::Task<> FakeScreenshotGuard::enable()
{
    ++enableCount;
    if (failEnable)
        throw ScreenshotGuardError("not implemented");
    co_return;
}

QCoro::Task<> FakeScreenshotGuard::disable()
{
    ++disableCount;
    if (failDisable)
        throw ScreenshotGuardError("not implemented");
    co_return;
}

} // namespace tovana
