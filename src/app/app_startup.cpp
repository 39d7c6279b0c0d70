#include "app_startup.h"

#include "first_frame_reporter.h"
#include "foundation/env_config.h"
#include "foundation/update_checker_service.h"
#include "frame/frame_setup.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

Q_LOGGING_CATEGORY(lcStartup, "tovana.app.startup")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

QCoro::Task<> forcedUpdateCheck(QPointer<QObject> root)
{
    const auto result = co_await UpdateCheckerService::instance().forceCheckForUpdates();
    if (result.hasUpdate && root)
        qCDebug(lcStartup).noquote() << u"✅ Update available, stored for display when app is ready"_s;
}

// Started by the root without being awaited; the outcome is only logged.
QCoro::Task<> initializeUpdateChecker(QPointer<QObject> root)
{
    try {
        co_await UpdateCheckerService::instance().initialize();
        if (root)
            Clock::instance().singleShot(2000, root, [root] { forcedUpdateCheck(root); });
    } catch (const std::exception &error) {
        qCDebug(lcStartup).noquote() << u"Error initializing update checker: "_s + QString::fromUtf8(error.what());
    }
}

} // namespace

void AppStartup::run(QQmlApplicationEngine &engine)
{
    engine.addImportPath(u"qrc:/qt/qml"_s);
    FrameSetup::initialize();
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, qApp,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    _run(&engine);
}

QCoro::Task<> AppStartup::_run(QQmlApplicationEngine *engine)
{
    QPointer<QQmlApplicationEngine> guard(engine);
    EnvConfig::debugPrintConfig();
    if (!guard)
        co_return;
    guard->load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s));
    if (!guard->rootObjects().isEmpty())
        reportFirstFrame(qobject_cast<QQuickWindow *>(guard->rootObjects().constFirst()));
    if (!guard->rootObjects().isEmpty())
        initializeUpdateChecker(guard->rootObjects().constFirst());
    Q_EMIT rootLoaded();
}

} // namespace tovana
