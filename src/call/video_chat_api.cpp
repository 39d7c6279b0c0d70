/*
 * Sends the video chat requests and turns each answer into a typed value, a JSON object, or an
 * empty result or false on failure. Most calls take the same path: check connectivity, build the
 * body or query, go through _send(), judge the status, then decode. Exceptions on that path are
 * caught and logged, so callers see only the empty result. The client may be destroyed during a
 * co_await, so a guard on _context is checked before members are used again. The overloads without
 * a token obtain the signed-in one and hand over to their counterparts.
 */
#include "video_chat_api.h"

#include "foundation/api_config.h"
#include "foundation/api_error.h"
#include "foundation/check_connectivity.h"
#include "foundation/http_transport.h"
#include "foundation/json_read.h"
#include "foundation/log_redaction.h"
#include "foundation/network_failure.h"
#include "foundation/ordered_json.h"
#include "foundation/path_segment.h"
#include "foundation/request_pipeline.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcVideoChatApi, "tovana.call.api")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Shown by joinMatchmaking(), joinRoom() and createRoom(); the other calls that find themselves
// offline return without a toast.
const QString kNoInternet = u"No Internet Connection"_s;

// Empty both for text that does not parse and for JSON with another top level: "[]" gives nothing,
// while "{}" gives an empty object, which callers take as a readable answer.
std::optional<QJsonObject> decodeObject(const QByteArray &body)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QByteArray encode(const QJsonObject &body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Bodies and partner details go to the log masked, and only in developer
// builds; an answer that carries meeting credentials is never logged at all.
QString loggedBody(const QByteArray &body)
{
    return LogRedaction::bodiesLogged() ? LogRedaction::body(body) : u"<%1 bytes>"_s.arg(body.size());
}

QString failureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Values are percent-encoded first because QUrlQuery expects them so: "a&b" goes in as "a%26b" and
// stays one value, and "+" becomes "%2B". Keys are added as they are and must be plain.
QUrl withQuery(const QString &path, const QList<QPair<QString, QString>> &items)
{
    auto url = ApiConfig::urlFor(path);
    QUrlQuery query;
    for (const auto &[key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

// An empty string counts as not given, so joinBody() leaves its key out instead of sending "".
bool given(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

} // namespace

VideoChatApi::VideoChatApi(ToastHub *toasts, Clock *clock)
    : _toasts(toasts)
    , _toastsGiven(toasts != nullptr)
    , _clock(clock)
{
}

// Without a hub from the constructor the shared one is used. A hub that was given but is null by
// now is not replaced: the message is dropped and does not turn up in the shared hub.
void VideoChatApi::_toast(const QString &message) const
{
    if (!_toastsGiven)
        ToastHub::instance().showToast(message);
    else if (_toasts)
        _toasts->showToast(message);
}

// The arguments are taken by value because a coroutine outlives the expression that starts it;
// references to a caller's temporaries would dangle while the request is under way. The token
// travels only in the Authorization header, and both headers go out even when there is no body.
QCoro::Task<HttpResponse> VideoChatApi::_send(QByteArray method, QUrl url, QString token,
                                              std::optional<QByteArray> body, qint64 timeoutMs)
{
    ApiRequest request{std::move(method),
                       std::move(url),
                       {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token}},
                       std::move(body)};
    auto sending = RequestPipeline::send(std::move(request), RetryPolicy::single(timeoutMs));
    co_return co_await std::move(sending);
}

// Collects the fields as a list of pairs in a fixed order. The interests and the group size key go
// in every time; the other keys appear only when the request holds a real choice for them.
QByteArray VideoChatApi::joinBody(const MatchmakingJoinRequest &r)
{
    QList<QPair<QString, QJsonValue>> body;
    body.append({u"interests"_s, QJsonArray::fromStringList(r.interests)});
    body.append({u"max_group_size_preference"_s, JsonRead::orNull(r.maxGroupSizePreference)});
    // The first interest doubles as the intent: with "music" and "film" the intent is "music". The
    // check is needed because first() must not be called on an empty list.
    if (!r.interests.isEmpty())
        body.append({u"intent"_s, r.interests.first()});
    // A position goes out whole or not at all, and a radius without a position is dropped. The
    // test is for presence, not value, so a latitude of 0 on the equator is still sent.
    if (r.latitude && r.longitude) {
        body.append({u"latitude"_s, *r.latitude});
        body.append({u"longitude"_s, *r.longitude});
        if (r.radiusMiles)
            body.append({u"local_radius_miles"_s, *r.radiusMiles});
    }
    // "everyone" is no filter, and that is expressed by leaving the key out; "any" is handled the
    // same way for the language below.
    if (r.genderPreference && *r.genderPreference != u"everyone"_s)
        body.append({u"gender_preference"_s, *r.genderPreference});
    if (given(r.userGender))
        body.append({u"user_gender"_s, *r.userGender});
    if (given(r.intentionText))
        body.append({u"intent_detail"_s, *r.intentionText});
    // The age limits count only as a pair: a minimum of 25 without a maximum sends neither key.
    if (r.preferredAgeMin && r.preferredAgeMax) {
        body.append({u"preferred_age_min"_s, *r.preferredAgeMin});
        body.append({u"preferred_age_max"_s, *r.preferredAgeMax});
    }
    if (r.preferredLanguage && *r.preferredLanguage != u"any"_s)
        body.append({u"preferred_language"_s, *r.preferredLanguage});
    // The list holds pointers to the request's own optionals to avoid copies, which is why the
    // loop dereferences twice: once for the pointer, once for the optional. A further text signal
    // needs only another pair here.
    const QList<QPair<QString, const std::optional<QString> *>> signalKeys{
        {u"vibe_preference"_s, &r.vibePreference}, {u"life_stage"_s, &r.lifeStage},
        {u"faith_journey"_s, &r.faithJourney},     {u"church_place_id"_s, &r.churchPlaceId},
        {u"denomination"_s, &r.denomination},      {u"city"_s, &r.city}};
    for (const auto &[key, value] : signalKeys) {
        if (given(*value))
            body.append({key, **value});
    }
    // Sent only when set; a false value is expressed by the missing key.
    if (r.force)
        body.append({u"force"_s, true});
    if (given(r.matchMode))
        body.append({u"match_mode"_s, *r.matchMode});
    return orderedJsonObject(body);
}

namespace {
// The queue's join: joined (200, 201), refused for this person (403), or
// already waiting (409).
enum class JoinAnswer { Joined, Refused, AlreadyQueued, Other };
// The 4 is the number of rows, so another status needs both a row and a higher count. The last
// argument is the answer for a status without a row.
constexpr StatusCases<JoinAnswer, 4> kJoinAnswers{{{{200, JoinAnswer::Joined},
                                                    {201, JoinAnswer::Joined},
                                                    {403, JoinAnswer::Refused},
                                                    {409, JoinAnswer::AlreadyQueued}}},
                                                  JoinAnswer::Other};

// A match answer: taken (200), limited (429), or in conflict with the room (409).
enum class RespondAnswer { Taken, Limited, Conflict, Other };
constexpr StatusCases<RespondAnswer, 3> kRespondAnswers{
    {{{200, RespondAnswer::Taken}, {429, RespondAnswer::Limited}, {409, RespondAnswer::Conflict}}},
    RespondAnswer::Other};
} // namespace

// Works from the status and the body alone, without touching the client. A 403 with
// {"error":"solo_matching_unavailable"} becomes SOLO_UNAVAILABLE, a 403 with any other object
// becomes RESTRICTED, and a 409 becomes ALREADY_IN_QUEUE whatever its body holds. An empty result
// means the answer could not be used.
std::optional<MatchmakingStatus> VideoChatApi::joinResult(int status, const QByteArray &body)
{
    switch (kJoinAnswers.of(status)) {
    case JoinAnswer::Joined: {
        const auto object = decodeObject(body);
        if (!object)
            return std::nullopt;
        return MatchmakingStatus::fromJson(*object);
    }
    case JoinAnswer::Refused: {
        // A 403 that carries no JSON object, such as an HTML error page, is not taken as a refusal
        // of this person; it ends as an empty result like other failures.
        const auto object = decodeObject(body);
        if (!object)
            return std::nullopt;
        const auto error = JsonRead::presentTextForm(object->value(u"error"_s)).value_or(QString());
        return MatchmakingStatus(error == u"solo_matching_unavailable"_s ? u"SOLO_UNAVAILABLE"_s : u"RESTRICTED"_s);
    }
    case JoinAnswer::AlreadyQueued:
        return MatchmakingStatus(u"ALREADY_IN_QUEUE"_s);
    case JoinAnswer::Other:
        return std::nullopt;
    }
    return std::nullopt;
}

// Only being offline twice in a row brings a toast. An unexpected status, an unreadable body or an
// exception gives an empty result and at most a log line, so the caller has to tell the user about
// those.
QCoro::Task<std::optional<MatchmakingStatus>> VideoChatApi::joinMatchmaking(MatchmakingJoinRequest request)
{
    // This watches the client through its _context member, which is destroyed along with it; the
    // pointer then turns null. From that moment no member may be used, so the checks below come
    // straight after each wait. The same pattern guards the other requests.
    QPointer<QObject> alive(&_context);
    try {
        bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive)
            co_return std::nullopt;
        if (!online) {
            // A network that is just coming back gets one more chance.
            auto pause = (_clock ? *_clock : Clock::instance()).sleep(500);
            // The client can go away during the pause as well, so the guard is checked again
            // before the second connectivity test.
            co_await std::move(pause);
            if (!alive)
                co_return std::nullopt;
            online = co_await CheckConnectivity::isNetworkConnected();
            if (!alive)
                co_return std::nullopt;
            if (!online) {
                qCDebug(lcVideoChatApi).noquote() << u"📡 VideoChatApi: No Internet Connection"_s;
                _toast(kNoInternet);
                co_return std::nullopt;
            }
        }
        const auto body = joinBody(request);
        qCDebug(lcVideoChatApi).noquote() << u"📡 VideoChatApi: joinMatchmaking body: "_s + loggedBody(body);
        auto sending = _send("POST", ApiConfig::urlFor(u"/video/matchmaking/join"_s), request.token, body);
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        qCDebug(lcVideoChatApi).noquote() << u"📡 VideoChatApi: joinMatchmaking status: %1, body: %2"_s.arg(
            QString::number(response.statusCode), loggedBody(response.body));
        co_return joinResult(response.statusCode, response.body);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"📡 VideoChatApi: Join matchmaking error: "_s + failureText(e);
    }
    co_return std::nullopt;
}

// Empty stands for offline, a refused status, an unreadable body and an exception alike, so a
// caller must not read it as "no longer in the queue".
QCoro::Task<std::optional<MatchmakingStatus>> VideoChatApi::getMatchmakingStatus(QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive || !online)
            co_return std::nullopt;
        auto sending = _send("GET", ApiConfig::urlFor(u"/video/matchmaking/status"_s), token, std::nullopt);
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        qCDebug(lcVideoChatApi).noquote() << u"📡 VideoChatApi: status %1, body: %2"_s.arg(
            QString::number(response.statusCode), loggedBody(response.body));
        if (!kOnlyOk.accepts(response.statusCode))
            co_return std::nullopt;
        const auto object = decodeObject(response.body);
        if (!object)
            co_return std::nullopt;
        auto status = MatchmakingStatus::fromJson(*object);
        if (status.isMatched() && LogRedaction::bodiesLogged()) {
            // Who the partner is stays out of the log: only whether each is there.
            const auto shape = [](const auto &v) {
                // Only the length of the value's text is shown: an age of 27 becomes "27" and is
                // logged as "<2 chars>".
                return v ? u"<%1 chars>"_s.arg(QVariant(*v).toString().size()) : u"null"_s;
            };
            qCDebug(lcVideoChatApi).noquote() << u"📡 VideoChatApi: MATCHED! partner_name=%1, age=%2, location=%3"_s.arg(
                shape(status.partnerName), shape(status.partnerAge), shape(status.partnerLocation));
        }
        co_return status;
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"Get matchmaking status error: "_s + failureText(e);
    }
    co_return std::nullopt;
}

