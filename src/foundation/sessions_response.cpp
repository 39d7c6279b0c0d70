/*
 * Turns the past-sessions answer into typed records and back. The response reader checks the
 * list's shape and hands each object to the session reader, and writing goes the same way in
 * reverse. Absent values stay empty optionals, so they remain distinct from empty or zero ones.
 */
#include "sessions_response.h"

#include "json_read.h"
#include "network_failure.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

SessionsData SessionsData::fromJson(const QJsonObject &json)
{
    SessionsData d;
    d.sessionId = JsonRead::text(json, u"session_id"_s);
    d.title = JsonRead::text(json, u"title"_s);
    // Unlike a malformed list, an unusable timestamp raises nothing: a text that does not parse,
    // or a value of another kind, leaves the field unset.
    const auto ts = json.value(u"timestamp"_s);
    if (ts.isDouble() && std::isfinite(ts.toDouble())) {
        d.timestamp = ts.toDouble();
    } else if (ts.isString()) {
        // The form with milliseconds is tried first, then plain ISO.
        auto when = QDateTime::fromString(ts.toString(), Qt::ISODateWithMs);
        if (!when.isValid())
            when = QDateTime::fromString(ts.toString(), Qt::ISODate);
        if (when.isValid()) {
            // A time written without a zone is taken as UTC, as the backend writes it.
            if (when.timeSpec() == Qt::LocalTime)
                when.setTimeSpec(Qt::UTC);
            // Milliseconds become fractional seconds, so 1700000000500 is kept as 1700000000.5.
            d.timestamp = when.toMSecsSinceEpoch() / 1000.0;
        }
    }
    return d;
}

QJsonObject SessionsData::toJson() const
{
    return QJsonObject{
        {u"session_id"_s, JsonRead::orNull(sessionId)},
        {u"timestamp"_s, timestamp ? QJsonValue(*timestamp) : QJsonValue(QJsonValue::Null)},
        {u"title"_s, JsonRead::orNull(title)},
    };
}

SessionsResponse SessionsResponse::fromJson(const QJsonObject &json)
{
    SessionsResponse r;
    const auto list = json.value(u"sessions"_s);
    // A missing key and an explicit null both leave the list absent, while an empty array gives a
    // present, empty list.
    if (!list.isUndefined() && !list.isNull()) {
        if (!list.isArray())
            throw FormatException(u"\"sessions\" is not a list"_s);
        QList<SessionsData> sessions;
        for (const auto &item : list.toArray()) {
            // One bad item rejects the whole answer; no partial list is returned.
            if (!item.isObject())
                throw FormatException(u"a session is not an object"_s);
            sessions.append(SessionsData::fromJson(item.toObject()));
        }
        r.sessions = sessions;
    }
    r.error = JsonRead::text(json, u"error"_s);
    r.count = JsonRead::integer(json, u"count"_s);
    return r;
}

QJsonObject SessionsResponse::toJson() const
{
    QJsonObject json{{u"error"_s, JsonRead::orNull(error)}, {u"count"_s, JsonRead::orNull(count)}};
    // An empty list is still written as [], which keeps it apart from an absent one when read
    // back.
    if (sessions) {
        QJsonArray list;
        for (const auto &s : *sessions)
            list.append(s.toJson());
        json.insert(u"sessions"_s, list);
    }
    return json;
}

} // namespace tovana
