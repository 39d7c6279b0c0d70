/*
 * Answers for a signed-in person's past conversations, score, memories and memory graph out of
 * containers held in memory. The constructor seeds the demo person's data and then registers the
 * routes, whose handlers identify the caller before they read or change anything. Session texts
 * start as placeholders: a successful regeneration request puts the session id in a shared set,
 * and the next overview built for that id carries the full text. The demo lists are matched by
 * position, so one session number selects its transcript, summary, takeaways and moods. Filling
 * the demo chat thread is a separate step, because it writes into the chat area and needs that
 * area to exist.
 */
#include "routes_past_sessions.h"

#include "http_server.h"
#include "platform/clock.h"
#include "record_values.h"
#include "routes_chat.h"
#include "routes_chat_account.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

// overviewFor sends these two texts until the session id is in the regenerated set, so a client
// can tell an overview before regeneration from one after it.
const QString kPlaceholderSummary = u"Session discussed: the week so far"_s;
const QString kPlaceholderTakeaways = u"User showed engagement throughout the conversation."_s;

// The seeded sessions' messages: pairs of (person, companion) lines.
const QList<QStringList> kDemoTranscripts = {
    {u"I moved to Lisbon three weeks ago and I still feel like a visitor."_s,
     u"Three weeks is very early. What makes it feel like visiting rather than living there?"_s,
     u"I don't have a routine yet, and I don't know anyone at the café."_s,
     u"Routines often come before belonging. Could you pick one place to return to each morning?"_s},
    {u"Work was brutal this week. Two deadlines moved up."_s, QString(), u"I snapped at a colleague on Thursday."_s,
     u"That sounds like a lot of pressure landing at once. How did you feel after Thursday?"_s},
    {u"My sister called and we finally talked about Mum."_s,
     u"That sounds like a conversation that took courage. How did it go?"_s},
    {u"I keep scrolling my phone until 1am."_s,
     u"Many people find the last hour the hardest. What would a gentler last hour look like for you?"_s},
    {u"I want to plan something nice for Saturday."_s,
     u"Lovely. What kind of Saturday leaves you rested rather than tired?"_s},
};

// The size of this list is the range limit in demoIndex, and the index that passes is then used on
// the transcripts, takeaways and moods too. A session added here needs an entry at the same
// position in those three lists, or the lookup runs past their end. Each inner string becomes its
// own element of session_summary.
const QList<QStringList> kDemoSummaries = {
    {u"You talked about **settling into Lisbon** and feeling like a visitor three weeks in."_s,
     u"Together you explored how a small morning routine could help:\n\n- one café to return to\n- a walk along the river\n- saying hello to the same barista"_s},
    {u"A demanding week: two deadlines moved up and a tense moment with a colleague."_s},
    {u"You and your sister spoke openly about your mother for the first time in months."_s},
    {u"Late-night scrolling is cutting into your sleep; you looked at what the last hour could hold."_s},
    {u"You planned a restful Saturday."_s},
};

// One Markdown text per session, unlike the summaries, because the overview sends takeaways as a
// single string.
const QStringList kDemoTakeaways = {
    u"## What stood out\n\n1. Belonging grows from **repeated small places**.\n2. You already know what you enjoy: coffee, walking, the river.\n\nTry *one* morning routine for a week and notice how it feels."_s,
    u"- Pressure built up before Thursday; the snap was a signal, not a character flaw.\n- A short apology can reopen the conversation."_s,
    u"- Talking with your sister eased some of the weight.\n- Plan a follow-up call."_s,
    u"- A phone outside the bedroom is worth trying for three nights."_s,
    u"- Rest counts as a plan."_s,
};

// The overview's total_messages is worked out from these entries, at two messages per mood, and
// not from the transcript: the first session has eight moods and so reports 16 messages.
const QList<QList<double>> kDemoMoods = {
    {-0.4, -0.2, -0.3, 0.1, 0.3, 0.2, 0.5, 0.6},
    {-0.6, -0.7, -0.3, -0.1, 0.2},
    {-0.2, 0.1, 0.4, 0.5},
    {-0.1, -0.3, 0.0, 0.2},
    {0.3, 0.5, 0.6},
};

// Turns a session id into a position in the demo lists, or -1 for any other id. "demo-session-3"
// gives 2; "demo-session-6" gives 5, which is past the five summaries, and so -1.
int demoIndex(const QString &sessionId)
{
    if (!sessionId.startsWith(u"demo-session-"_s))
        return -1;
    // The prefix is 13 characters long. toInt gives 0 for text that is no number, which becomes -1
    // here and fails the range check below.
    const int index = sessionId.mid(13).toInt() - 1;
    return index >= 0 && index < kDemoSummaries.size() ? index : -1;
}

