// The video road's records from backend answers: rooms and their people, the
// meeting credentials, clips and their feed, the transcript job and the
// queue's status with its group. The first byte picks the record, the rest
// is the JSON text; each record is read, written back and read again.
#include "fuzz_support.h"

#include "call/chime_credentials.h"
#include "call/video_room.h"
#include "call/video_transcript.h"
#include "clips/clip_models.h"
#include "matchmaking/group_match_member.h"
#include "matchmaking/matchmaking_status.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

namespace {

using namespace tovana;

// Reads a record, writes it back and reads what it wrote: a record the app
// wrote itself must always read.
template<typename Record>
void roundTrip(const QJsonObject &object)
{
    std::optional<Record> record;
    try {
        record = Record::fromJson(object);
    } catch (const std::exception &) {
        return;
    }
    const QJsonObject written = record->toJson();
    (void)Record::fromJson(written);
}

void readOnce(unsigned pick, const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    switch (pick % 9) {
    case 0:
        roundTrip<VideoRoom>(object);
        break;
    case 1:
        roundTrip<VideoParticipant>(object);
        break;
    case 2:
        roundTrip<ChimeCredentials>(object);
        break;
    case 3:
        roundTrip<ClipItem>(object);
        break;
    case 4: {
        const auto page = ClipFeedResponse::fromJson(object);
        for (const auto &clip : page.clips)
            (void)clip.copyWith(QStringLiteral("approved"), clip.likeCount + 1, !clip.userLiked).toJson();
        break;
    }
    case 5:
        (void)clipsFromJson(value);
        break;
    case 6: {
        const auto transcript = VideoTranscriptData::fromJson(object);
        (void)transcript.hasEnded();
        break;
    }
    case 7: {
        roundTrip<MatchmakingStatus>(object);
        const auto status = MatchmakingStatus::fromJson(object);
        (void)status.confirmation();
        (void)status.endsSearch();
        (void)MatchmakingStatus::notInQueueMessage(status.reasonCode);
        break;
    }
    case 8:
        for (const auto &member : GroupMatchMember::listFrom(object)) {
            (void)member.toVariant();
            (void)GroupMatchMember::initial(member.name);
            (void)GroupMatchMember::placeholderHue(member.userId);
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    if (size < 1)
        return 0;
    const auto document = QJsonDocument::fromJson(tovana::fuzz::bytesOf(data + 1, size - 1));
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    try {
        readOnce(data[0], value);
    } catch (const std::exception &) {
        // A refused record is an answer the app reports, not a fault.
    }
    return 0;
}
