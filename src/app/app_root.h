#pragma once

#include "platform/app_lifecycle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace tovana {

class ClockTimer;

// The root component's state: starts the app-wide services without waiting
// for them, keeps the screen awake while the person is active (ten idle
// minutes let it sleep), and reports the app's moves between foreground
// and background.
class AppRoot : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kInactivityMs = 600'000;

    explicit AppRoot(QString languageCode, QObject *parent = nullptr);
    ~AppRoot() override;

    void initState();
    void didChangeAppLifecycleState(AppLifecycle::State state);
    // A tap, a scale gesture or a scroll anywhere in the window.
    void onUserActivity();
    void resetWakelockTimer();

    [[nodiscard]] QString languageCode() const { return _languageCode; }
    [[nodiscard]] bool isInactivityTimerActive() const;

protected:
    // The starters, each catching its own failures.
    virtual QCoro::Task<> initializeAnalytics();
    virtual QCoro::Task<> initializeAdjust();
    virtual QCoro::Task<> initializeMetaSdk();
    virtual QCoro::Task<> initializeNotificationService();
    virtual QCoro::Task<> initializeUpdateChecker();
    virtual void initializeCallService();
    virtual void initializeDeepLinks();

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tells the desktop's background state whether every window is out of sight.
    void reportDesktopBackground();

private:
    void _cancelInactivityTimer();

    QString _languageCode;
    ClockTimer *_inactivityTimer = nullptr;
    bool _observing = false;
};

} // namespace tovana
