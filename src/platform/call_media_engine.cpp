/*
 * Hands out the call media engine through functions looked up by name in a separately built
 * module. Creating an engine and preloading share one lookup helper, and a lookup that finds
 * nothing ends in a null engine or in no work done. A build without the module keeps the same two
 * functions, so callers need no build switch of their own.
 */
#include "call_media_engine.h"

#include <QLoggingCategory>

#ifdef TOVANA_CALL_MEDIA_MODULE
#include "call_media_module.h"
#include "program_module.h"
#endif

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcCallMediaLoader, "tovana.platform.media.loader")

ReceivedMediaUse receivedMediaUse(QWindow::Visibility visibility, bool exposed)
{
    // Both inputs count: a maximised window that is not exposed still gives {false, true}.
    const bool seen = exposed && visibility != QWindow::Minimized && visibility != QWindow::Hidden;
    return {seen, true};
}

#ifdef TOVANA_CALL_MEDIA_MODULE

namespace {

// Entry must match the module's signature exactly, as the cast is not checked by the compiler.
template<typename Entry>
Entry callMediaEntry(const char *name)
{
    return reinterpret_cast<Entry>(programModuleEntry(QStringLiteral(TOVANA_CALL_MEDIA_MODULE),
                                                      QStringLiteral(TOVANA_CALL_MEDIA_MODULE_BUILT), name));
}

} // namespace

std::unique_ptr<CallMediaEngine> createCallMediaEngine(bool machineDevices)
{
    const auto create = callMediaEntry<TovanaCallMediaCreate>("tovana_call_media_create");
    return std::unique_ptr<CallMediaEngine>(create ? create(machineDevices) : nullptr);
}

void loadCallMedia()
{
    if (const auto load = callMediaEntry<TovanaCallMediaLoad>("tovana_call_media_load"))
        load();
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
