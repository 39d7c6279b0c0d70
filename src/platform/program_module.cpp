/*
 * Loads shared libraries of the program on demand and looks up entry points in them.
 * programModuleEntry() gets the library from loadModule(), which keeps a process-wide table of
 * results under a mutex, and then resolves the symbol in it.
 */
#include "program_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcProgramModule, "tovana.platform.module")

namespace {

// Never unloaded nor deleted: what was made with a module lives in it until
// the process ends. nullptr: looked for and not loaded.
QLibrary *loadModule(const QString &fileName, const QString &builtPath)
{
    static QMutex mutex;
    static QHash<QString, QLibrary *> loaded;
    // Held during the load too, so a second thread asking for the same module waits and gets the
    // finished result.
    QMutexLocker lock(&mutex);
    if (const auto found = loaded.constFind(fileName); found != loaded.cend())
        return *found;
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + u'/' + fileName;
    paths << builtPath;
    QStringList failures;
    QLibrary *library = nullptr;
    for (const QString &path : std::as_const(paths)) {
        if (!QFileInfo::exists(path)) {
            failures << u"%1: not there"_s.arg(path);
            continue;
        }
        auto candidate = std::make_unique<QLibrary>(path);
        // Keeps the code mapped even if the library is asked to unload, so function pointers
        // handed out stay valid.
        candidate->setLoadHints(QLibrary::PreventUnloadHint);
        if (candidate->load()) {
            library = candidate.release();
            break;
        }
        failures << candidate->errorString();
    }
    if (!library)
        qCWarning(lcProgramModule).noquote() << fileName << "could not be loaded:" << failures.join(u"; "_s);
    // A failure is stored as well, as nullptr, and is not tried again. The key is the file name
    // alone, so a later call with another builtPath gets the first result.
    loaded.insert(fileName, library);
    return library;
}

} // namespace

QFunctionPointer programModuleEntry(const QString &fileName, const QString &builtPath, const char *entry)
{
    QLibrary *library = loadModule(fileName, builtPath);
    if (!library)
        return nullptr;
    const QFunctionPointer function = library->resolve(entry);
    if (!function)
        qCWarning(lcProgramModule) << fileName << "has no entry point" << entry;
    return function;
}

} // namespace tovana
