#include "call_media_engine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>

#include <memory>
#include <optional>

#ifdef TOVANA_CALL_MEDIA_MODULE
#include "call_media_module.h"
#endif

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcCallMediaLoader, "tovana.platform.media.loader")

ReceivedMediaUse receivedMediaUse(QWindow::Visibility visibility, bool exposed)
{
    const bool seen = exposed && visibility != QWindow::Minimized && visibility != QWindow::Hidden;
    return {seen, true};
}

#ifdef TOVANA_CALL_MEDIA_MODULE

namespace {

struct CallMediaModule
{
    // Never unloaded nor deleted: the engines and GStreamer's state live in
    // it until the process ends.
    QLibrary *library = nullptr;
    TovanaCallMediaLoad load = nullptr;
    TovanaCallMediaCreate create = nullptr;
};

// Where the module may be: beside the executable (the app, from the build
// tree or installed), or where it was built (tests, the stand-in, benches).
QStringList moduleCandidates()
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + u'/' + QStringLiteral(TOVANA_CALL_MEDIA_MODULE);
    paths << QStringLiteral(TOVANA_CALL_MEDIA_MODULE_BUILT);
    return paths;
}

// Loaded once per process, on whichever thread asks first; kept loaded.
const CallMediaModule &callMediaModule()
{
    static QMutex mutex;
    static std::optional<CallMediaModule> module;
    QMutexLocker lock(&mutex);
    if (module)
        return *module;
    module.emplace();
    QStringList failures;
    for (const QString &path : moduleCandidates()) {
        if (!QFileInfo::exists(path)) {
            failures << u"%1: not there"_s.arg(path);
            continue;
        }
        auto library = std::make_unique<QLibrary>(path);
        library->setLoadHints(QLibrary::PreventUnloadHint);
        if (!library->load()) {
            failures << library->errorString();
            continue;
        }
        const auto load = reinterpret_cast<TovanaCallMediaLoad>(library->resolve("tovana_call_media_load"));
        const auto create = reinterpret_cast<TovanaCallMediaCreate>(library->resolve("tovana_call_media_create"));
        if (load && create) {
            *module = {library.release(), load, create};
            return *module;
        }
        failures << u"%1: no entry points"_s.arg(path);
    }
    qCWarning(lcCallMediaLoader).noquote() << "calls run without audio and video: the call media module"
                                           << "could not be loaded" << failures.join(u"; "_s);
    return *module;
}

} // namespace

std::unique_ptr<CallMediaEngine> createCallMediaEngine(bool machineDevices)
{
    const auto &module = callMediaModule();
    if (!module.create)
        return nullptr;
    return std::unique_ptr<CallMediaEngine>(module.create(machineDevices));
}

void loadCallMedia()
{
    if (const auto &module = callMediaModule(); module.load)
        module.load();
}

#else

// Built without GStreamer's WebRTC: meetings carry no audio or video.
std::unique_ptr<CallMediaEngine> createCallMediaEngine(bool)
{
    static bool said = false;
    if (!said) {
        said = true;
        qCInfo(lcCallMediaLoader) << "calls run without audio and video: built without GStreamer WebRTC";
    }
    return nullptr;
}

void loadCallMedia()
{
}

#endif

} // namespace tovana
