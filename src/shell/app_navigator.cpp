/*
 * Keeps the route stack as a plain list and has the view follow it through signals. A change edits
 * _routes first, then asks the view for the matching move, then emits stackChanged, so listeners
 * of the last two read the finished stack. Closing routes goes through _closeFrom, except for a
 * route taken out from under others, and either way whoever awaits pushForResult gets an answer.
 * The helpers at the end hold no stack of their own and forward to the current root's navigator.
 */
#include "app_navigator.h"

#include "foundation/app_services.h"

#include "foundation/navigation_requests.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include <QPromise>

#include <algorithm>

#include <QCoroFuture>

Q_LOGGING_CATEGORY(lcNavigator, "tovana.shell.navigator")

using namespace Qt::StringLiterals;

namespace tovana {

AppNavigator::AppNavigator(QObject *parent)
    : QObject(parent)
{
    // A token that cannot be refreshed sends the person to sign-in with the
    // whole stack cleared, and the sign-in screen says why.
    connect(&NavigationRequests::instance(), &NavigationRequests::signInRequested, this, [this] {
        pushAndRemoveUntil(u"UnifiedAuthScreen"_s, {{u"notice"_s, NavigationRequests::kSessionEndedText}});
    });
}

AppNavigator &AppNavigator::instance()
{
    // The app sets its navigator on the root at start; a root that has none
    // yet (a test's, before any screen) gets a fresh one here.
    auto &root = AppServices::current();
    // The navigator gets no QObject parent because the shared pointer owns it; a parent would
    // delete it a second time.
    if (!root.navigator())
        root.setNavigator(std::make_shared<AppNavigator>(nullptr));
    return *root.navigator();
}

AppNavigator *AppNavigator::create(QQmlEngine *, QJSEngine *)
{
    auto *navigator = &instance();
    // The composition root owns the navigator. Without this the QML engine could take ownership of
    // the object that create() returns and delete it.
    QQmlEngine::setObjectOwnership(navigator, QQmlEngine::CppOwnership);
    return navigator;
}

AppNavigator *AppNavigator::state()
{
    auto &navigator = instance();
    return navigator._mounted ? &navigator : nullptr;
}

// Closing the routes also finishes pending pushForResult calls. The id counter is not reset, so an
// id from before the reset cannot match a later route.
void AppNavigator::resetForTesting()
{
    auto &navigator = instance();
    navigator._closeFrom(0);
    navigator._mounted = false;
    Q_EMIT navigator.stackChanged();
    Q_EMIT navigator.mountedChanged();
}

AppNavigator::Route AppNavigator::_route(const QString &page, const QVariantMap &arguments, const QString &presentation)
{
    return Route{page, arguments, presentation.isEmpty() ? u"page"_s : presentation, _nextRouteId++};
}

// Emits no stackChanged itself; the caller does so once its own change is complete. With three
// routes and from = 1, index 2 closes first and gets the result, then index 1 closes with an
// invalid QVariant. A negative from counts as 0, and one past the end does nothing.
void AppNavigator::_closeFrom(qsizetype from, const QVariant &result)
{
    from = std::max<qsizetype>(from, 0);
    if (from >= _routes.size())
        return;
    // The closed routes are copied and cut off before anyone is told, so a routeClosed handler
    // that reads the stack no longer finds them.
    const auto closed = _routes.mid(from);
    _routes.resize(from);
    // Top first: a page that waits on the one above hears of it before its own end.
    for (auto it = closed.crbegin(); it != closed.crend(); ++it) {
        const auto value = it == closed.crbegin() ? result : QVariant();
        // take() removes the waiter, so a result is delivered once. A route opened by a plain push
        // has no waiter and yields null here.
        if (const auto waiter = _resultWaiters.take(it->id)) {
            waiter->addResult(value);
            waiter->finish();
        }
        Q_EMIT routeClosed(it->id, value);
    }
}

void AppNavigator::attach(const QString &home, const QVariantMap &arguments)
{
    _closeFrom(0);
    _routes = {_route(home, arguments, u"page"_s)};
    if (!_mounted) {
        _mounted = true;
        Q_EMIT mountedChanged();
    }
    Q_EMIT clearAndPushRequested(home, arguments);
    Q_EMIT stackChanged();
}

void AppNavigator::detach()
{
    if (!_mounted)
        return;
    _mounted = false;
    Q_EMIT mountedChanged();
}

void AppNavigator::push(const QString &page, const QVariantMap &arguments, const QString &presentation)
{
    qCDebug(lcNavigator).noquote() << u"[AppNavigator] push "_s + page;
    _routes.append(_route(page, arguments, presentation));
    // The presentation is read back from the stored route because _route turns an empty one into
    // "page".
    Q_EMIT pushRequested(page, arguments, _routes.constLast().presentation);
    Q_EMIT stackChanged();
}

void AppNavigator::pushAndRemoveUntil(const QString &page, const QVariantMap &arguments)
{
    qCDebug(lcNavigator).noquote() << u"[AppNavigator] clear stack and push "_s + page;
    _closeFrom(0);
    _routes = {_route(page, arguments, u"page"_s)};
    Q_EMIT clearAndPushRequested(page, arguments);
    Q_EMIT stackChanged();
}

void AppNavigator::replace(const QString &page, const QVariantMap &arguments)
{
    if (_routes.isEmpty()) {
        push(page, arguments);
        return;
    }
    // Only the top route goes; a caller waiting on it gets an invalid QVariant, and the routes
    // below keep their ids and waiters.
    _closeFrom(_routes.size() - 1);
    _routes.append(_route(page, arguments, u"page"_s));
    Q_EMIT replaceRequested(page, arguments);
    Q_EMIT stackChanged();
}

bool AppNavigator::maybePop()
{
    if (!canPop())
        return false;
    pop();
    return true;
}

void AppNavigator::pop()
{
    popWithResult({});
}

void AppNavigator::popWithResult(const QVariant &result)
{
    // Guards against an empty stack only. Unlike maybePop, this closes the first route too, so a
    // caller that must keep it checks canPop first.
    if (_routes.isEmpty())
        return;
    _closeFrom(_routes.size() - 1, result);
    Q_EMIT popRequested(1);
    Q_EMIT stackChanged();
}

// The parameters are taken by value because the coroutine outlives the call, and references to the
// caller's temporaries would dangle.
QCoro::Task<QVariant> AppNavigator::pushForResult(QString page, QVariantMap arguments)
{
    push(page, arguments);
    auto waiter = std::make_shared<QPromise<QVariant>>();
    waiter->start();
    // The waiter is filed under the id of the route just pushed, which is how _closeFrom and
    // close() find it.
    _resultWaiters.insert(_routes.constLast().id, waiter);
    const auto future = waiter->future();
    co_await future;
    // result() needs a stored result, so a future that finished without one answers an invalid
    // QVariant instead.
    co_return future.resultCount() > 0 ? future.result() : QVariant();
}

void AppNavigator::popUntilFirst()
{
    // Counted before the routes are cut: with four on the stack the view is asked to pop three.
    const int count = int(_routes.size()) - 1;
    if (count <= 0)
        return;
    _closeFrom(1);
    Q_EMIT popRequested(count);
    Q_EMIT stackChanged();
}

bool AppNavigator::close(quint64 routeId)
{
    const auto at = std::find_if(_routes.cbegin(), _routes.cend(),
                                 [routeId](const Route &route) { return route.id == routeId; });
    if (at == _routes.cend() || at == _routes.cbegin())
        return false;
    const auto index = int(at - _routes.cbegin());
    if (index == _routes.size() - 1) {
        pop();
        return true;
    }
    // Only this route is taken out. _closeFrom would also drop the routes above it, which must
    // stay. The index sent to the view is the position before the removal.
    const auto closed = _routes.takeAt(index);
    if (const auto waiter = _resultWaiters.take(closed.id)) {
        waiter->addResult(QVariant());
        waiter->finish();
    }
    Q_EMIT routeClosed(closed.id, QVariant());
    Q_EMIT removeRequested(index);
    Q_EMIT stackChanged();
    return true;
}

// Emits no popRequested, since the view has already popped and would do so twice. A depth equal to
// the stack's is ignored, so a report that follows the navigator's own pop changes nothing. With
// three routes, a depth of 1 closes the upper two.
void AppNavigator::reportDepth(int depth)
{
    if (depth < 0 || depth >= _routes.size())
        return;
    _closeFrom(depth);
    Q_EMIT stackChanged();
}

QStringList AppNavigator::pageNames() const
{
    QStringList names;
    for (const auto &route : _routes)
        names.append(route.page);
    return names;
}

AppNavigatorHelpers &AppNavigatorHelpers::instance()
{
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static AppNavigatorHelpers *helpers = new AppNavigatorHelpers;
    return *helpers;
}

AppNavigatorHelpers *AppNavigatorHelpers::create(QQmlEngine *, QJSEngine *)
{
    auto *helpers = &instance();
    QQmlEngine::setObjectOwnership(helpers, QQmlEngine::CppOwnership);
    return helpers;
}

AppNavigatorHelpers &appNavigator()
{
    return AppNavigatorHelpers::instance();
}

void AppNavigatorHelpers::push(const QString &page, const QVariantMap &arguments)
{
    AppNavigator::instance().push(page, arguments);
}

void AppNavigatorHelpers::pushAndRemoveUntil(const QString &page, const QVariantMap &arguments)
{
    AppNavigator::instance().pushAndRemoveUntil(page, arguments);
}

void AppNavigatorHelpers::pushWithMagentaTransition()
{
    push(u"ProfileEditScreen"_s);
}

void AppNavigatorHelpers::toSettings()
{
    push(u"SettingsScreen"_s);
}

void AppNavigatorHelpers::toProfileEdit()
{
    pushWithMagentaTransition();
}

void AppNavigatorHelpers::toSupportAndFeedback()
{
    push(u"SupportAndFeedbackScreen"_s);
}

void AppNavigatorHelpers::toTermsAndPrivacy()
{
    QVariantMap arguments;
    arguments.insert(u"isFirstTime"_s, false);
    push(u"TermsAndPrivacy"_s, arguments);
}

void AppNavigatorHelpers::toChatHomeWrapper(const QString &message, const QString &sessionId)
{
    QVariantMap arguments;
    // A null message is left out, while an empty but non-null one is passed on. The session id is
    // left out in both cases.
    if (!message.isNull())
        arguments.insert(u"sessionMessage"_s, message);
    if (!sessionId.isEmpty()) {
        arguments.insert(u"sessionId"_s, sessionId);
        arguments.insert(u"startsOnTalk"_s, true);
    }
    pushAndRemoveUntil(u"ChatHomeWrapper"_s, arguments);
}

} // namespace tovana
