#pragma once

#include "platform/app_lifecycle.h"
#include "platform/back_button_dispatcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tovana {

class ClockTimer;

// A value running from 0 to 1 over a duration in clock time, forwards once or
// back and forth without end; the animation manager's controllers.
class ClockAnimation : public QObject
{
    Q_OBJECT
public:
    explicit ClockAnimation(qint64 durationMs, QObject *parent = nullptr);

    void setDurationMs(qint64 ms) { _durationMs = ms; }
    [[nodiscard]] qint64 durationMs() const { return _durationMs; }
    // Runs to 1 from the current value; does nothing without a duration.
    void forward();
    // Runs 0 → 1 → 0 … until stopped.
    void repeatWithReverse();
    // Freezes at the current value.
    void stop();
    // Stops and returns to 0.
    void reset();

    [[nodiscard]] bool isRunning() const { return _running; }
    [[nodiscard]] double value() const;

Q_SIGNALS:
    // A forward run reached 1.
    void completed();

private:
    void onTimeout();

    qint64 _durationMs;
    ClockTimer *_timer = nullptr;
    bool _running = false;
    bool _repeating = false;
    bool _reversing = false;
    double _startValue = 0;
    qint64 _startedAtMs = 0;
    double _value = 0;
};

// The chat screen's companion animations: the idle cycle that alternates
// blinking with a look to the side and a smile (each run lasts as long as its
// animation file), the pulse behind the companion, and the reaction to the
// application's lifecycle. The screen creates it at start-up and disposes it
// when it closes.
class ChatAnimationManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat screen creates its animation manager")
    Q_PROPERTY(QString currentAnimationAsset READ currentAnimationAsset NOTIFY animationChanged)
    Q_PROPERTY(QUrl currentAnimationUrl READ currentAnimationUrl NOTIFY animationChanged)
    Q_PROPERTY(int idleRun READ idleRun NOTIFY animationChanged)
    Q_PROPERTY(bool idleRunning READ isIdleRunning NOTIFY idleRunningChanged)

public:
    // Returns the bytes of an animation file; throws when it cannot.
    using AssetLoader = std::function<QByteArray(const QString &assetPath)>;

    static constexpr auto kBlinkingAsset = "assets/animations/just_blinking_animation.json";
    static constexpr auto kLookSideAsset = "assets/animations/look_side_and_smile.json";
    static constexpr qint64 kControllerDurationMs = 1000;

    explicit ChatAnimationManager(QObject *parent = nullptr);
    ~ChatAnimationManager() override;

    QCoro::Task<> initialize();
    void dispose();

    // The chat screen's own back-button interceptor, removed on dispose.
    void setBackButtonInterceptor(BackButtonDispatcher::Id id) { _backInterceptor = id; }
    void setAssetLoader(AssetLoader loader) { _assetLoader = std::move(loader); }

    // The conversation list scrolled; passed on as scrolled() while the
    // manager is initialised.
    Q_INVOKABLE void notifyScrolled(double offset, double distanceToEnd);

    void didChangeAppLifecycleState(AppLifecycle::State state);
    void didHaveMemoryPressure();
    void didChangePlatformBrightness();

    [[nodiscard]] QString currentAnimationAsset() const { return _currentAnimationAsset; }
    [[nodiscard]] QUrl currentAnimationUrl() const;
    [[nodiscard]] int idleRun() const { return _idleRun; }
    [[nodiscard]] bool isIdleRunning() const { return _idleController && _idleController->isRunning(); }
    [[nodiscard]] bool playBlinkingNext() const { return _playBlinkingNext; }
    [[nodiscard]] bool isInitialized() const { return _isInitialized; }
    [[nodiscard]] bool isDisposed() const { return _isDisposed; }
    [[nodiscard]] ClockAnimation *idleController() const { return _idleController; }
    [[nodiscard]] ClockAnimation *pulseController() const { return _controllerAnimation; }
    [[nodiscard]] ClockAnimation *scaleController() const { return _animationController; }

    // The animation files as the app ships them.
    [[nodiscard]] static QByteArray loadBundledAsset(const QString &assetPath);

Q_SIGNALS:
    void animationChanged();
    void idleRunningChanged();
    // The conversation list scrolled (offset from the top, distance to the end).
    void scrolled(double offset, double distanceToEnd);
    // The screen's look may have changed (an idle animation ended, the
    // platform's brightness changed).
    void updateRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initializeAnimationControllers();
    void loadAndPlayAnimation();
    void onAnimationCompleted();

    AssetLoader _assetLoader;
    std::optional<BackButtonDispatcher::Id> _backInterceptor;

    ClockAnimation *_animationController = nullptr;
    ClockAnimation *_controllerAnimation = nullptr;
    ClockAnimation *_idleController = nullptr;
    QMetaObject::Connection _lifecycleConnection;
    QPointer<QObject> _observedApp;
    QString _currentAnimationAsset = QString::fromLatin1(kBlinkingAsset);
    bool _playBlinkingNext = true;
    // The idle run a pause stopped; resumed with the app.
    bool _pausedByLifecycle = false;
    bool _scrollListenerAttached = false;
    int _idleRun = 0;
    bool _isInitialized = false;
    bool _isDisposed = false;
};

// Two helpers the chat screen creates and disposes with it; they keep nothing.
class ChatUILayoutManager
{
public:
    void initialize() {}
    void dispose();
};

class ChatWidgetRenderer
{
public:
    void initialize() {}
    void dispose();
};

} // namespace tovana