QJsonArray moodNumbers(const QList<double> &values)
{
    QJsonArray array;
    for (const double value : values)
        array.append(value);
    return array;
}

// Triplets carry whole copies of their nodes, so the uuid is what tells a reader that two copies
// are the same entity.
QJsonObject graphNode(const QString &uuid, const QString &name, const QString &type, const QString &summary)
{
    return {{u"uuid"_s, uuid}, {u"name"_s, name}, {u"type"_s, type}, {u"summary"_s, summary}};
}

// A graph is just a list of these, with no separate list of nodes: an entity without a link does
// not appear in it at all.
QJsonObject graphTriplet(const QJsonObject &source, const QJsonObject &target, const QString &name, const QString &fact)
{
    return {{u"sourceNode"_s, source},
            {u"targetNode"_s, target},
            {u"edge"_s, QJsonObject{{u"name"_s, name}, {u"fact"_s, fact}}}};
}

} // namespace

// Builds a graph of a chosen size for trying large data. The first nodes - 1 links attach each
// entity to an earlier one, and the remaining links are random and may repeat a pair. With fewer
// links than nodes - 1 the last entities are left out: 5 nodes and 3 links mention only entities 0
// to 3.
QJsonArray PastSessionsArea::generatedGraph(int nodes, int links)
{
    static const QStringList kinds{u"Person"_s, u"Place"_s, u"Activity"_s, u"Feeling"_s, u"Goal"_s, u"Topic"_s};
    // The fixed seed gives the same graph for the same arguments on each run.
    QRandomGenerator random(4242);
    QList<QJsonObject> entities;
    for (int i = 0; i < nodes; ++i) {
        // Kinds repeat every six entities: number 7 is "Place 7", and its summary names
        // conversation 7 % 17 + 1 = 8.
        const QString kind = kinds[i % kinds.size()];
        entities.append(graphNode(u"n-%1"_s.arg(i), u"%1 %2"_s.arg(kind).arg(i), kind,
                                  u"A %1 that came up in conversation %2."_s.arg(kind.toLower()).arg(i % 17 + 1)));
    }
    QJsonArray triplets;
    // One entity could only be linked to itself, since the wrap-around below would bring it back
    // to 0, and with none there is nothing to pick from.
    if (nodes < 2)
        return triplets;
    for (int i = 0; i < links; ++i) {
        // A spanning chain first, so the graph is one piece, then random links.
        const int source = i < nodes - 1 ? i + 1 : int(random.bounded(nodes));
        // bounded(i + 1) gives 0 to i, all of them below the source i + 1 and already attached,
        // which is what keeps the graph in one piece. For i = 2 entity 3 is linked to 0, 1 or 2.
        int target = i < nodes - 1 ? int(random.bounded(i + 1)) : int(random.bounded(nodes));
        // Only the random links can meet this case. The next entity is taken instead, wrapping at
        // the end: with 5 nodes, 4 to 4 becomes 4 to 0.
        if (target == source)
            target = (target + 1) % nodes;
        triplets.append(graphTriplet(entities[source], entities[target], u"RELATES_TO"_s,
                                     u"%1 relates to %2"_s.arg(entities[source].value(u"name"_s).toString(),
                                                               entities[target].value(u"name"_s).toString())));
    }
    return triplets;
}

// Replaces whatever graph the person had, the seeded demo graph included.
void PastSessionsArea::seedLargeGraph(const QString &userId, int nodes, int links)
{
    graphs.insert(userId, generatedGraph(nodes, links));
}

