/*
 * Answers a yes-or-no network question from the platform's list of connection kinds, turning a
 * failed query into false.
 */
#include "check_connectivity.h"

#include "platform/connectivity.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConnectivity, "tovana.foundation.connectivity")

using namespace Qt::StringLiterals;

namespace tovana {

QCoro::Task<bool> CheckConnectivity::isNetworkConnected()
{
    try {
        const auto kinds = co_await Connectivity::instance().checkConnectivity();
        // The empty test must come first, because first() needs a non-empty list.
        co_return !kinds.isEmpty() && kinds.first() != u"none"_s;
    } catch (const std::exception &e) {
        qCDebug(lcConnectivity) << "Connectivity check failed:" << e.what();
        co_return false;
    }
}

} // namespace tovana
