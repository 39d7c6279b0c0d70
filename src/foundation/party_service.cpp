/*
 * Talks to the backend's party endpoints. Each operation that sends a request checks connectivity
 * first, then sends one request with the caller's token and turns an accepted answer into a typed
 * value. Building the URL, sending and parsing run inside a try block, so their failures end as an
 * empty or false result. The overloads without a token look up the signed-in one and then run the
 * same operations. The service itself keeps only a reference to the app services, so results of
 * earlier calls have no influence on later ones.
 */
#include "party_service.h"

#include "api_error.h"
#include "app_services.h"
#include "check_connectivity.h"
#include "env_config.h"
#include "json_read.h"
#include "network_failure.h"
#include "path_segment.h"
#include "platform/clock.h"
#include "profile_image_service.h"
#include "request_pipeline.h"
#include "toast_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcPartyService, "tovana.foundation.party")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const auto kPartyNoInternet = u"No Internet Connection"_s;
const auto kInviteTrace = u"🎉 PartyService.inviteToParty: "_s;
// A new party answers 200 or 201; every other party request takes only 200.
constexpr StatusTable kPartyCreated{200, 201};

// What a refused status request says about the party.
enum class StatusRefusal { Gone, Unreachable, Other };
// Other is the answer for a status not listed here. A code added as Gone tells the lobby that the
// party no longer exists, so it must not be one that a passing server failure can also produce.
constexpr StatusCases<StatusRefusal, 5> kStatusRefusals{{{{404, StatusRefusal::Gone},
                                                          {410, StatusRefusal::Gone},
                                                          {500, StatusRefusal::Unreachable},
                                                          {502, StatusRefusal::Unreachable},
                                                          {503, StatusRefusal::Unreachable}}},
                                                        StatusRefusal::Other};

// A party id that would leave its path segment is never sent: it counts as a
// failed request of the operation that was asked for.
QUrl partyUrl(const QString &partyId, const QString &action)
{
    // An empty id encodes to nothing as well, so it throws here and no request goes out. Callers
    // must build the URL inside their try block, because this exception has to end as the
    // operation's own failure.
    const auto segment = PathSegment::encode(partyId);
    if (!segment)
        throw std::invalid_argument("the party id is not a single path segment");
    // For the id "abc" and the action "join" the path is "/party/abc/join". The action is not
    // encoded, so it has to be a fixed word and never outside input.
    return QUrl(EnvConfig::backendOrigin() + u"/party/"_s + *segment + u'/' + action);
}

// A toast through a hub that may have gone with its root meanwhile.
void showOn(const QPointer<ToastHub> &toasts, const QString &text, ToastHub::Type type)
{
    if (toasts)
        toasts->showToast(text, type);
}

// Exactly these two headers; no time limit and no second try.
QCoro::Task<HttpResponse> sendPartyRequest(QByteArray method, QUrl url, QString token, std::optional<QJsonObject> body)
{
    // The arguments come by value, since this coroutine is suspended while the request is out and
    // its frame has to own them until then.
    const HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token}};
    // No body and an empty object are different things: nullopt leaves this unset, while an object
    // without members still gives the request a body.
    std::optional<QByteArray> bytes;
    if (body)
        bytes = compactJson(*body);
    const ApiRequest request{std::move(method), std::move(url), headers, std::move(bytes)};
    // The request stays in this coroutine's frame until the answer is back, so a reference to it
    // held by the sending task remains valid.
    auto sending = RequestPipeline::send(request, RetryPolicy::single());
    co_return co_await std::move(sending);
}

// Serves the log lines only; the toasts use their own fixed wording.
QString failureText(const std::exception &error)
{
    return NetworkFailure::text(error);
}

// Text keys of the party answers: absent or null reads empty.
QString partyText(const QJsonObject &json, const QString &key)
{
    // The caller cannot tell an absent key from an empty text afterwards. Where that matters, read
    // the optional directly, as PartyMember::fromJson does for the name.
    return JsonRead::text(json, key, JsonRead::Wording::Record).value_or(QString());
}

} // namespace