// Fills the score, memories and graph of the demo person only. Anyone else gets a 404 for the
// score and empty lists for the other two until something is stored under their id. Each insert
// replaces the earlier value, so a second run resets these three and leaves regenerated sessions
// and recorded feedback as they are.
void PastSessionsArea::seedDemo()
{
    const QString demo = _backend.demo().userId;
    scores.insert(demo, QJsonObject{{u"current_score"_s, 72.5},
                                    {u"confidence"_s, 0.8},
                                    {u"last_calculated"_s, isoUtc(Clock::instance().nowMs())},
                                    {u"version"_s, u"2"_s},
                                    {u"trend"_s, u"improving"_s},
                                    {u"risk_level"_s, u"low"_s},
                                    {u"interpretation"_s, u"Steady and improving"_s}});

    // Read once, so that the ages of all the memories count from the same instant.
    const qint64 now = Clock::instance().nowMs();
    const auto memory = [now](const QString &key, const QString &text, const QString &section, const QString &status,
                              const QString &label, int daysAgo, double confidence) {
        // The days are widened to 64 bits before multiplying, because 25 days in milliseconds
        // already exceed a 32-bit int and the oldest memory here is 400 days old. The evidence
        // count is only varied by age: 13 days gives 1 + 13 % 4 = 2.
        return QJsonObject{{u"canonical_key"_s, key},
                           {u"summary_text"_s, text},
                           {u"section"_s, section},
                           {u"confidence"_s, confidence},
                           {u"evidence_count"_s, 1 + daysAgo % 4},
                           {u"status"_s, status},
                           {u"entity_label"_s, label},
                           {u"last_seen_at"_s, isoUtc(now - qint64(daysAgo) * 86'400'000)},
                           {u"first_seen_at"_s, isoUtc(now - qint64(daysAgo + 30) * 86'400'000)},
                           {u"canonical_version"_s, 1}};
    };
    // Seven of these are active and four possible, spread over four sections, with last-seen ages
    // from today to more than a year ago. The memories route therefore lists 7 by default and 11
    // when possible ones are asked for.
    memories.insert(demo, QJsonArray{
                              memory(u"lives_in_lisbon"_s, u"Moved to Lisbon three weeks ago"_s, u"about_you"_s,
                                     u"active"_s, u"Lisbon"_s, 2, 0.92),
                              memory(u"works_in_design"_s, u"Works as a product designer"_s, u"about_you"_s,
                                     u"active"_s, u"Work"_s, 6, 0.85),
                              memory(u"likes_coffee"_s, u"Enjoys a morning coffee at a café"_s, u"about_you"_s,
                                     u"possible"_s, u"Coffee"_s, 13, 0.55),
                              memory(u"goal_morning_routine"_s, u"Wants a steady morning routine"_s, u"current_goals"_s,
                                     u"active"_s, u"Routine"_s, 1, 0.8),
                              memory(u"goal_sleep"_s, u"Wants to stop scrolling before bed"_s, u"current_goals"_s,
                                     u"active"_s, u"Sleep"_s, 45, 0.74),
                              memory(u"goal_new_friends"_s, u"Hopes to meet people in the new city"_s,
                                     u"current_goals"_s, u"possible"_s, u"Friends"_s, 20, 0.5),
                              memory(u"loop_colleague"_s, u"Wants to apologise to a colleague"_s, u"open_loops"_s,
                                     u"active"_s, u"Colleague"_s, 4, 0.7),
                              memory(u"loop_sister_call"_s, u"Plans a follow-up call with their sister"_s,
                                     u"open_loops"_s, u"possible"_s, u"Sister"_s, 9, 0.6),
                              memory(u"person_sister"_s, u"Has a sister they are close to"_s, u"people_places"_s,
                                     u"active"_s, u"Sister"_s, 9, 0.9),
                              memory(u"person_mum"_s, u"Worries about their mother's health"_s, u"people_places"_s,
                                     u"active"_s, u"Mum"_s, 400, 0.66),
                              memory(u"place_river"_s, u"Walks along the river to unwind"_s, u"people_places"_s,
                                     u"possible"_s, u"River"_s, 0, 0.45),
                          });

    // Some sixty entities around the person, in a few clusters.
    const QJsonObject me = graphNode(u"me"_s, u"You"_s, u"Person"_s, u"The person these memories are about."_s);
    // Each pair is a hub and its ten members, which with the person in the middle makes 1 + 5 + 50
    // = 56 nodes.
    const QList<std::pair<QString, QStringList>> clusters{
        {u"Lisbon"_s,
         {u"Alfama"_s, u"River Tagus"_s, u"Café Lumen"_s, u"Tram 28"_s, u"Miradouro"_s, u"Flat"_s, u"Landlord"_s,
          u"Market"_s, u"Bakery"_s, u"Language class"_s}},
        {u"Work"_s,
         {u"Design team"_s, u"Colleague Rui"_s, u"Manager Ana"_s, u"Deadline A"_s, u"Deadline B"_s, u"Stand-up"_s,
          u"Laptop"_s, u"Office"_s, u"Client"_s, u"Portfolio"_s}},
        {u"Family"_s,
         {u"Sister Clara"_s, u"Mum"_s, u"Dad"_s, u"Grandmother"_s, u"Hometown"_s, u"Sunday call"_s, u"Birthday"_s,
          u"Old house"_s, u"Nephew"_s, u"Family dog"_s}},
        {u"Sleep"_s,
         {u"Phone"_s, u"Late scrolling"_s, u"Bedtime"_s, u"Reading"_s, u"Tea"_s, u"Alarm"_s, u"Dreams"_s, u"Nap"_s,
          u"Weekend lie-in"_s, u"Night walk"_s}},
        {u"Wellbeing"_s,
         {u"Running"_s, u"Yoga"_s, u"Journaling"_s, u"Breathing"_s, u"Therapist"_s, u"Anxiety"_s, u"Calm"_s,
          u"Gratitude"_s, u"Music"_s, u"Cooking"_s}},
    };
    QJsonArray triplets;
    // Hubs and members share this counter, so the ids run hub-0, e-1 to e-10, hub-11, e-12 and so
    // on. Inserting a name shifts the later ids and also changes which neighbours are linked
    // below.
    int counter = 0;
    for (const auto &[hubName, members] : clusters) {
        const QJsonObject hub = graphNode(u"hub-%1"_s.arg(counter++), hubName, u"Topic"_s,
                                          u"A theme of your conversations."_s);
        triplets.append(graphTriplet(me, hub, u"CARES_ABOUT"_s, u"You often talk about %1"_s.arg(hubName)));
        // Starts empty for each cluster, so that the links between neighbours stay within one
        // cluster.
        QJsonObject previous;
        for (const QString &name : members) {
            const QJsonObject entity = graphNode(u"e-%1"_s.arg(counter++), name, u"Entity"_s,
                                                 u"%1, part of %2."_s.arg(name, hubName));
            triplets.append(graphTriplet(hub, entity, u"INCLUDES"_s, u"%1 includes %2"_s.arg(hubName, name)));
            // The counter has already moved past this entity's id, so the link falls on ids one
            // below a multiple of three: e-2 is joined to e-1, e-5 to e-4. The first member of a
            // cluster has no neighbour yet.
            if (!previous.isEmpty() && counter % 3 == 0)
                triplets.append(graphTriplet(previous, entity, u"RELATED_TO"_s,
                                             u"%1 came up with %2"_s.arg(previous.value(u"name"_s).toString(), name)));
            previous = entity;
        }
    }
    graphs.insert(demo, triplets);
}

