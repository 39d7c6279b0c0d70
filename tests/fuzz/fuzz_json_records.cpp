// The JSON records read from backend answers and from the client's own
// stores. The first byte picks the record, the rest is the JSON text; each
// record is read, written back and, where it matters, shown.
#include "fuzz_support.h"

#include "chat/active_session.h"
#include "chat/agent_phase_event.h"
#include "chat/chat_view_decisions.h"
#include "chat/get_chat_history_response_model.h"
#include "chatpackage/data/message_dto.h"
#include "chatpackage/data/session_dto.h"
#include "foundation/bio_generation_result.h"
#include "foundation/create_user_request.h"
#include "foundation/frame_analysis_result.h"
#include "foundation/intake_records.h"
#include "foundation/json_read.h"
#include "foundation/sessions_response.h"
#include "foundation/streak_response.h"
#include "foundation/user_model.h"
#include "shell/sessions_drawer_controller.h"
#include "voice/char_alignment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <exception>

namespace {

using namespace tovana;

// Every number of a document, at any depth: the places where a reader turns
// a network double into a time or a count.
void showNumbers(const QJsonValue &value, int depth = 0)
{
    // The root is depth 0, so values up to 16 levels down are still visited and level 17 is cut
    // off. This bounds the recursion however deeply the input nests.
    if (depth > 16)
        return;
    if (value.isDouble()) {
        const double number = value.toDouble();
        (void)ChatViewDecisions::timeLabel(number, QTimeZone::utc());
        (void)SessionsDrawerController::formatTimestamp(number, QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
        // timestampMs() takes no argument and works from the record's own field, so a bubble is
        // built just to carry the number.
        ChatDisplayMessagesResponse bubble;
        bubble.timestamp = number;
        (void)bubble.timestampMs();
        return;
    }
    if (value.isArray()) {
        for (const auto &element : value.toArray())
            showNumbers(element, depth + 1);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    // The readers run on each member whatever its type, so strings, nulls and nested containers
    // reach them as well as numbers. Plain array elements skip this step; they are only descended
    // into.
    for (auto it = object.begin(); it != object.end(); ++it) {
        (void)JsonRead::integer(object, it.key());
        (void)JsonRead::textForm(it.value());
        (void)JsonRead::lenientDouble(it.value());
        showNumbers(it.value(), depth + 1);
    }
}

// Results are discarded and never compared, so a round trip here tests that reading, writing and
// reading again survive, not that the record comes back equal. An exception leaves the whole case:
// if the first read in case 10 throws, the other two are not tried.
void readRecord(unsigned kind, const QJsonObject &json)
{
    switch (kind) {
    case 0: {
        const auto history = GetChatHistoryResponseModel::fromJson(json);
        (void)GetChatHistoryResponseModel::fromJson(history.toJson());
        break;
    }
    case 1: {
        const auto sessions = SessionsResponse::fromJson(json);
        // An answer without a session list gives an empty list here, so the loop is skipped and
        // the round trip below still runs.
        for (const auto &session : sessions.sessions.value_or(QList<SessionsData>())) {
            (void)SessionsDrawerController::shownTitle(session);
            (void)SessionsDrawerController::hasOwnTitle(session);
        }
        (void)SessionsResponse::fromJson(sessions.toJson());
        break;
    }
    case 2:
        (void)chatpackage::SessionDTO::fromJson(json).toJson();
        break;
    case 3:
        (void)chatpackage::MessageDTO::fromJson(json).toJson();
        break;
    case 4: {
        const auto phase = AgentPhaseEvent::fromJson(json);
        (void)phase.toString();
        (void)AgentPhaseEvent::fromJson(phase.toJson());
        (void)AgentPhaseEvent::indicatorVisible({phase}, true);
        break;
    }
    case 5: {
        const auto alignment = CharAlignment::fromJson(json);
        (void)alignment.endTimeMs();
        (void)CharAlignment::fromJson(alignment.toJson());
        break;
    }
    case 6:
        (void)UserModel::fromJson(UserModel::fromJson(json).toJson());
        break;
    case 7:
        (void)ActiveSession::fromJson(ActiveSession::fromJson(json).toJson());
        break;
    case 8:
        (void)StreakResponse::fromJson(StreakResponse::fromJson(json).toJson());
        break;
    case 9:
        (void)GetInTakeResponseModel::fromJson(json);
        (void)InTakeResponseModel::fromJson(json);
        break;
    case 10:
        (void)CreateUserModal::fromJson(json);
        (void)BioGenerationResult::fromJson(json);
        (void)FrameAnalysisResult::fromJson(json);
        break;
    // Only kind 11 lands here. A new case 11 would take its place and leave showNumbers()
    // unreached unless the modulus in the entry point grows too.
    default:
        showNumbers(json);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    if (size < 1)
        return 0;
    // The remainder covers kinds 0 to 11: a first byte of 14 picks kind 2, and 23 picks kind 11.
    // Changing the modulus or renumbering the cases changes which record a saved input exercises.
    const unsigned kind = data[0] % 12;
    const auto document = QJsonDocument::fromJson(tovana::fuzz::bytesOf(data + 1, size - 1));
    // Text that fails to parse gives a null document and stops here too, as does a top-level
    // array; arrays reach showNumbers() only nested inside an object.
    if (!document.isObject())
        return 0;
    try {
        readRecord(kind, document.object());
    } catch (const std::exception &) {
        // A record that refuses a field is the intended way to fail.
    }
    return 0;
}
