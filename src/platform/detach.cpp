/*
 * Logs a detached task's failure as a warning in its owner's category; a null text stands for an
 * exception not derived from std::exception.
 */
#include "detach.h"

namespace tovana::detail {

void logDetachedFailure(const QLoggingCategory &category, const char *what)
{
    if (what)
        qCWarning(category).noquote() << "A background task failed:" << QString::fromUtf8(what);
    else
        qCWarning(category) << "A background task failed";
}

} // namespace tovana::detail
