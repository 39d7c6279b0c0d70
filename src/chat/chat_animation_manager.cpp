/*
 * Runs the companion's animations on clock time. ClockAnimation keeps a start value and a start
 * time and works out its current value on demand, while a single-shot timer marks the end of each
 * leg. ChatAnimationManager owns three of them: the idle one takes its duration from the loaded
 * animation file, and its completed signal swaps the file and starts the next run, which keeps the
 * cycle going. Nothing plays before initialize, and dispose is final, since a disposed manager
 * refuses to be initialised again.
 */
#include "chat_animation_manager.h"

#include "lottie_duration.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcChatAnimation, "tovana.chat.animation")

namespace tovana {

// --- ClockAnimation ------------------------------------------------------

ClockAnimation::ClockAnimation(qint64 durationMs, QObject *parent)
    : QObject(parent)
    , _durationMs(durationMs)
    , _timer(Clock::instance().createTimer(this))
{
    connect(_timer, &ClockTimer::timeout, this, &ClockAnimation::onTimeout);
}

// While running, the value is the start value plus or minus the elapsed share of the duration.
// With 1000 ms and 300 ms elapsed, a run forward from 0.25 gives 0.55 and a run back from 1 gives
// 0.7. The clamp covers a timer that fires late, when the share has already passed 1.
double ClockAnimation::value() const
{
    if (!_running || _durationMs <= 0)
        return _value;
    const double progressed = double(Clock::instance().nowMs() - _startedAtMs) / double(_durationMs);
    const double v = _reversing ? _startValue - progressed : _startValue + progressed;
    return std::clamp(v, 0.0, 1.0);
}

void ClockAnimation::forward()
{
    if (_durationMs <= 0)
        return;
    // The current value is taken first, because value() depends on the direction, start value and
    // start time that are overwritten below.
    _value = value();
    _timer->stop();
    _repeating = false;
    _reversing = false;
    _startValue = _value;
    _startedAtMs = Clock::instance().nowMs();
    _running = true;
    _timer->setSingleShot(true);
    // Only the remaining distance is timed, so the speed stays the same: from 0.25 with 1000 ms
    // the timer gets 750 ms. At 1 it gets 0 ms.
    _timer->start(std::max<qint64>(0, std::llround((1.0 - _value) * double(_durationMs))));
}

// Starts like forward, with a shortened first leg if the value is above 0, but the repeating flag
// makes onTimeout turn round instead of emitting completed.
void ClockAnimation::repeatWithReverse()
{
    if (_durationMs <= 0)
        return;
    _value = value();
    _timer->stop();
    _repeating = true;
    _reversing = false;
    _startValue = _value;
    _startedAtMs = Clock::instance().nowMs();
    _running = true;
    _timer->setSingleShot(true);
    _timer->start(std::max<qint64>(0, std::llround((1.0 - _value) * double(_durationMs))));
}

void ClockAnimation::stop()
{
    // Must be read before the running flag is cleared, since value() returns the stored number
    // once the animation is not running.
    _value = value();
    _running = false;
    _timer->stop();
}

void ClockAnimation::reset()
{
    stop();
    _value = 0;
}

void ClockAnimation::onTimeout()
{
    if (!_running)
        return;
    if (!_repeating) {
        _value = 1;
        // The run is marked as over before completed is emitted, because a listener may start the
        // next run from within the signal, as onAnimationCompleted does. Nothing is changed after
        // the emit, so that new run stays intact.
        _running = false;
        Q_EMIT completed();
        return;
    }
    // Turn at either end and run the whole way back.
    _reversing = !_reversing;
    _value = _reversing ? 1.0 : 0.0;
    _startValue = _value;
    _startedAtMs = Clock::instance().nowMs();
    // The timer is single-shot, so each turn has to arm it again, now for the whole duration.
    _timer->start(_durationMs);
}

// --- ChatAnimationManager -------------------------------------------------

namespace {
QString lifecycleName(AppLifecycle::State state)
{
    switch (state) {
    case AppLifecycle::State::Resumed:
        return u"resumed"_s;
    case AppLifecycle::State::Inactive:
        return u"inactive"_s;
    case AppLifecycle::State::Hidden:
        return u"hidden"_s;
    case AppLifecycle::State::Paused:
        return u"paused"_s;
    case AppLifecycle::State::Detached:
        return u"detached"_s;
    }
    return {};
}
} // namespace

ChatAnimationManager::ChatAnimationManager(QObject *parent)
    : QObject(parent)
    , _assetLoader(&ChatAnimationManager::loadBundledAsset)
{
}

ChatAnimationManager::~ChatAnimationManager()
{
    if (!_isDisposed)
        dispose();
}

// Reads from the Qt resource system. The ":/" prefix here and "qrc:/" in currentAnimationUrl name
// the same resource, so the parsed duration belongs to the file the view is given. A file that
// cannot be opened is reported by throwing, which loadAndPlayAnimation catches.
QByteArray ChatAnimationManager::loadBundledAsset(const QString &assetPath)
{
    QFile file(u":/"_s + assetPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(u"Unable to load asset: %1"_s.arg(assetPath).toStdString());
    return file.readAll();
}

QUrl ChatAnimationManager::currentAnimationUrl() const
{
    return QUrl(u"qrc:/"_s + _currentAnimationAsset);
}

QCoro::Task<> ChatAnimationManager::initialize()
{
    if (_isInitialized || _isDisposed) {
        qCDebug(lcChatAnimation).noquote()
            << u"⚠️ ChatAnimationManager: Already initialized or disposed, skipping initialization"_s;
        co_return;
    }
    qCDebug(lcChatAnimation).noquote() << u"🎬 ChatAnimationManager: Initializing animations and lifecycle"_s;
    // The controllers must exist before loadAndPlayAnimation runs below, as it returns at once
    // without an idle controller.
    initializeAnimationControllers();

    _lifecycleConnection = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                   &ChatAnimationManager::didChangeAppLifecycleState);
    if (!_lifecycleConnection) {
        qCDebug(lcChatAnimation).noquote()
            << u"⚠️ ChatAnimationManager: Observer registration issue: "_s + u"lifecycle signal unavailable"_s;
    }
    // Palette changes stand for the platform's brightness switch.
    if (auto *app = QCoreApplication::instance()) {
        // A filter on the application object sees the events of other objects too, which is why
        // eventFilter compares the watched object.
        app->installEventFilter(this);
        _observedApp = app;
    }

    _scrollListenerAttached = true;
    loadAndPlayAnimation();
    _isInitialized = true;
    qCDebug(lcChatAnimation).noquote() << u"✅ ChatAnimationManager: Initialization complete"_s;
    co_return;
}

void ChatAnimationManager::initializeAnimationControllers()
{
    qCDebug(lcChatAnimation).noquote() << u"🎨 ChatAnimationManager: Setting up animation controllers"_s;
    // The scale (1.0 → 1.1) rides on the first, the pulse (1.0 → 1.2) and the
    // fade (0.3 → 0.0) on the second; both with an ease-in-out curve in the view.
    _animationController = new ClockAnimation(kControllerDurationMs, this);
    _controllerAnimation = new ClockAnimation(kControllerDurationMs, this);
    _controllerAnimation->repeatWithReverse();
    // Created with no duration, so forward does nothing on it until loadAndPlayAnimation has set
    // the length read from a file.
    _idleController = new ClockAnimation(0, this);
    connect(_idleController, &ClockAnimation::completed, this, &ChatAnimationManager::onAnimationCompleted);
}

// Loading and parsing come before any change of state: if either throws, the error is logged, the
// idle controller is not started, and neither the run count nor a signal moves.
void ChatAnimationManager::loadAndPlayAnimation()
{
    if (_isDisposed || !_idleController)
        return;
    try {
        const QByteArray bytes = _assetLoader(_currentAnimationAsset);
        const qint64 duration = LottieDuration::parseMs(bytes);
        _idleController->setDurationMs(duration);
        _idleController->forward();
        // The count goes up with each run started here, so a view can tell a new run from the
        // previous one by idleRun.
        ++_idleRun;
        Q_EMIT animationChanged();
        Q_EMIT idleRunningChanged();
    } catch (const std::exception &e) {
        qCWarning(lcChatAnimation).noquote()
            << u"❌ ChatAnimationManager: Failed to load animation: "_s + QString::fromUtf8(e.what());
    }
}

// Flips the flag and picks the file from it. The manager begins with the flag true and the
// blinking file, so the first completion selects the look to the side, the second blinking again.
void ChatAnimationManager::onAnimationCompleted()
{
    if (_isDisposed)
        return;
    Q_EMIT updateRequested();
    _playBlinkingNext = !_playBlinkingNext;
    _currentAnimationAsset = QString::fromLatin1(_playBlinkingNext ? kBlinkingAsset : kLookSideAsset);
    // Without the return to 0 the next forward would begin at 1 and end after 0 ms.
    _idleController->reset();
    Q_EMIT animationChanged();
    loadAndPlayAnimation();
}

void ChatAnimationManager::notifyScrolled(double offset, double distanceToEnd)
{
    if (_scrollListenerAttached)
        Q_EMIT scrolled(offset, distanceToEnd);
}

// Only Paused and Resumed act; the other states are just logged.
void ChatAnimationManager::didChangeAppLifecycleState(AppLifecycle::State state)
{
    qCDebug(lcChatAnimation).noquote() << u"📱 ChatAnimationManager: App lifecycle state changed: "_s
                                              + lifecycleName(state);
    if (_isDisposed || !_idleController)
        return;
    switch (state) {
    case AppLifecycle::State::Resumed:
        qCDebug(lcChatAnimation).noquote() << u"📱 App resumed"_s;
        // forward continues from the frozen value: a 3000 ms run paused at 0.4 plays for its
        // remaining 1800 ms. If the run was never stopped, it is timed again from its present
        // value and ends when it would have anyway.
        if (_idleController->isRunning() || _pausedByLifecycle) {
            _pausedByLifecycle = false;
            _idleController->forward();
            Q_EMIT idleRunningChanged();
        }
        break;
    case AppLifecycle::State::Inactive:
        qCDebug(lcChatAnimation).noquote() << u"📱 App inactive"_s;
        break;
    case AppLifecycle::State::Hidden:
        qCDebug(lcChatAnimation).noquote() << u"📱 App hidden"_s;
        break;
    case AppLifecycle::State::Paused:
        qCDebug(lcChatAnimation).noquote() << u"📱 App paused"_s;
        if (_idleController->isRunning()) {
            _idleController->stop();
            // Set only when a run was really stopped, so that Resumed does not start an idle
            // animation that was not playing.
            _pausedByLifecycle = true;
            Q_EMIT idleRunningChanged();
        }
        break;
    case AppLifecycle::State::Detached:
        qCDebug(lcChatAnimation).noquote() << u"📱 App detached"_s;
        break;
    }
}

// Freezes the endless pulse at its current value; the idle cycle is left running.
void ChatAnimationManager::didHaveMemoryPressure()
{
    qCDebug(lcChatAnimation).noquote() << u"💾 ChatAnimationManager: Memory pressure detected"_s;
    if (_controllerAnimation && _controllerAnimation->isRunning())
        _controllerAnimation->stop();
}

void ChatAnimationManager::didChangePlatformBrightness()
{
    qCDebug(lcChatAnimation).noquote() << u"🌙 ChatAnimationManager: Platform brightness changed"_s;
    if (!_isDisposed)
        Q_EMIT updateRequested();
}

bool ChatAnimationManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _observedApp && event->type() == QEvent::ApplicationPaletteChange)
        didChangePlatformBrightness();
    // The palette event is only observed; the base class result lets it travel on to its receiver.
    return QObject::eventFilter(watched, event);
}

