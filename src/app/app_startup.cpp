#include "app_startup.h"

#include "first_frame_reporter.h"
#include "foundation/env_config.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

Q_LOGGING_CATEGORY(lcStartup, "tovana.app.startup")

using namespace Qt::StringLiterals;

namespace tovana {

void AppStartup::run(QQmlApplicationEngine &engine)
{
    engine.addImportPath(u"qrc:/qt/qml"_s);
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
    Q_EMIT rootLoaded();
}

} // namespace tovana