// True only for an accepted status. False does not prove that the person is still queued: the
// request may have arrived and only its answer been lost.
QCoro::Task<bool> VideoChatApi::leaveMatchmaking(std::optional<QString> queueSessionId, QString reason, QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive || !online)
            co_return false;
        // This DELETE carries a JSON body. The reason is in it every time, the session id only
        // when the caller has one.
        QJsonObject body{{u"reason"_s, reason}};
        if (queueSessionId)
            body.insert(u"queue_session_id"_s, *queueSessionId);
        auto sending = _send("DELETE", ApiConfig::urlFor(u"/video/matchmaking/leave"_s), token, encode(body));
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return false;
        co_return kOnlyOk.accepts(response.statusCode);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"Leave matchmaking error: "_s + failureText(e);
    }
    co_return false;
}

// Gives the caller one object with a "status" for the limited and conflict cases, and the
// untouched body for a taken answer. A 429 with an unreadable body gives
// {"status":"rate_limited","retryable":false}, and a 409 with one gives {"status":"conflict"}. A
// body that brings its own "status" keeps it, since copyInto() replaces keys already set.
std::optional<QJsonObject> VideoChatApi::respondResult(int status, const QByteArray &body)
{
    const auto copyInto = [](QJsonObject result, const QJsonObject &from) {
        // The body's own keys win over the ones set here.
        for (auto it = from.begin(); it != from.end(); ++it)
            result.insert(it.key(), it.value());
        return result;
    };
    switch (kRespondAnswers.of(status)) {
    case RespondAnswer::Taken:
        return decodeObject(body);
    case RespondAnswer::Limited: {
        // Here the status code already says enough, so an unreadable body is replaced by an empty
        // object and does not make the whole answer empty as it does for a 200.
        const auto object = decodeObject(body).value_or(QJsonObject());
        // "reason_code" comes first, and "error" is looked at only when the former gives no text.
        // With neither, the reason is empty and the answer counts as a plain rate limit.
        const auto reason = JsonRead::presentTextForm(object.value(u"reason_code"_s))
                                .value_or(JsonRead::presentTextForm(object.value(u"error"_s)).value_or(QString()));
        // In effect the default of false for a body that does not mention it: when the body has a
        // "retryable" of its own, copyInto() puts that value over this one.
        const bool retryable = object.value(u"retryable"_s) == QJsonValue(true);
        QJsonObject result = reason == u"daily_peep_limit_reached"_s
                                 ? QJsonObject{{u"status"_s, u"daily_peep_limit_reached"_s}}
                                 : QJsonObject{{u"status"_s, u"rate_limited"_s}, {u"retryable"_s, retryable}};
        return copyInto(result, object);
    }
    case RespondAnswer::Conflict: {
        const auto object = decodeObject(body).value_or(QJsonObject());
        const auto reason = JsonRead::presentTextForm(object.value(u"reason_code"_s)).value_or(u"conflict"_s);
        return copyInto(QJsonObject{{u"status"_s, reason}}, object);
    }
    case RespondAnswer::Other:
        return std::nullopt;
    }
    return std::nullopt;
}

