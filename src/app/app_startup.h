#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>

class QQmlApplicationEngine;

namespace tovana {

class AppRoot;
class AppServices;
class LinkSource;

// Brings the process up in its fixed order, each step awaited before the
// next, then starts the root. Each step is its own method so tests can
// record the order.
class AppStartup : public QObject
{
    Q_OBJECT
public:
    AppStartup();
    ~AppStartup() override;

    // Makes the composition root (current from then on, with the shell's
    // navigator set on it, and the links main listens for when given) and
    // runs the sequence.
    void run(QQmlApplicationEngine &engine, std::shared_ptr<LinkSource> links = nullptr);
    QCoro::Task<> runSequence(QQmlApplicationEngine *engine);

    [[nodiscard]] AppRoot *root() const { return _root.get(); }
    // nullptr until run(); a test drives runSequence with a root of its own.
    [[nodiscard]] AppServices *services() const { return _services.get(); }

    // Configures the identity client once per process; a failure is logged
    // and start-up goes on.
    static QCoro::Task<> configureIdentityClient();

Q_SIGNALS:
    void rootLoaded();

protected:
    virtual void setSystemStatusBarStyle();
    virtual void bindToolkit(QQmlApplicationEngine *engine);
    virtual void logPushDeferred();
    virtual QCoro::Task<> initStorage();
    virtual QCoro::Task<> initFeatureFlags();
    virtual void printConfiguration();
    virtual QCoro::Task<> initDeviceFingerprint();
    virtual QCoro::Task<> initEndpointVersion();
    virtual void createLoadingStateManager();
    virtual QString readLanguageCode();
    virtual QCoro::Task<> configureIdentity();
    virtual void lockOrientation();
    virtual void enableWakelock();
    virtual QCoro::Task<> initAuthBridge();
    virtual void startRoot(QQmlApplicationEngine *engine, const QString &languageCode);

private:
    // Declared first: everything the app root builds uses the services.
    std::unique_ptr<AppServices> _services;
    std::unique_ptr<AppRoot> _root;
};

} // namespace tovana
