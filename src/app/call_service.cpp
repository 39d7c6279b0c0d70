/*
 * Keeps one process-wide service whose start-up hook takes effect once: the first init sets a flag
 * and logs, later calls return.
 */
#include "call_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCallService, "tovana.app.calls")

namespace tovana {

CallService &CallService::instance()
{
    static CallService service;
    return service;
}

void CallService::init()
{
    if (_initialized)
        return;
    _initialized = true;
    qCDebug(lcCallService).noquote() << QStringLiteral("[CallService] Initialized");
}

} // namespace tovana