// The idempotency key is the caller's: none is made here. A repeat that must count as the same
// answer therefore has to bring the same key again.
QCoro::Task<std::optional<QJsonObject>> VideoChatApi::respondToMatch(QString response, QString roomId, QString token,
                                                                     std::optional<QString> idempotencyKey)
{
    QPointer<QObject> alive(&_context);
    try {
        qCDebug(lcVideoChatApi).noquote() << u"🤝 VideoChatApi: respondToMatch room_id=%1, response=%2, key=%3"_s.arg(
            roomId, response, idempotencyKey.value_or(u"none"_s));
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive)
            co_return std::nullopt;
        // Nothing has been sent at this point, and no toast is shown; the empty result is the
        // caller's only sign.
        if (!online) {
            qCDebug(lcVideoChatApi).noquote() << u"🤝 VideoChatApi: No Internet Connection"_s;
            co_return std::nullopt;
        }
        QJsonObject body{{u"room_id"_s, roomId}, {u"response"_s, response}};
        if (idempotencyKey)
            body.insert(u"idempotency_key"_s, *idempotencyKey);
        auto sending = _send("POST", ApiConfig::urlFor(u"/video/matchmaking/respond"_s), token, encode(body));
        const auto answer = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        qCDebug(lcVideoChatApi).noquote() << u"🤝 VideoChatApi: respond status %1, body: %2"_s.arg(
            QString::number(answer.statusCode), loggedBody(answer.body));
        co_return respondResult(answer.statusCode, answer.body);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"🤝 VideoChatApi: respondToMatch error: "_s + failureText(e);
    }
    co_return std::nullopt;
}

