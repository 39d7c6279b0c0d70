#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

template<typename T>
class QPromise;
class QJSEngine;
class QQmlEngine;

namespace tovana {

// The app's one navigator, reachable where no screen exists (notification
// taps, links, the sign-in redirect). It keeps the route stack and asks the
// root window's StackView to perform each change; the view reports pops it
// made on its own (a back button) through reportDepth.
class AppNavigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QString topPage READ topPage NOTIFY stackChanged)
    Q_PROPERTY(bool mounted READ isMounted NOTIFY mountedChanged)
public:
    struct Route
    {
        QString page;
        QVariantMap arguments;
        QString presentation; // "page", or "drawer" for a panel over the route below
        quint64 id = 0;       // unique for the navigator's life
    };

    // One per composition root; code reaches it through instance(). Not
    // default-constructible, so the QML engine takes the root's through create().
    explicit AppNavigator(QObject *parent);

    static AppNavigator &instance();
    static AppNavigator *create(QQmlEngine *, QJSEngine *);
    // The navigator while the root has built its view; nullptr before.
    [[nodiscard]] static AppNavigator *state();
    // An empty, detached navigator (tests).
    static void resetForTesting();

    // The root window's view is built and shows `home` as its only route.
    Q_INVOKABLE void attach(const QString &home, const QVariantMap &arguments = {});
    Q_INVOKABLE void detach();

    Q_INVOKABLE void push(const QString &page, const QVariantMap &arguments = {},
                          const QString &presentation = QStringLiteral("page"));
    // Pushes the page and removes every route below it.
    Q_INVOKABLE void pushAndRemoveUntil(const QString &page, const QVariantMap &arguments = {});
    Q_INVOKABLE void replace(const QString &page, const QVariantMap &arguments = {});
    [[nodiscard]] Q_INVOKABLE bool canPop() const { return _routes.size() > 1; }
    // Closes the top route when one lies above the first; answers whether it did.
    Q_INVOKABLE bool maybePop();
    Q_INVOKABLE void pop();
    // Closes the top route and hands the value to whoever pushed it for a
    // result; a route closed any other way answers an invalid QVariant.
    Q_INVOKABLE void popWithResult(const QVariant &result);
    // Pushes the page and finishes when that route closes, with its result.
    QCoro::Task<QVariant> pushForResult(QString page, QVariantMap arguments = {});
    Q_INVOKABLE void popUntilFirst();
    // Closes that route wherever it lies, leaving the routes above it in
    // place (a page that closes itself by identity, not as "the top"). The
    // first route is never closed. False when the route is not on the stack.
    Q_INVOKABLE bool close(quint64 routeId);
    // The id of the route on top, 0 with none.
    [[nodiscard]] quint64 topRouteId() const { return _routes.isEmpty() ? 0 : _routes.constLast().id; }
    // The view popped on its own down to this depth.
    Q_INVOKABLE void reportDepth(int depth);

    [[nodiscard]] int depth() const { return int(_routes.size()); }
    [[nodiscard]] QString topPage() const { return _routes.isEmpty() ? QString() : _routes.constLast().page; }
    [[nodiscard]] const QList<Route> &routes() const { return _routes; }
    [[nodiscard]] QStringList pageNames() const;
    [[nodiscard]] bool isMounted() const { return _mounted; }

Q_SIGNALS:
    void pushRequested(const QString &page, const QVariantMap &arguments, const QString &presentation);
    void replaceRequested(const QString &page, const QVariantMap &arguments);
    void clearAndPushRequested(const QString &page, const QVariantMap &arguments);
    void popRequested(int count);
    // The view drops the page at this index, which is not the top one.
    void removeRequested(int index);
    void stackChanged();
    void mountedChanged();
    // A route left the stack (popped, replaced or cleared) with its result.
    void routeClosed(quint64 routeId, const QVariant &result);

private:
    Route _route(const QString &page, const QVariantMap &arguments, const QString &presentation);
    // Drops the routes from `from` up, the top one with `result`.
    void _closeFrom(qsizetype from, const QVariant &result = {});

    QList<Route> _routes;
    quint64 _nextRouteId = 1;
    QHash<quint64, std::shared_ptr<QPromise<QVariant>>> _resultWaiters;
    bool _mounted = false;
};

// The push helpers of the side menu, the profile page and the call results:
// each opens one screen through the app's navigator.
class AppNavigatorHelpers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppNavigatorHelpers &instance();
    static AppNavigatorHelpers *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void push(const QString &page, const QVariantMap &arguments = {});
    Q_INVOKABLE void pushAndRemoveUntil(const QString &page, const QVariantMap &arguments = {});
    Q_INVOKABLE void pushWithMagentaTransition();
    Q_INVOKABLE void toSettings();
    Q_INVOKABLE void toProfileEdit();
    Q_INVOKABLE void toSupportAndFeedback();
    Q_INVOKABLE void toTermsAndPrivacy();
    // The home container alone on the stack, with an optional first message;
    // with a session it opens on the talk tab and continues that session.
    Q_INVOKABLE void toChatHomeWrapper(const QString &message = {}, const QString &sessionId = {});

private:
    AppNavigatorHelpers() = default;
};

// The shared helper instance.
AppNavigatorHelpers &appNavigator();

} // namespace tovana
