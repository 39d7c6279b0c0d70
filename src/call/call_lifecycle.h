#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace tovana {

class KeyboardShortcutManager;
class ScreenshotPreventionService;
class VideoRoomController;
class Wakelock;

// What a call screen holds while it is open and gives back when it closes:
// the video-chat flag (the connect screen leaves the camera alone), screenshot
// prevention, the home container's shortcuts (suspended), and the screen's
// wake lock. The controller's own teardown (its timers, then the meeting
// service's dispose) comes last, once the features are gone.
class CallLifecycle : public QObject
{
    Q_OBJECT
public:
    CallLifecycle(ScreenshotPreventionService &screenshots, Wakelock &wakelock, KeyboardShortcutManager &shortcuts,
                  QObject *parent = nullptr);
    ~CallLifecycle() override;

    // Addresses whose calls may be captured: only a developer build honours
    // them, so no locally editable setting can switch the protection off.
    void setScreenshotExemptEmails(QSet<QString> lowerCaseEmails) { _exemptEmails = std::move(lowerCaseEmails); }
    // Test accounts whose calls may be captured, from the environment of a
    // developer build only (a release build has none).
    [[nodiscard]] static QSet<QString> screenshotExemptEmailsFromEnvironment();
    [[nodiscard]] bool isScreenshotExempt(const std::optional<QString> &email) const;

    // Takes the flag, protects the screen (unless exempt), suspends the
    // home shortcuts and keeps the screen awake.
    void start(const std::optional<QString> &email);
    // First half of the teardown, before the features go: the flag and
    // screenshot prevention.
    void releaseFlowAndScreenshots();
    // Second half, after the features: the shortcuts, the wake lock, then the
    // controller with its meeting service. Runs once.
    void finish(VideoRoomController *controller);

    [[nodiscard]] bool isStarted() const { return _started; }

private:
    ScreenshotPreventionService &_screenshots;
    Wakelock &_wakelock;
    KeyboardShortcutManager &_shortcuts;
    QSet<QString> _exemptEmails;
    bool _started = false;
    bool _released = false;
    bool _finished = false;
};

} // namespace tovana