// Hands the object over as it came, without checking its keys, so the caller must expect absent or
// oddly typed values.
QCoro::Task<std::optional<QJsonObject>> VideoChatApi::matchPreviewStatus(QString roomId, QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive || !online)
            co_return std::nullopt;
        const auto url = withQuery(u"video/room/matchPreviewStatus"_s, {{u"room_id"_s, roomId}});
        auto sending = _send("GET", url, token, std::nullopt);
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        if (!kOnlyOk.accepts(response.statusCode)) {
            qCDebug(lcVideoChatApi).noquote()
                << u"👀 VideoChatApi: matchPreviewStatus failed with status "_s + QString::number(response.statusCode);
            co_return std::nullopt;
        }
        co_return decodeObject(response.body);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"👀 VideoChatApi: matchPreviewStatus error: "_s + failureText(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> VideoChatApi::peepSubscribe(QString roomId, QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive || !online)
            co_return std::nullopt;
        auto sending = _send("POST", ApiConfig::urlFor(u"/video/room/peepSubscribe"_s), token,
                             encode(QJsonObject{{u"room_id"_s, roomId}}));
        // The answer may carry meeting credentials: its body is not logged.
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        // Only the status is logged, for a failed answer too, which keeps the rule above
        // independent of what the body turns out to hold.
        if (!kOnlyOk.accepts(response.statusCode)) {
            qCDebug(lcVideoChatApi).noquote()
                << u"👀 VideoChatApi: peepSubscribe failed with status "_s + QString::number(response.statusCode);
            co_return std::nullopt;
        }
        co_return decodeObject(response.body);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"👀 VideoChatApi: peepSubscribe error: "_s + failureText(e);
    }
    co_return std::nullopt;
}