// Reads one member and fills gaps with defaults: an empty id, the struct's "Unknown" as the name
// and the current time as the joining time.
PartyMember PartyMember::fromJson(const QJsonObject &json)
{
    PartyMember member;
    member.userId = JsonRead::text(json, u"user_id"_s, JsonRead::Wording::Record).value_or(QString());
    // Assigned only when the record gives a name, so an absent or null one leaves the struct's
    // default in place.
    if (const auto name = JsonRead::text(json, u"display_name"_s, JsonRead::Wording::Record))
        member.displayName = *name;
    // The optional is passed on as it is, so peerPicture decides what a missing address means.
    member.avatarUrl = ProfileImageService::peerPicture(
        JsonRead::text(json, u"avatar_url"_s, JsonRead::Wording::Record));
    const auto joined = JsonRead::text(json, u"joined_at"_s, JsonRead::Wording::Record).value_or(QString());
    // An absent time skips the parser and stays an invalid date, so it meets the same fallback as
    // text the parser could not turn into a date.
    member.joinedAt = joined.isEmpty() ? QDateTime() : JsonRead::isoDateTime(joined);
    // The substitute is the moment of parsing. Such a member looks newly joined, and reading the
    // same record again later gives a later time.
    if (!member.joinedAt.isValid())
        member.joinedAt = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
    // Only a JSON true makes a guest; the text "true" does not.
    const auto guest = json.value(u"is_guest"_s);
    member.isGuest = guest.isBool() && guest.toBool();
    return member;
}

// An absent or null value is an empty list, while text or an object in its place throws. When a
// party answer is being parsed, that exception costs the caller the whole answer and not just its
// members.
QList<PartyMember> partyMembersFromJson(const QJsonValue &members)
{
    QList<PartyMember> list;
    if (members.isUndefined() || members.isNull())
        return list;
    if (!members.isArray())
        throw RecordTypeError(u"\"members\" is not a list"_s);
    // The backend's order is kept, and a member listed twice appears twice.
    for (const auto &entry : members.toArray()) {
        if (!entry.isObject())
            throw RecordTypeError(u"a member is not an object"_s);
        list.append(PartyMember::fromJson(entry.toObject()));
    }
    return list;
}

namespace {

// A throw at any key discards what was read before it, so callers never receive a half-filled
// answer.
PartyStatusAnswer statusAnswerFromJson(const QJsonObject &json)
{
    PartyStatusAnswer answer;
    answer.status = partyText(json, u"status"_s);
    answer.roomId = partyText(json, u"room_id"_s);
    // A fraction is cut toward zero before the range check, so 4.9 reads as 4. Absent or null
    // leaves the optional empty, which is not the same as a count of 0.
    const auto total = json.value(u"total_participants"_s);
    if (total.isDouble())
        answer.totalParticipants = JsonRead::checkedInteger<int>(std::trunc(total.toDouble()));
    else if (!total.isUndefined() && !total.isNull())
        throw RecordTypeError(u"\"total_participants\" is not a number"_s);
    answer.members = partyMembersFromJson(json.value(u"members"_s));
    answer.shareCode = partyText(json, u"share_code"_s);
    const auto muted = json.value(u"muted_members"_s);
    if (muted.isArray()) {
        // Each id as text, whatever JSON kind it came as (a number reads as
        // its decimal form).
        for (const auto &id : muted.toArray())
            answer.mutedMembers.append(JsonRead::textForm(id));
    } else if (!muted.isUndefined() && !muted.isNull()) {
        // Absent or null passes and leaves the list empty; any other kind makes the whole answer
        // unreadable.
        throw RecordTypeError(u"\"muted_members\" is not a list"_s);
    }
    answer.intent = partyText(json, u"intent"_s);
    return answer;
}

} // namespace

PartyService::PartyService(AppServices &services)
    : _services(services)
{
}

