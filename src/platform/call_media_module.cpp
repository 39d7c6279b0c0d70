// The entry points of the call media module, looked up by name when the
// first call media is made (call_media_engine.cpp).
#include "call_media_module.h"
#include "gst_call_media_engine.h"

#include <QLoggingCategory>

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcCallMedia)

namespace {

bool elementsPresent()
{
    static const bool present = [] {
        const QStringList missing = GstCallMediaEngine::missingElements();
        if (!missing.isEmpty())
            qCWarning(lcCallMedia) << "calls run without audio and video: missing GStreamer elements" << missing;
        return missing.isEmpty();
    }();
    return present;
}

} // namespace
} // namespace tovana

extern "C" Q_DECL_EXPORT void tovana_call_media_load()
{
    (void)tovana::elementsPresent();
}

extern "C" Q_DECL_EXPORT tovana::CallMediaEngine *tovana_call_media_create(bool machineDevices)
{
    if (!tovana::elementsPresent())
        return nullptr;
    return new tovana::GstCallMediaEngine(machineDevices);
}