// Has no connectivity check of its own: it goes straight to _send(), and a failed send ends in the
// catch block as an empty result.
QCoro::Task<std::optional<qint64>> VideoChatApi::getSuccessfulConnectionCount(QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        auto sending = _send("GET", ApiConfig::urlFor(u"/video/successful-connection-count"_s), token, std::nullopt);
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        if (!kOnlyOk.accepts(response.statusCode))
            co_return std::nullopt;
        const auto object = decodeObject(response.body);
        if (!object)
            co_return std::nullopt;
        const auto value = object->value(u"successful_connections"_s);
        // The count must be a JSON number; the text "5" is refused, and so is an absent key.
        if (!value.isDouble())
            co_return std::nullopt;
        const auto whole = JsonRead::checkedInteger<qint64>(value.toDouble());
        // Comparing the converted value with the original keeps fractions out: 3.0 gives 3, while
        // 3.5 cannot survive the way back and gives nothing. A count is thus never rounded
        // silently.
        if (!whole || double(*whole) != value.toDouble())
            co_return std::nullopt;
        co_return *whole;
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"Get successful connection count error: "_s + failureText(e);
    }
    co_return std::nullopt;
}

// Tells the user about its failures itself: being offline, a refused join and an exception each
// have their toast, so a caller that added its own would show two. Only when the client is gone
// does it end without one.
QCoro::Task<std::optional<ChimeCredentials>> VideoChatApi::joinRoom(QString roomId, QString token)
{
    QPointer<QObject> alive(&_context);
    qCDebug(lcVideoChatApi).noquote() << u"📹 VideoChatApi: joinRoom called with roomId="_s + roomId;
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive)
            co_return std::nullopt;
        if (!online) {
            qCDebug(lcVideoChatApi).noquote() << u"📹 VideoChatApi: ❌ No Internet Connection"_s;
            _toast(kNoInternet);
            co_return std::nullopt;
        }
        auto sending = _send("POST", ApiConfig::urlFor(u"/video/room/join"_s), token,
                             encode(QJsonObject{{u"room_id"_s, roomId}}));
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        // The body is left out here because a successful one holds the credentials. It is logged
        // further down, where the status has already ruled success out.
        qCDebug(lcVideoChatApi).noquote()
            << u"📹 VideoChatApi: joinRoom status "_s + QString::number(response.statusCode);
        if (kOnlyOk.accepts(response.statusCode)) {
            const auto object = decodeObject(response.body);
            // An accepted status with an unreadable body must not pass as a quiet empty result:
            // raising takes it to the catch block and from there to the error toast.
            if (!object)
                throw FormatException(u"the answer is not a JSON object"_s);
            auto credentials = ChimeCredentials::fromJson(*object);
            qCDebug(lcVideoChatApi).noquote() << u"📹 VideoChatApi: ✅ Successfully got Chime credentials"_s;
            co_return credentials;
        }
        qCDebug(lcVideoChatApi).noquote()
            << u"📹 VideoChatApi: ❌ Join room failed with status "_s + QString::number(response.statusCode);
        qCDebug(lcVideoChatApi).noquote()
            << u"Join room failed: %1 - %2"_s.arg(QString::number(response.statusCode), loggedBody(response.body));
        const auto object = decodeObject(response.body);
        // The server's own words are shown only when "error" is a string. For {"error":5}, a
        // missing key or an unreadable body the fixed text is used instead.
        const auto error = object ? object->value(u"error"_s) : QJsonValue();
        _toast(error.isString() ? error.toString() : u"Failed to join room"_s);
        co_return std::nullopt;
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"📹 VideoChatApi: ❌ Join room exception: "_s + failureText(e);
        qCDebug(lcVideoChatApi).noquote() << u"Join room error: "_s + failureText(e);
    }
    // A failed send raises after the client may have gone with its caller.
    if (!alive)
        co_return std::nullopt;
    // Reached only through the catch block, since the other ways out of the try block return.
    _toast(u"Error joining room"_s);
    co_return std::nullopt;
}

