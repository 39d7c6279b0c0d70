#pragma once

#include "video_transcript.h"

#include "foundation/api_base_service.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace tovana {

// Fetches a room's transcript job and polls it until it ends. One shared
// instance holding nothing between calls: two polls for the same room run
// side by side without sharing. Every wait is on the Clock.
class VideoSessionService : public ApiBaseService
{
public:
    using ProgressHandler = std::function<void(const VideoTranscriptData &)>;

    // The poll's first wait, the bounds of the growing wait and its overall
    // limit, which is checked only when a round starts.
    static constexpr qint64 kFirstWaitSeconds = 5;
    static constexpr qint64 kLongestWaitSeconds = 30;
    static constexpr qint64 kPollLimitSeconds = 180;

    static VideoSessionService &instance();

    // The job's state, or nothing on any failure (no token, 403, another
    // status, no network, a body of the wrong shape, an unsafe room id).
    // Never raises.
    QCoro::Task<std::optional<VideoTranscriptData>> getTranscript(QString roomId);

    // The last state once the job ended ("completed" or "failed"), or nothing
    // when the limit passed first. onProgress hears every state fetched, the
    // last one included; a failure it raises ends the poll with it. `wanted`,
    // when given, is asked before each fetch: once the caller no longer
    // wants the transcript (its page closed) the poll ends with nothing, so
    // a room left behind is not asked about through the next call.
    QCoro::Task<std::optional<VideoTranscriptData>> pollForTranscript(QString roomId, ProgressHandler onProgress,
                                                                      std::function<bool()> wanted = {});

    // The wait after a round that fetched a state: 1.5 times the last one,
    // kept between the first and the longest wait, in whole seconds.
    [[nodiscard]] static qint64 nextWaitSeconds(qint64 currentSeconds);

private:
    VideoSessionService() = default;

    // Tells a poll that resumes after this service went.
    QObject _context;
};

} // namespace tovana