// Builds the overview at each call from the demo lists, the account's session list and the
// regenerated set. An unknown session id is no error: it gets a generic overview of 12 minutes and
// 4 messages. The person's id serves only to find the start time.
QJsonObject PastSessionsArea::overviewFor(const QString &userId, const QString &sessionId) const
{
    // A stored overview is returned whole, whether or not the session was regenerated.
    if (overviews.contains(sessionId))
        return overviews.value(sessionId);
    const int index = demoIndex(sessionId);
    const qint64 now = Clock::instance().nowMs();
    // An hour ago stands as the start for a session that the account's list does not hold.
    qint64 startMs = now - 3600'000;
    if (auto *account = _backend.area<ChatAccountArea>()) {
        for (const auto &value : account->sessions.value(userId)) {
            const auto session = value.toObject();
            // Session timestamps are in seconds and startMs in milliseconds. The cast comes first,
            // so a fraction of a second is dropped.
            if (session.value(u"session_id"_s).toString() == sessionId)
                startMs = qint64(session.value(u"timestamp"_s).toDouble()) * 1000;
        }
    }
    const QList<double> moods = index >= 0 ? kDemoMoods[index] : QList<double>{0.0, 0.2};
    // A session outside the demo has index -1, which max turns into 0 for the length. For
    // demo-session-3 the index is 2: 12 + 3 * 2 = 18 minutes, four moods and so 8 messages, and an
    // end 18 minutes after the start. duration_minutes and end_time repeat the same formula and
    // must change together.
    QJsonObject overview{{u"session_duration"_s, QJsonValue::Null},
                         {u"duration_minutes"_s, 12 + 3 * std::max(index, 0)},
                         {u"sentiment_scores"_s, moodNumbers(moods)},
                         {u"timestamps"_s, QJsonArray()},
                         {u"total_messages"_s, 2 * moods.size()},
                         {u"start_time"_s, isoUtc(startMs)},
                         {u"end_time"_s, isoUtc(startMs + qint64(12 + 3 * std::max(index, 0)) * 60'000)}};
    // The numbers and times above are the same before and after regeneration; only the summary and
    // takeaways differ.
    if (!regenerated.contains(sessionId)) {
        overview.insert(u"session_summary"_s, QJsonArray{kPlaceholderSummary});
        overview.insert(u"takeaways"_s, kPlaceholderTakeaways);
        return overview;
    }
    overview.insert(u"session_summary"_s,
                    QJsonArray::fromStringList(index >= 0 ? kDemoSummaries[index] : QStringList{u"A short chat."_s}));
    overview.insert(u"takeaways"_s, index >= 0 ? kDemoTakeaways[index] : u"- Keep talking."_s);
    return overview;
}

// Looks in three places and takes the first that has something: the person's chat thread, a
// transcript stored for the session, then the demo transcript. A session found in none of them
// gives an empty array.
QJsonArray PastSessionsArea::historyFor(const QString &userId, const QString &sessionId) const
{
    QJsonArray messages;
    if (auto *chat = _backend.area<ChatArea>()) {
        for (const auto &item : chat->threads.value(userId)) {
            if (item.value(u"session_id"_s).toString() == sessionId)
                messages.append(item);
        }
    }
    // The live thread comes first because its items are the ones that can carry message ids and
    // saved marks; the demo transcript has neither.
    if (!messages.isEmpty())
        return messages;
    if (transcripts.contains(sessionId))
        return transcripts.value(sessionId);
    const int index = demoIndex(sessionId);
    return index < 0 ? messages : demoTranscript(index);
}

// The index must be a valid demo position, as it is not checked here. Times are in seconds and
// count back from now: the first of the five sessions starts five days ago, the last one day ago,
// with 150 seconds between lines.
QJsonArray PastSessionsArea::demoTranscript(int index)
{
    QJsonArray messages;
    const QString sessionId = u"demo-session-%1"_s.arg(index + 1);
    qint64 stamp = Clock::instance().nowMs() / 1000 - (kDemoTranscripts.size() - index) * 86'400;
    const auto &lines = kDemoTranscripts[index];
    for (int i = 0; i < lines.size(); ++i, stamp += 150) {
        // The speaker follows from the position alone, even for the person and odd for the
        // companion, so taking one line out of a transcript would swap the speakers of all lines
        // after it.
        messages.append(QJsonObject{{u"message_text"_s, lines[i]},
                                    {u"sender"_s, i % 2 == 0 ? u"user"_s : u"assistant"_s},
                                    {u"timestamp"_s, double(stamp)},
                                    {u"session_id"_s, sessionId}});
    }
    return messages;
}

// Appends the demo sessions to the demo person's chat thread, oldest session first, so that the
// added items are in time order. It does not look for earlier items: a second call would add them
// all again under the same ids.
void PastSessionsArea::seedChatThread()
{
    auto *chat = _backend.area<ChatArea>();
    if (!chat)
        return;
    auto &thread = chat->threads[_backend.demo().userId];
    for (int index = 0; index < int(kDemoTranscripts.size()); ++index) {
        const auto transcript = demoTranscript(index);
        for (int i = 0; i < transcript.size(); ++i) {
            QJsonObject item = transcript[i].toObject();
            const QString id = u"demo-%1-%2"_s.arg(index + 1).arg(i);
            // The id goes under a different key for each speaker. The second line of the first
            // session is the companion's, so it gets assistant_message_id "demo-1-1".
            item.insert(item.value(u"sender"_s).toString() == u"user"_s ? u"message_id"_s : u"assistant_message_id"_s,
                        id);
            item.insert(u"is_saved"_s, false);
            thread.append(item);
        }
    }
}

// The handlers capture this object and read its members at each request, so a status or a
// container changed later takes effect at once, and the object must live as long as the server can
// call them.
PastSessionsArea::PastSessionsArea(StandinBackend &backend)
    : _backend(backend)
{
    seedDemo();
    auto &http = _backend.http();

    http.route("GET", u"/getSessionOverview"_s, [this](const Request &r) {
        Response rejection;
        // When no caller comes back, the rejection has been filled in and is the answer to send.
        // The other handlers follow the same pattern.
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const QString sessionId = r.query.queryItemValue(u"session_id"_s, QUrl::FullyDecoded);
        if (sessionId.isEmpty())
            return Response::error(400, u"session_id is required"_s);
        // Both 0 and 200 mean a normal answer; any other value is sent as the error status. A
        // missing session id is still reported first.
        if (overviewStatus != 0 && overviewStatus != 200)
            return Response::error(overviewStatus, u"Overview unavailable"_s);
        return Response::json(overviewFor(who->userId, sessionId));
    });

    http.route("GET", u"/my-score"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        if (!scores.contains(who->userId))
            return Response::error(404, u"No score yet"_s);
        return Response::json(scores.value(who->userId));
    });

    // Shared by the two regeneration routes, which differ only in the status member they pass in.
    const auto regeneration = [this](const Request &r, int status) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        // A scripted failure returns before the session is marked, so its overview keeps the
        // placeholders.
        if (status != 200 && status != 202)
            return Response::error(status, u"Regeneration failed"_s);
        // Either route is enough to bring out both the summary and the takeaways. A 202 answers
        // "queued", yet the session is marked at once and the next overview already has the full
        // text.
        regenerated.insert(r.params.value(u"sessionId"_s));
        return Response::json(QJsonObject{{u"status"_s, status == 202 ? u"queued"_s : u"done"_s}}, status);
    };
    // The lambda is copied into the handler because the local one ends with the constructor.
    http.route("POST", u"/background/generate-summary/{sessionId}"_s,
               [this, regeneration](const Request &r) { return regeneration(r, summaryStatus); });
    http.route("POST", u"/background/update-analytics/{sessionId}"_s,
               [this, regeneration](const Request &r) { return regeneration(r, analyticsStatus); });

    http.route("POST", u"/getCanonicalMemories"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const bool includePossible = body.value(u"include_possible"_s).toBool(false);
        QJsonArray list;
        int active = 0;
        int possible = 0;
        for (const auto &value : memories.value(who->userId)) {
            const auto item = value.toObject();
            // Possible memories are counted even when they are left out of the list, so a client
            // can tell that there are more to ask for. The total is the length of the list sent:
            // for the untouched demo data 7 by default, beside 7 active and 4 possible.
            const bool isPossible = item.value(u"status"_s).toString() == u"possible"_s;
            (isPossible ? possible : active) += 1;
            if (!isPossible || includePossible)
                list.append(item);
        }
        return Response::json(
            QJsonObject{{u"memories"_s, list},
                        {u"counts"_s,
                         QJsonObject{{u"total"_s, int(list.size())}, {u"active"_s, active}, {u"possible"_s, possible}}},
                        {u"has_more"_s, false}});
    });

    // Keeping a memory makes it active, while reject and hide both remove it from the list. The
    // answer is the same when no memory has the key.
    http.route("POST", u"/memoryFeedback"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const QString key = body.value(u"canonical_key"_s).toString();
        const QString verdict = body.value(u"feedback"_s).toString();
        if (key.isEmpty() || !QStringList{u"keep"_s, u"reject"_s, u"hide"_s}.contains(verdict))
            return Response::error(400, u"canonical_key and a feedback of keep, reject or hide are required"_s);
        // Recorded once the key and verdict have passed the check, before any memory is looked
        // for, so feedback on an unknown key is kept too.
        feedback.append(body);
        auto &list = memories[who->userId];
        for (int i = 0; i < list.size(); ++i) {
            // This is a copy, so a changed status has to be written back into the list below.
            auto item = list[i].toObject();
            if (item.value(u"canonical_key"_s).toString() != key)
                continue;
            if (verdict == u"keep"_s)
                item.insert(u"status"_s, u"active"_s);
            if (verdict == u"keep"_s)
                list[i] = item;
            else
                list.removeAt(i);
            // Only the first memory with the key is changed. Stopping here also means the loop
            // does not go on over positions that a removal has shifted.
            break;
        }
        return Response::json(QJsonObject{
            {u"success"_s, true}, {u"feedback"_s, verdict}, {u"update_count"_s, 1}, {u"flapping"_s, false}});
    });

    // Only records the request body and answers that it is queued; the stored memories do not
    // change.
    http.route("POST", u"/extractMemories"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        extractions.append(r.jsonBody());
        return Response::json(QJsonObject{{u"status"_s, u"queued"_s}}, 202);
    });

    http.route("POST", u"/getMemoryGraph"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        if (graphStatus != 0 && graphStatus != 200)
            return Response::error(graphStatus, u"Memory graph unavailable"_s);
        // A person without a stored graph gets an empty list of triplets, not an error.
        return Response::json(QJsonObject{{u"triplets"_s, graphs.value(who->userId)}});
    });
}

} // namespace tovana::standin