// False covers being offline too, in which case no request went out and the server has not been
// told of the departure.
QCoro::Task<bool> VideoChatApi::leaveRoom(QString roomId, QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive || !online)
            co_return false;
        auto sending = _send("POST", ApiConfig::urlFor(u"/video/room/leave"_s), token,
                             encode(QJsonObject{{u"room_id"_s, roomId}}));
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return false;
        co_return kOnlyOk.accepts(response.statusCode);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"Leave room error: "_s + failureText(e);
    }
    co_return false;
}

// Shows no toast on any path: offline, a refused status and an unreadable body all give an empty
// result with a log line.
QCoro::Task<std::optional<QJsonObject>> VideoChatApi::endSession(qint64 durationSeconds, QString roomId, QString token)
{
    QPointer<QObject> alive(&_context);
    qCDebug(lcVideoChatApi).noquote()
        << u"🏁 VideoChatApi: endSession called for roomId=%1, duration=%2"_s.arg(roomId).arg(durationSeconds);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive)
            co_return std::nullopt;
        if (!online) {
            qCDebug(lcVideoChatApi).noquote() << u"🏁 VideoChatApi: ❌ No Internet Connection"_s;
            co_return std::nullopt;
        }
        // Encoded once, so that the log line describes the very bytes that are sent.
        const auto body = encode(QJsonObject{{u"room_id"_s, roomId}, {u"duration_seconds"_s, durationSeconds}});
        qCDebug(lcVideoChatApi).noquote() << u"🏁 VideoChatApi: endSession body: "_s + loggedBody(body);
        auto sending = _send("POST", ApiConfig::urlFor(u"/video/session/end"_s), token, body);
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        qCDebug(lcVideoChatApi).noquote() << u"🏁 VideoChatApi: endSession status %1, body: %2"_s.arg(
            QString::number(response.statusCode), loggedBody(response.body));
        if (!kOnlyOk.accepts(response.statusCode)) {
            qCDebug(lcVideoChatApi).noquote()
                << u"🏁 VideoChatApi: ❌ End session failed with status "_s + QString::number(response.statusCode);
            co_return std::nullopt;
        }
        const auto object = decodeObject(response.body);
        if (!object)
            throw FormatException(u"the answer is not a JSON object"_s);
        qCDebug(lcVideoChatApi).noquote() << u"🏁 VideoChatApi: ✅ Session ended successfully"_s;
        // An empty object still counts as success, so the caller should test whether there is a
        // result, not whether it has keys.
        co_return object;
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"🏁 VideoChatApi: ❌ End session exception: "_s + failureText(e);
    }
    co_return std::nullopt;
}

