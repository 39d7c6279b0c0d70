/*
 * Fetches the state of a room's transcript job and repeats the fetch until the job ends, the
 * caller loses interest or the limit passes. The poll is built on the single fetch, which turns
 * its failures into an empty result, so the poll sees either a state or nothing and picks the next
 * wait from that. Both are coroutines that can outlive the service, so each checks after every
 * suspension before it touches a member or the clock again.
 */
#include "video_session_service.h"

#include "foundation/api_error.h"
#include "foundation/network_failure.h"
#include "foundation/path_segment.h"
#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "platform/clock.h"
#include "platform/service_parts.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcVideoSession, "tovana.call.session")

using namespace Qt::StringLiterals;

namespace tovana {

VideoSessionService &VideoSessionService::instance()
{
    // The constructor is private, so the factory lambda, which shares this member's access, calls
    // new itself where std::make_unique could not.
    return ServiceParts::current().get<VideoSessionService>(
        [] { return std::unique_ptr<VideoSessionService>(new VideoSessionService()); });
}

qint64 VideoSessionService::nextWaitSeconds(qint64 currentSeconds)
{
    // From 5 the waits run 7 (7.5 floored), 10, 15, 22, then 30, since 33 is clamped. The lower
    // bound also lifts a zero or negative input to 5.
    const double grown = std::floor(double(currentSeconds) * 1.5);
    return std::clamp(qint64(grown), kFirstWaitSeconds, kLongestWaitSeconds);
}

QCoro::Task<std::optional<VideoTranscriptData>> VideoSessionService::getTranscript(QString roomId)
{
    // _context dies with the service, which clears this pointer; after a co_await the service's
    // members may be used only once it has been checked.
    QPointer<QObject> alive(&_context);
    try {
        auto reading = TokenProvider::instance().storedToken();
        const auto token = co_await std::move(reading);
        if (!alive)
            co_return std::nullopt;
        if (!token || token->isEmpty()) {
            qCDebug(lcVideoSession) << "VideoSessionService: No auth token available";
            co_return std::nullopt;
        }
        // The room id comes from the call's records; one that could leave
        // its path segment is never sent.
        const auto segment = PathSegment::encode(roomId);
        if (!segment) {
            qCWarning(lcVideoSession) << "VideoSessionService: Error fetching transcript: invalid room id";
            co_return std::nullopt;
        }
        const auto path = u"video/transcript/"_s + *segment;
        logRequest(u"GET"_s, path);
        auto request = makeGetRequest(path, *token);
        const auto response = co_await std::move(request);
        if (!alive)
            co_return std::nullopt;
        logResponse(u"video/transcript"_s, response);
        if (kOnlyOk.accepts(response.statusCode)) {
            const auto data = VideoTranscriptData::fromJson(parseJsonResponse(response.text()));
            qCDebug(lcVideoSession).noquote() << u"VideoSessionService: Transcript status: %1, insights: %2"_s.arg(
                data.status, data.insights ? u"yes"_s : u"no"_s);
            co_return data;
        }
        if (kOnlyOk.refusedAs(response.statusCode, ApiError::Kind::Forbidden)) {
            qCDebug(lcVideoSession) << "VideoSessionService: Access denied to transcript";
            co_return std::nullopt;
        }
        qCDebug(lcVideoSession).noquote()
            << u"VideoSessionService: Failed to fetch transcript: "_s + QString::number(response.statusCode);
    } catch (const std::exception &e) {
        qCDebug(lcVideoSession).noquote()
            << u"VideoSessionService: Error fetching transcript: "_s + NetworkFailure::text(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<VideoTranscriptData>> VideoSessionService::pollForTranscript(QString roomId,
                                                                                       ProgressHandler onProgress,
                                                                                       std::function<bool()> wanted)
{
    QPointer<QObject> alive(&_context);
    // The poll runs on the clock of the root it started in. When that root
    // (and its clock) has given way to another, the poll ends: it never
    // sleeps on a clock that may be gone.
    Clock *const clock = &Clock::instance();
    // Compares the clock's address without dereferencing it. Each way back to the loop condition
    // has passed this check, which is what lets the condition call clock->nowMs() again.
    const auto stillHere = [&alive, clock] { return alive && &Clock::instance() == clock; };
    const qint64 startMs = clock->nowMs();
    qint64 waitSeconds = kFirstWaitSeconds;
    // Counted in whole seconds, rounded down. With instant fetches that all give an unfinished
    // state, rounds start at 0, 5, 12, 22, 37, 59, 89, 119, 149 and 179 seconds, and the poll
    // gives up at 209, after the last wait.
    while ((clock->nowMs() - startMs) / 1000 < kPollLimitSeconds) {
        if (wanted && !wanted()) {
            qCDebug(lcVideoSession) << "VideoSessionService: Transcript no longer wanted, polling ends";
            co_return std::nullopt;
        }
        auto fetching = getTranscript(roomId);
        const auto state = co_await std::move(fetching);
        if (!stillHere())
            co_return std::nullopt;
        // A missing token, a refusal and a network failure look the same here and are all retried.
        // The wait does not grow, so failures from the start are retried every 5 seconds.
        if (!state) {
            qCDebug(lcVideoSession) << "VideoSessionService: Poll failed, waiting to retry...";
            auto pause = clock->sleep(waitSeconds * 1000);
            co_await std::move(pause);
            if (!stillHere())
                co_return std::nullopt;
            continue;
        }
        if (onProgress)
            onProgress(*state);
        if (state->hasEnded())
            co_return state;
        auto pause = clock->sleep(waitSeconds * 1000);
        co_await std::move(pause);
        if (!stillHere())
            co_return std::nullopt;
        waitSeconds = nextWaitSeconds(waitSeconds);
    }
    qCDebug(lcVideoSession) << "VideoSessionService: Transcript polling timed out after 180 seconds";
    co_return std::nullopt;
}

} // namespace tovana
