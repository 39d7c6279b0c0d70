/*
 * Acquires what an open call needs and gives it back in two halves, with the call's features torn
 * down between them. start() must come first, since both halves do nothing without it. Three flags
 * that are never reset make each step run at most once, so one object serves one call. The
 * destructor runs whichever halves are still due.
 */
#include "call_lifecycle.h"

#include "screenshot_prevention_service.h"
#include "video_room_controller.h"

#include "foundation/env_config.h"
#include "matchmaking/video_chat_flow.h"
#include "platform/detach.h"
#include "platform/wakelock.h"
#include "shell/keyboard_shortcut_manager.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcCallLifecycle, "tovana.call.lifecycle")

CallLifecycle::CallLifecycle(ScreenshotPreventionService &screenshots, Wakelock &wakelock,
                             KeyboardShortcutManager &shortcuts, QObject *parent)
    : QObject(parent)
    , _screenshots(screenshots)
    , _wakelock(wakelock)
    , _shortcuts(shortcuts)
{
}

CallLifecycle::~CallLifecycle()
{
    // Halves already run return at their own guards. The null controller means that none is
    // unmounted or disposed from here.
    if (_started) {
        releaseFlowAndScreenshots();
        finish(nullptr);
    }
}

bool CallLifecycle::isScreenshotExempt(const std::optional<QString> &email) const
{
    if (!EnvConfig::isDeveloperBuild() || !email || email->isEmpty())
        return false;
    // The set has to hold lower-case addresses, as only the incoming one is folded here. The build
    // check above also covers sets passed in through the setter.
    return _exemptEmails.contains(email->toLower());
}

void CallLifecycle::start(const std::optional<QString> &email)
{
    if (_started)
        return;
    _started = true;
    VideoChatFlow::instance().takeOver();
    setVideoChatFlowActive(true);
    if (isScreenshotExempt(email))
        qCDebug(lcCallLifecycle) << "Screenshot prevention skipped for a test account";
    else
        detach(_screenshots.enable(), lcCallLifecycle());
    _shortcuts.suspendShortcuts();
    _wakelock.enable();
}

void CallLifecycle::releaseFlowAndScreenshots()
{
    if (!_started || _released)
        return;
    _released = true;
    setVideoChatFlowActive(false);
    detach(_screenshots.disable(), lcCallLifecycle());
}

void CallLifecycle::finish(VideoRoomController *controller)
{
    if (!_started || _finished)
        return;
    // Set before the work, so a nested or later call returns early, even one that brings a
    // controller.
    _finished = true;
    _shortcuts.resumeShortcuts();
    _wakelock.disable();
    if (controller) {
        controller->setMounted(false);
        controller->dispose();
    }
}

QSet<QString> CallLifecycle::screenshotExemptEmailsFromEnvironment()
{
    QSet<QString> out;
    if (!EnvConfig::isDeveloperBuild())
        return out;
    const auto list = qEnvironmentVariable("TOVANA_SCREENSHOT_EXEMPT_EMAILS");
    // Spaces around commas and letter case don't matter. An entry of spaces only becomes an empty
    // string, which isScreenshotExempt never matches because it turns empty addresses away first.
    for (const auto &e : list.split(u',', Qt::SkipEmptyParts))
        out.insert(e.trimmed().toLower());
    return out;
}

} // namespace tovana