namespace {
// The "rooms" list of an answer, none when absent or null; raises on a list
// that is not one or holds anything but objects.
QList<VideoRoom> roomsOfObject(const QJsonObject &object)
{
    const auto rooms = object.value(u"rooms"_s);
    if (rooms.isUndefined() || rooms.isNull())
        return {};
    if (!rooms.isArray())
        throw FormatException(u"\"rooms\" is not a list"_s);
    // One bad element rejects the whole list; rooms read before it are not handed out.
    // searchRooms() turns that into an empty list, getVideoHistory() into an empty optional.
    QList<VideoRoom> out;
    for (const auto &element : rooms.toArray()) {
        if (!element.isObject())
            throw FormatException(u"\"rooms\" holds an element that is not an object"_s);
        out.append(VideoRoom::fromJson(element.toObject()));
    }
    return out;
}
} // namespace

// An empty list means either no hits or a failure, and the caller cannot tell them apart. Where
// that matters, an optional list as in getVideoHistory() is needed.
QCoro::Task<QList<VideoRoom>> VideoChatApi::searchRooms(QString query, QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive || !online)
            co_return {};
        // The limit is a request to the server; the answer is not cut to 30 here.
        const auto url = withQuery(u"/video/rooms/search"_s, {{u"q"_s, query}, {u"limit"_s, u"30"_s}});
        auto sending = _send("GET", url, token, std::nullopt);
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return QList<VideoRoom>{};
        if (!kOnlyOk.accepts(response.statusCode))
            co_return {};
        const auto object = decodeObject(response.body);
        if (!object)
            co_return {};
        co_return roomsOfObject(*object);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"Search rooms error: "_s + failureText(e);
    }
    co_return {};
}

namespace {
// A created room comes back as 200 or 201.
constexpr StatusTable kRoomCreated{200, 201};

// The "room" object of an answer's body, read as a room; raises on a body
// that is no object or has none.
VideoRoom roomOfBody(const QByteArray &body)
{
    // Raising leaves the reaction to the caller: getRoomDetails() logs it and returns nothing,
    // while createRoom() also shows its error toast.
    const auto object = decodeObject(body);
    if (!object)
        throw FormatException(u"the answer is not a JSON object"_s);
    // A missing key gives an undefined value, which is no object either, so one test covers
    // absent, null and wrongly typed rooms.
    const auto room = object->value(u"room"_s);
    if (!room.isObject())
        throw FormatException(u"\"room\" is not an object"_s);
    return VideoRoom::fromJson(room.toObject());
}
} // namespace

// Keeps a failure apart from an empty history: the optional is empty when the history could not be
// read, and holds an empty list when the answer has no rooms.
QCoro::Task<std::optional<QList<VideoRoom>>> VideoChatApi::getVideoHistory(QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive || !online)
            co_return std::nullopt;
        const auto url = withQuery(u"/video/history"_s, {{u"limit"_s, u"20"_s}});
        // The one request here that passes its own timeout; the others leave that argument to its
        // default.
        auto sending = _send("GET", url, token, std::nullopt, kHistoryTimeoutMs);
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        if (!kOnlyOk.accepts(response.statusCode))
            co_return std::nullopt;
        const auto object = decodeObject(response.body);
        if (!object)
            throw FormatException(u"the answer is not a JSON object"_s);
        co_return roomsOfObject(*object);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"Get video history error: "_s + failureText(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QDateTime>> VideoChatApi::matchOfferedAt(QString roomId, QString token)
{
    // The backend makes the room when it offers the match.
    QPointer<QObject> alive(&_context);
    auto reading = getRoomDetails(std::move(roomId), std::move(token));
    const auto room = co_await std::move(reading);
    // Every failure inside getRoomDetails() arrives as an empty room. A room without a valid
    // creation time is treated alike, so a returned time is valid.
    if (!alive || !room || !room->createdAt.isValid())
        co_return std::nullopt;
    co_return room->createdAt;
}

QCoro::Task<std::optional<VideoRoom>> VideoChatApi::getRoomDetails(QString roomId, QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive || !online)
            co_return std::nullopt;
        // The id comes from a search answer or a record: one segment or nothing.
        const auto segment = PathSegment::encode(roomId);
        // The id becomes part of the path here, not a body field or query value, so without an
        // encoded segment no request is built. The log line names the problem but not the id.
        if (!segment) {
            qCDebug(lcVideoChatApi).noquote() << u"Get room details error: the room id is no path segment"_s;
            co_return std::nullopt;
        }
        auto sending = _send("GET", ApiConfig::urlFor(u"/video/room/"_s + *segment), token, std::nullopt);
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        if (!kOnlyOk.accepts(response.statusCode))
            co_return std::nullopt;
        co_return roomOfBody(response.body);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"Get room details error: "_s + failureText(e);
    }
    co_return std::nullopt;
}