// Works before initialize as well, since each pointer and connection is tested first. The
// destructor calls it if nobody did.
void ChatAnimationManager::dispose()
{
    if (_isDisposed) {
        qCDebug(lcChatAnimation).noquote() << u"⚠️ ChatAnimationManager: Already disposed, skipping"_s;
        return;
    }
    qCDebug(lcChatAnimation).noquote() << u"🧹 ChatAnimationManager: Disposing resources"_s;
    if (_lifecycleConnection)
        disconnect(_lifecycleConnection);
    if (_observedApp)
        _observedApp->removeEventFilter(this);
    _observedApp.clear();

    // Only the chat screen's own interceptor: other screens keep theirs.
    if (_backInterceptor) {
        BackButtonDispatcher::instance().remove(*_backInterceptor);
        _backInterceptor.reset();
    }

    _scrollListenerAttached = false;
    for (ClockAnimation *animation : {_animationController, _idleController, _controllerAnimation}) {
        if (animation) {
            animation->stop();
            // Deferred, because dispose may be reached from a signal that one of these controllers
            // is emitting.
            animation->deleteLater();
        }
    }
    _animationController = nullptr;
    _idleController = nullptr;
    _controllerAnimation = nullptr;

    _isDisposed = true;
    _isInitialized = false;
    qCDebug(lcChatAnimation).noquote() << u"✅ ChatAnimationManager: Resources disposed"_s;
    // Emitted after the pointers are cleared, so a binding that reads idleRunning again gets
    // false.
    Q_EMIT idleRunningChanged();
}

void ChatUILayoutManager::dispose()
{
    qCDebug(lcChatAnimation).noquote() << u"🧹 Disposing ChatUILayoutManager"_s;
    qCDebug(lcChatAnimation).noquote() << u"✅ ChatUILayoutManager disposed"_s;
}

void ChatWidgetRenderer::dispose()
{
    qCDebug(lcChatAnimation).noquote() << u"🧹 Disposing ChatWidgetRenderer"_s;
    qCDebug(lcChatAnimation).noquote() << u"✅ ChatWidgetRenderer disposed"_s;
}

} // namespace tovana
