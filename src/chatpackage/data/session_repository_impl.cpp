/*
 * Turns the data source's exceptions into failed results, so callers check a Result instead of
 * catching.
 */
#include "session_repository_impl.h"

#include "data_source_exception.h"

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

QCoro::Task<core::Result<Session>> SessionRepositoryImpl::createDailySession(QString userId)
{
    // The local copy keeps the data source alive if this repository is destroyed while the
    // coroutine is suspended.
    auto remote = _remote;
    QString failure;
    try {
        auto task = remote->createDailySession(userId);
        const SessionDTO dto = co_await std::move(task);
        // Conversion stays inside the try block too.
        auto result = core::Result<Session>::success(dto.toDomain());
        co_return result;
    } catch (const std::exception &e) {
        failure = exceptionText(e);
    } catch (...) {
        failure = u"Unknown error"_s;
    }
    auto result = core::Result<Session>::failure(
        core::Failure::network(u"Failed to create daily session: "_s + failure));
    co_return result;
}

} // namespace tovana::chatpackage