// Only the name varies: rooms made here are public groups of up to 50 without recording. The
// interest tags go out as an explicit null, not as a missing key.
QByteArray VideoChatApi::createRoomBody(const QString &roomName)
{
    return orderedJsonObject({{u"room_type"_s, u"GROUP"_s},
                              {u"interest_tags"_s, QJsonValue::Null},
                              {u"is_public"_s, true},
                              {u"recording_enabled"_s, false},
                              {u"max_participants"_s, 50},
                              {u"room_name"_s, roomName}});
}

// Like joinRoom() it shows its own toasts, so the caller need not. An empty result does not prove
// that no room was made: the answer may have been lost or unreadable after the server created it.
QCoro::Task<std::optional<VideoRoom>> VideoChatApi::createRoom(QString roomName, QString token)
{
    QPointer<QObject> alive(&_context);
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!alive)
            co_return std::nullopt;
        if (!online) {
            _toast(kNoInternet);
            co_return std::nullopt;
        }
        auto sending = _send("POST", ApiConfig::urlFor(u"/video/room/create"_s), token, createRoomBody(roomName));
        const auto response = co_await std::move(sending);
        if (!alive)
            co_return std::nullopt;
        // The toast has a fixed text here; what the server said goes only to the log, in the form
        // loggedBody() allows.
        if (!kRoomCreated.accepts(response.statusCode)) {
            qCDebug(lcVideoChatApi).noquote() << u"Create room failed: %1 - %2"_s.arg(
                QString::number(response.statusCode), loggedBody(response.body));
            _toast(u"Failed to create room"_s);
            co_return std::nullopt;
        }
        co_return roomOfBody(response.body);
    } catch (const std::exception &e) {
        qCDebug(lcVideoChatApi).noquote() << u"Create room error: "_s + failureText(e);
    }
    // A failed send raises after the client may have gone with its caller.
    if (!alive)
        co_return std::nullopt;
    // Reached only from the catch block, which includes a created room whose answer roomOfBody()
    // could not read.
    _toast(u"Error creating room"_s);
    co_return std::nullopt;
}

QCoro::Task<SignedInReply<QList<VideoRoom>>> VideoChatApi::searchRooms(QString query)
{
    // This overload is no coroutine itself, so its parameter is gone once it returns; the callback
    // therefore holds its own copy of the query. It also uses the client, so _context is passed
    // along as the object that shares the client's lifetime.
    return replyWithSignedInToken<QList<VideoRoom>>(
        TokenProvider::instance(), [this, query](const QString &token) { return searchRooms(query, token); },
        &_context);
}

QCoro::Task<SignedInReply<std::optional<QList<VideoRoom>>>> VideoChatApi::getVideoHistory()
{
    // The reply wraps the optional and does not replace it: a history request that fails after a
    // token was found still shows as an empty optional inside.
    return replyWithSignedInToken<std::optional<QList<VideoRoom>>>(
        TokenProvider::instance(), [this](const QString &token) { return getVideoHistory(token); }, &_context);
}

QCoro::Task<SignedInReply<std::optional<VideoRoom>>> VideoChatApi::createRoom(QString roomName)
{
    // The name is copied into the callback for the same reason as the query in searchRooms(). The
    // toasts come from the overload called there.
    return replyWithSignedInToken<std::optional<VideoRoom>>(
        TokenProvider::instance(), [this, roomName](const QString &token) { return createRoom(roomName, token); },
        &_context);
}

} // namespace tovana