// Takes its texts by value, because a reference could outlive the caller's string once the
// coroutine suspends. Being offline, a refusal and an exception each have their own toast, and all
// three answer nothing.
QCoro::Task<std::optional<PartyCreateAnswer>> PartyService::createParty(QString intent, QString token)
{
    // The service goes with its screen, which may close while a request is
    // out; the toast still belongs to the app.
    const QPointer<ToastHub> toasts(&_services.toastHub());
    auto checking = CheckConnectivity::isNetworkConnected();
    // From this wait on the service may be destroyed, so the rest of the body uses only
    // parameters, locals and statics. Reading _services after this point would touch a dead
    // object.
    if (!co_await std::move(checking)) {
        showOn(toasts, kPartyNoInternet, ToastHub::Type::Error);
        co_return std::nullopt;
    }
    try {
        const QUrl url(EnvConfig::backendOrigin() + u"/party/create"_s);
        auto sending = sendPartyRequest("POST", url, token, QJsonObject{{u"intent"_s, intent}});
        const auto response = co_await std::move(sending);
        if (kPartyCreated.accepts(response.statusCode)) {
            const auto json = JsonRead::bodyObject(response.body);
            // Missing keys do not fail the call: a body without "party_id" gives an answer with an
            // empty partyId, which the caller has to check if it needs one.
            PartyCreateAnswer answer;
            answer.partyId = partyText(json, u"party_id"_s);
            answer.shareCode = partyText(json, u"share_code"_s);
            answer.lobbyRoomId = partyText(json, u"lobby_room_id"_s);
            answer.members = partyMembersFromJson(json.value(u"members"_s));
            co_return answer;
        }
        // Any status but 200 and 201 arrives here, so a 202 counts as a refusal too.
        qCDebug(lcPartyService).noquote()
            << u"Create party failed: %1 - %2"_s.arg(response.statusCode).arg(response.text());
        showOn(toasts, u"Failed to create party"_s, ToastHub::Type::Error);
    } catch (const std::exception &error) {
        qCDebug(lcPartyService).noquote() << u"Create party error: "_s + failureText(error);
        showOn(toasts, u"Error creating party"_s, ToastHub::Type::Error);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PartyJoinAnswer>> PartyService::joinParty(QString partyId, QString token)
{
    // Taken before the first wait, while the service is certain to exist; every operation that
    // shows toasts does the same.
    const QPointer<ToastHub> toasts(&_services.toastHub());
    auto checking = CheckConnectivity::isNetworkConnected();
    if (!co_await std::move(checking)) {
        showOn(toasts, kPartyNoInternet, ToastHub::Type::Error);
        co_return std::nullopt;
    }
    try {
        // A bad id throws before anything is sent, and the handler below reports it like any other
        // error. Joining sends no body.
        auto sending = sendPartyRequest("POST", partyUrl(partyId, u"join"_s), token, std::nullopt);
        const auto response = co_await std::move(sending);
        if (kOnlyOk.accepts(response.statusCode)) {
            const auto json = JsonRead::bodyObject(response.body);
            PartyJoinAnswer answer;
            answer.lobbyRoomId = partyText(json, u"lobby_room_id"_s);
            // Only a JSON true makes a leader; a 1 or the text "true" reads as false and does not
            // fail the join.
            const auto leader = json.value(u"is_leader"_s);
            answer.isLeader = leader.isBool() && leader.toBool();
            answer.members = partyMembersFromJson(json.value(u"members"_s));
            co_return answer;
        }
        qCDebug(lcPartyService).noquote()
            << u"Join party failed: %1 - %2"_s.arg(response.statusCode).arg(response.text());
        // The backend's own words only when it gave them as text.
        const auto refusal = QJsonDocument::fromJson(response.body);
        // A body that is not JSON parses to a null document, so isObject is false and the fixed
        // text is shown instead.
        const auto error = refusal.isObject() ? refusal.object().value(u"error"_s) : QJsonValue();
        showOn(toasts, error.isString() ? error.toString() : u"Failed to join party"_s, ToastHub::Type::Error);
    } catch (const std::exception &error) {
        qCDebug(lcPartyService).noquote() << u"Join party error: "_s + failureText(error);
        showOn(toasts, u"Error joining party"_s, ToastHub::Type::Error);
    }
    co_return std::nullopt;
}

// Keeps only the answer and drops the reason for a missing one. A caller that has to react
// differently to a vanished party and a failing server needs fetchPartyStatus.
QCoro::Task<std::optional<PartyStatusAnswer>> PartyService::getPartyStatus(QString partyId, QString token)
{
    auto fetching = fetchPartyStatus(std::move(partyId), std::move(token));
    co_return (co_await std::move(fetching)).answer;
}

// At most one of answer, gone and unreachable is set in the reply. All three stay unset when the
// failure says nothing about the party, as after a 403 or a bad party id.
QCoro::Task<PartyStatusReply> PartyService::fetchPartyStatus(QString partyId, QString token)
{
    PartyStatusReply reply;
    // Polled every few seconds: being offline is no news worth a toast.
    auto checking = CheckConnectivity::isNetworkConnected();
    // Being offline is reported just like a 503, so a poller can handle both as a passing
    // condition.
    if (!co_await std::move(checking)) {
        reply.unreachable = true;
        co_return reply;
    }
    try {
        auto sending = sendPartyRequest("GET", partyUrl(partyId, u"status"_s), token, std::nullopt);
        const auto response = co_await std::move(sending);
        if (kOnlyOk.accepts(response.statusCode)) {
            reply.answer = statusAnswerFromJson(JsonRead::bodyObject(response.body));
            co_return reply;
        }
        qCDebug(lcPartyService).noquote() << u"Get party status failed: %1"_s.arg(response.statusCode);
        // A 410 gives Gone, so gone becomes true and unreachable stays false; a 403 gives Other
        // and both stay false.
        const auto refusal = kStatusRefusals.of(response.statusCode);
        reply.gone = refusal == StatusRefusal::Gone;
        reply.unreachable = refusal == StatusRefusal::Unreachable;
    } catch (const NetworkFailureException &error) {
        // This handler has to stand before the one for std::exception. Handlers are tried in
        // order, and the general one would take the failure and leave unreachable false.
        qCDebug(lcPartyService).noquote() << u"Get party status error: "_s + failureText(error);
        reply.unreachable = true;
    } catch (const std::exception &error) {
        // Neither flag is set here, because a bad id or an unreadable answer does not show whether
        // the party still exists.
        qCDebug(lcPartyService).noquote() << u"Get party status error: "_s + failureText(error);
    }
    co_return reply;
}

// Hands back the backend's object unparsed, so checking its keys is up to the caller.
QCoro::Task<std::optional<QJsonObject>> PartyService::startPartyMatchmaking(QString partyId, QString token)
{
    const QPointer<ToastHub> toasts(&_services.toastHub());
    auto checking = CheckConnectivity::isNetworkConnected();
    if (!co_await std::move(checking)) {
        showOn(toasts, kPartyNoInternet, ToastHub::Type::Error);
        co_return std::nullopt;
    }
    try {
        // Sends an object without members, where joining and leaving send no body at all.
        auto sending = sendPartyRequest("POST", partyUrl(partyId, u"matchmaking"_s), token, QJsonObject());
        const auto response = co_await std::move(sending);
        // An unreadable body after a 200 throws into the handler below. An empty result therefore
        // does not prove that the backend started nothing.
        if (kOnlyOk.accepts(response.statusCode))
            co_return JsonRead::bodyObject(response.body);
        qCDebug(lcPartyService).noquote()
            << u"Start party matchmaking failed: %1 - %2"_s.arg(response.statusCode).arg(response.text());
        showOn(toasts, u"Failed to start matchmaking"_s, ToastHub::Type::Error);
    } catch (const std::exception &error) {
        qCDebug(lcPartyService).noquote() << u"Start party matchmaking error: "_s + failureText(error);
        showOn(toasts, u"Error starting matchmaking"_s, ToastHub::Type::Error);
    }
    co_return std::nullopt;
}

// The one operation here that also shows a toast on success.
QCoro::Task<bool> PartyService::inviteToParty(QString friendUserId, QString partyId, QString token)
{
    const QPointer<ToastHub> toasts(&_services.toastHub());
    qCDebug(lcPartyService).noquote() << kInviteTrace + u"party "_s + partyId + u", friend "_s + friendUserId;
    auto checking = CheckConnectivity::isNetworkConnected();
    if (!co_await std::move(checking)) {
        qCDebug(lcPartyService).noquote() << kInviteTrace + u"No network connection"_s;
        showOn(toasts, kPartyNoInternet, ToastHub::Type::Error);
        co_return false;
    }
    try {
        // Kept in a variable because it is both logged and sent. A bad id throws here, before
        // either happens.
        const auto url = partyUrl(partyId, u"invite"_s);
        qCDebug(lcPartyService).noquote() << kInviteTrace + url.toString();
        auto sending = sendPartyRequest("POST", url, token, QJsonObject{{u"friend_user_id"_s, friendUserId}});
        const auto response = co_await std::move(sending);
        qCDebug(lcPartyService).noquote() << kInviteTrace + u"Status "_s + QString::number(response.statusCode);
        qCDebug(lcPartyService).noquote() << kInviteTrace + u"Response "_s + response.text();
        if (kOnlyOk.accepts(response.statusCode)) {
            showOn(toasts, u"Invite sent!"_s, ToastHub::Type::Success);
            co_return true;
        }
        qCDebug(lcPartyService).noquote()
            << u"Invite to party failed: %1 - %2"_s.arg(response.statusCode).arg(response.text());
        showOn(toasts, u"Failed to send invite"_s, ToastHub::Type::Error);
    } catch (const std::exception &error) {
        qCDebug(lcPartyService).noquote() << kInviteTrace + u"Error "_s + failureText(error);
        qCDebug(lcPartyService).noquote() << u"Invite to party error: "_s + failureText(error);
        showOn(toasts, u"Error sending invite"_s, ToastHub::Type::Error);
    }
    co_return false;
}

// The flag travels in the body, so one endpoint serves both values. Offline shows a toast, but a
// refusal or an error is only logged, and telling the person is left to the caller.
QCoro::Task<bool> PartyService::muteMember(QString memberUserId, bool mute, QString partyId, QString token)
{
    const QPointer<ToastHub> toasts(&_services.toastHub());
    auto checking = CheckConnectivity::isNetworkConnected();
    if (!co_await std::move(checking)) {
        showOn(toasts, kPartyNoInternet, ToastHub::Type::Error);
        co_return false;
    }
    try {
        auto sending = sendPartyRequest("POST", partyUrl(partyId, u"mute-member"_s), token,
                                        QJsonObject{{u"member_user_id"_s, memberUserId}, {u"mute"_s, mute}});
        const auto response = co_await std::move(sending);
        // The status alone decides; the body of a 200 is not read.
        if (kOnlyOk.accepts(response.statusCode))
            co_return true;
        qCDebug(lcPartyService).noquote()
            << u"Mute member failed: %1 - %2"_s.arg(response.statusCode).arg(response.text());
    } catch (const std::exception &error) {
        qCDebug(lcPartyService).noquote() << u"Mute member error: "_s + failureText(error);
    }
    co_return false;
}

// Only a 200 answers true. The toast is for being offline; a refused request shows only in the
// false result.
QCoro::Task<bool> PartyService::leaveParty(QString partyId, QString token)
{
    const QPointer<ToastHub> toasts(&_services.toastHub());
    auto checking = CheckConnectivity::isNetworkConnected();
    if (!co_await std::move(checking)) {
        showOn(toasts, kPartyNoInternet, ToastHub::Type::Error);
        co_return false;
    }
    try {
        auto sending = sendPartyRequest("POST", partyUrl(partyId, u"leave"_s), token, std::nullopt);
        const auto response = co_await std::move(sending);
        co_return kOnlyOk.accepts(response.statusCode);
    } catch (const std::exception &error) {
        qCDebug(lcPartyService).noquote() << u"Leave party error: "_s + failureText(error);
    }
    co_return false;
}

QCoro::Task<SignedInReply<std::optional<PartyJoinAnswer>>> PartyService::joinParty(QString partyId)
{
    // This function is no coroutine, so its parameter dies on return and the lambda needs its own
    // copy of the id. The lambda holds the service by pointer, which means the service has to live
    // until the token has arrived.
    return replyWithSignedInToken<std::optional<PartyJoinAnswer>>(
        _services.tokenProvider(), [this, partyId](const QString &token) { return joinParty(partyId, token); });
}

QCoro::Task<SignedInReply<std::optional<PartyStatusAnswer>>> PartyService::getPartyStatus(QString partyId)
{
    // Runs the two-argument overload, so a missing answer comes without the reason that
    // fetchPartyStatus would give.
    return replyWithSignedInToken<std::optional<PartyStatusAnswer>>(
        _services.tokenProvider(), [this, partyId](const QString &token) { return getPartyStatus(partyId, token); });
}

} // namespace tovana
