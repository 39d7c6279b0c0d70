/*
 * Serves two read-only chat account routes, the list of past sessions and the streak, from tables
 * the area keeps in memory. The constructor seeds both tables for the demo account and registers
 * the handlers. Both handlers run the same check first and look the tables up at request time, so
 * an entry changed later shows in the next answer. They capture the area itself, which therefore
 * has to live as long as its routes are served.
 */
#include "routes_chat_account.h"

#include "platform/clock.h"

#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana::standin {

ChatAccountArea::ChatAccountArea(StandinBackend &backend)
    : _backend(backend)
{
    const auto &demo = backend.demo();
    const qint64 nowSeconds = Clock::instance().nowMs() / 1000;
    const QStringList titles{u"Settling into a new city"_s, u"A hard week at work"_s, u"Talking to my sister"_s,
                             u"Sleep and evening routines"_s, u"Planning the weekend"_s};
    QJsonArray past;
    for (int i = 0; i < titles.size(); ++i) {
        // Stored oldest first: with five titles, i = 0 is dated five days ago and i = 4 one day
        // ago.
        const qint64 daysAgo = titles.size() - i;
        past.append(QJsonObject{{u"session_id"_s, u"demo-session-%1"_s.arg(i + 1)},
                                {u"timestamp"_s, nowSeconds - daysAgo * 86400},
                                {u"title"_s, titles[i]}});
    }
    sessions.insert(demo.userId, past);
    streaks.insert(demo.userId, Streak{3, 7});

    // On refusal the answer is left in rejection and nullopt comes back. The query must carry
    // user_id, but the handlers read the tables by the id that authorizeOwn returned.
    const auto authorize = [this](const Request &r, Response *rejection) -> std::optional<StandinBackend::Caller> {
        auto who = _backend.authorizeOwn(r, rejection);
        if (!who)
            return std::nullopt;
        if (r.query.queryItemValue(u"user_id"_s).isEmpty()) {
            *rejection = Response::error(400, u"user_id is required"_s);
            return std::nullopt;
        }
        return who;
    };

    backend.http().route("GET", u"/getPastSessions"_s, [this, authorize](const Request &r) {
        Response rejection;
        const auto who = authorize(r, &rejection);
        if (!who)
            return rejection;
        // Newest first, as a backend lists a history: the chat just had
        // heads the list and paging walks back in time.
        const auto stored = sessions.value(who->userId);
        // Sorting works on a copy, so the stored array keeps its oldest-first order.
        QList<QJsonValue> all(stored.cbegin(), stored.cend());
        std::stable_sort(all.begin(), all.end(), [](const QJsonValue &a, const QJsonValue &b) {
            return a[u"timestamp"_s].toDouble() > b[u"timestamp"_s].toDouble();
        });
        // Paging is optional: without a limit the whole list comes back.
        const int limit = r.query.queryItemValue(u"limit"_s).toInt();
        // A missing, negative or non-numeric offset counts as 0.
        const int offset = std::max(0, r.query.queryItemValue(u"offset"_s).toInt());
        QJsonArray list;
        // Of the five seeded sessions, limit=2 with offset=1 returns demo-session-4 and
        // demo-session-3. A limit of zero or less returns the whole list and ignores the offset.
        if (limit > 0) {
            for (int i = offset; i < all.size() && i < offset + limit; ++i)
                list.append(all.at(i));
        } else {
            for (const auto &session : std::as_const(all))
                list.append(session);
        }
        // The count is the total before paging, so a client can tell whether more pages follow.
        return Response::json(QJsonObject{{u"sessions"_s, list}, {u"count"_s, int(all.size())}});
    });

    backend.http().route("GET", u"/getCurrentStreak"_s, [this, authorize](const Request &r) {
        Response rejection;
        const auto who = authorize(r, &rejection);
        if (!who)
            return rejection;
        // A user without an entry gets a default Streak, so both numbers are 0.
        const auto streak = streaks.value(who->userId);
        return Response::json(QJsonObject{{u"message"_s, u"Streak retrieved"_s},
                                          {u"user_id"_s, who->userId},
                                          {u"current_streak"_s, streak.current},
                                          {u"all_time_high_streak"_s, streak.allTimeHigh}});
    });
}

} // namespace tovana::standin
