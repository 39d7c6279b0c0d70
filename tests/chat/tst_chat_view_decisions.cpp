/*
 * Checks the rules by which the chat view decides what to show, using plain values and no view,
 * network or clock. Small builders make person and answer bubbles and phase records, and most
 * tests take their rows from a _data function of the same name. The cases cover bubble layout,
 * time labels, retry, scrolling, indicator texts, the long-press menu, the resending of a noted
 * request on opening, and the reading of agent phase records. The functions under test get all
 * they need as arguments, so the rows can run in any order.
 */
#include "chat/agent_phase_event.h"
#include "chat/chat_view_decisions.h"
#include "chat/pending_request.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

using Bubbles = QList<ChatDisplayMessagesResponse>;

// Leaves responseText and status unset. An answer built below has an empty messageText and a
// status instead.
ChatDisplayMessagesResponse person(const QString &text, std::optional<double> timestamp = std::nullopt)
{
    ChatDisplayMessagesResponse b;
    b.messageText = text;
    b.timestamp = timestamp;
    return b;
}

// An empty text with the status "failed" or "processing" gives an answer that has no words yet.
ChatDisplayMessagesResponse answer(const QString &text, const QString &status = u"success"_s)
{
    ChatDisplayMessagesResponse b;
    b.messageText = QString();
    b.responseText = text;
    b.status = status;
    return b;
}

// "U" person, "A" answer.
Bubbles conversation(const QString &shape)
{
    Bubbles out;
    // Any letter other than U becomes an answer. Bubbles of one kind are all alike, so only their
    // order can affect the result.
    for (const QChar c : shape)
        out.append(c == u'U' ? person(u"hi"_s) : answer(u"Hello."_s));
    return out;
}

// Holds the required keys only. The optional duration_ms and metadata are absent, and tests add
// them or spoil a key as needed.
QJsonObject phase(const QString &status)
{
    return QJsonObject{{u"type"_s, u"phase"_s},
                       {u"phase"_s, u"search"_s},
                       {u"status"_s, status},
                       {u"title"_s, u"Searching"_s},
                       {u"description"_s, u"Looking things up"_s}};
}

} // namespace

class TestChatViewDecisions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameRowAndNarrationSwitch_data()
    {
        QTest::addColumn<QString>("shape");
        // One digit for each bubble: 1 where an answer has no answer directly before it.
        QTest::addColumn<QString>("opensRun");
        // One digit for each bubble: 1 for the last answer in the list, so at most one digit is
        // set.
        QTest::addColumn<QString>("latest");
        QTest::newRow("one exchange") << u"UA"_s << u"01"_s << u"01"_s;
        // Bubble 1 follows the person and opens the run; bubble 2 continues it but is the latest
        // answer.
        QTest::newRow("two answers in a row") << u"UAA"_s << u"010"_s << u"001"_s;
        // The greeting has nothing before it, which also counts as the start of a run.
        QTest::newRow("greeting first") << u"AUA"_s << u"101"_s << u"001"_s;
        // A person's bubble at the end does not take the mark away: bubble 2 stays the latest
        // answer.
        QTest::newRow("person last") << u"AUAU"_s << u"1010"_s << u"0010"_s;
        QTest::newRow("person only") << u"U"_s << u"0"_s << u"0"_s;
    }
    void nameRowAndNarrationSwitch()
    {
        QFETCH(QString, shape);
        QFETCH(QString, opensRun);
        QFETCH(QString, latest);
        const auto bubbles = conversation(shape);
        QString gotRun, gotLatest;
        for (int i = 0; i < bubbles.size(); ++i) {
            // Collecting the digits in a string lets a failed comparison show the pattern for the
            // whole conversation, not just one bubble.
            gotRun += ChatViewDecisions::opensAssistantRun(bubbles, i) ? u'1' : u'0';
            gotLatest += ChatViewDecisions::isLatestAssistant(bubbles, i) ? u'1' : u'0';
        }
        QCOMPARE(gotRun, opensRun);
        QCOMPARE(gotLatest, latest);
    }

    void emptyPlaceholderIsStyledAsAnswer()
    {
        // Neither question nor response text is there yet. It must still count as an answer and
        // open a run, or the bubble would change its style when the first words arrive.
        ChatDisplayMessagesResponse placeholder;
        placeholder.messageText = QString();
        placeholder.status = u"processing"_s;
        QVERIFY(ChatViewDecisions::isAssistantStyled(placeholder));
        QVERIFY(ChatViewDecisions::opensAssistantRun(Bubbles{person(u"x"_s), placeholder}, 1));
    }

    void timeLabelShowsOnlyInAConversation_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hasTimestamp");
        QTest::addColumn<bool>("isPerson");
        QTest::addColumn<bool>("shows");
        // The label needs three things at once: a person's bubble, a time stamp and more than one
        // bubble. Each false row takes away just one of them.
        QTest::newRow("alone") << 1 << true << true << false;
        QTest::newRow("with another") << 2 << true << true << true;
        QTest::newRow("no time stamp") << 2 << false << true << false;
        QTest::newRow("answer") << 2 << true << false << false;
    }
    void timeLabelShowsOnlyInAConversation()
    {
        QFETCH(int, count);
        QFETCH(bool, hasTimestamp);
        QFETCH(bool, isPerson);
        QFETCH(bool, shows);
        auto bubble = isPerson ? person(u"hi"_s) : answer(u"Hi."_s);
        if (hasTimestamp)
            bubble.timestamp = 1'760'000'000;
        QCOMPARE(ChatViewDecisions::showsTimeLabel(bubble, count), shows);
    }

    void timeLabel_data()
    {
        QTest::addColumn<double>("timestamp");
        QTest::addColumn<QString>("label");
        // 2025-10-09 08:53:20 UTC
        QTest::newRow("seconds") << 1'760'000'000.0 << u"08:53 am"_s;
        // The unit is told from the size of the number: 1.76e12 is read as milliseconds and gives
        // the same moment as 1.76e9 seconds.
        QTest::newRow("milliseconds, same moment") << 1'760'000'000'000.0 << u"08:53 am"_s;
        // 08:53:20 plus 6 hours is 14:53:20, shown as 02:53 pm with the seconds cut off.
        QTest::newRow("afternoon") << 1'760'000'000.0 + 6 * 3600 << u"02:53 pm"_s;
        // 08:53:20 plus 3:06:40 is exactly 12:00:00, which must read 12 pm and not 00 or am.
        QTest::newRow("noon") << 1'760'000'000.0 + 3 * 3600 + 6 * 60 + 40 << u"12:00 pm"_s;
        // 08:53:20 plus 15:11:40 is 24:05:00, five past midnight, so hour 0 is shown as 12.
        QTest::newRow("just after midnight") << 1'760'000'000.0 + 15 * 3600 + 11 * 60 + 40 << u"12:05 am"_s;
        // Stamps no clock can show get no label rather than a garbage time.
        QTest::newRow("1e300") << 1e300 << QString();
        QTest::newRow("-1e300") << -1e300 << QString();
        // Comparisons such as less or greater are false for NaN, so a test for "too large" or "too
        // small" alone lets it through.
        QTest::newRow("not a number") << qQNaN() << QString();
    }
    void timeLabel()
    {
        QFETCH(double, timestamp);
        QFETCH(QString, label);
        // The zone is passed in, so the labels do not depend on where the test runs.
        QCOMPARE(ChatViewDecisions::timeLabel(timestamp, QTimeZone::utc()), label);
    }

    void pictureHidesImageStandIn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<QString>("shown");
        QTest::newRow("picture alone") << u"[Image]"_s << u"/tmp/p.jpg"_s << QString();
        QTest::newRow("picture with words") << u"look"_s << u"/tmp/p.jpg"_s << u"look"_s;
        // Without a picture the same text is shown as it stands, since hiding it would leave an
        // empty bubble.
        QTest::newRow("stand-in without picture") << u"[Image]"_s << QString() << u"[Image]"_s;
    }
    void pictureHidesImageStandIn()
    {
        QFETCH(QString, text);
        QFETCH(QString, imagePath);
        QFETCH(QString, shown);
        auto bubble = person(text);
        // The third row leaves the path unset and does not store an empty one.
        if (!imagePath.isEmpty())
            bubble.imagePath = imagePath;
        QCOMPARE(ChatViewDecisions::personText(bubble), shown);
    }

    void answerContent_data()
    {
        using C = ChatViewDecisions::AssistantContent;
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<C>("content");
        QTest::addColumn<bool>("retry");
        QTest::newRow("processing, empty") << u"processing"_s << QString() << C::Processing << false;
        // The status wins over the text: a partial answer still counts as processing.
        QTest::newRow("processing with streamed text") << u"processing"_s << u"Partial"_s << C::Processing << false;
        QTest::newRow("answered") << u"success"_s << u"Hello."_s << C::Rendered << false;
        QTest::newRow("failed, no text") << u"failed"_s << QString() << C::Failed << true;
        // Content and retry are decided apart. The error text is rendered like an answer, yet the
        // retry button stays because the status is failed.
        QTest::newRow("failed with text") << u"failed"_s << u"Connection error"_s << C::Rendered << true;
        QTest::newRow("nothing") << QString() << QString() << C::None << false;
    }
    void answerContent()
    {
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(ChatViewDecisions::AssistantContent, content);
        QFETCH(bool, retry);
        auto bubble = answer(text, status);
        // Makes the status absent; answer() has just stored an empty string there.
        if (status.isEmpty())
            bubble.status.reset();
        QCOMPARE(ChatViewDecisions::assistantContent(bubble), content);
        QCOMPARE(ChatViewDecisions::showsRetry(bubble), retry);
    }

    void retryFindsTheNearestQuestion()
    {
        Bubbles bubbles{person(u"first"_s), answer(u"A."_s), person(u"second"_s), answer(QString(), u"failed"_s)};
        // The search goes backwards from the given answer: from 3 it stops at 2, and from 1 at 0,
        // so an older answer never resends a newer question.
        QCOMPARE(ChatViewDecisions::retrySourceIndex(bubbles, 3), 2);
        QCOMPARE(ChatViewDecisions::retrySourceIndex(bubbles, 1), 0);
        // With no question before the answer the result is -1, which a caller must check before
        // using it as an index.
        QCOMPARE(ChatViewDecisions::retrySourceIndex(Bubbles{answer(QString(), u"failed"_s)}, 0), -1);
    }

    void scrolling_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("scrolledUp");
        // Pixels are not assumed here; the number is the distance to the end, and only the
        // progressive rule receives it.
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("follows");
        QTest::newRow("reveal, last bubble") << u"sentence"_s << 3 << false << 0.0 << true;
        QTest::newRow("reveal, older bubble") << u"sentence"_s << 1 << false << 0.0 << false;
        QTest::newRow("reveal, scrolled up") << u"sentence"_s << 3 << true << 0.0 << false;
        // Index -1 means that no bubble is being revealed, and it must not match the last one.
        QTest::newRow("reveal, nothing revealed") << u"sentence"_s << -1 << false << 0.0 << false;
        // The limit is inclusive: 160 still follows, 161 does not.
        QTest::newRow("progressive, 160 above end") << u"progressive"_s << 3 << false << 160.0 << true;
        QTest::newRow("progressive, 161 above end") << u"progressive"_s << 3 << false << 161.0 << false;
        QTest::newRow("progressive, older bubble") << u"progressive"_s << 2 << false << 0.0 << false;
        // A finished answer follows from any distance, here 500, unless the user has scrolled up.
        QTest::newRow("answer done") << u"answer"_s << 3 << false << 500.0 << true;
        QTest::newRow("answer done, scrolled up") << u"answer"_s << 3 << true << 500.0 << false;
    }
    void scrolling()
    {
        QFETCH(QString, kind);
        QFETCH(int, index);
        QFETCH(bool, scrolledUp);
        QFETCH(double, distance);
        QFETCH(bool, follows);
        // Four bubbles make index 3 the last one in the rows above.
        const int count = 4;
        bool got = false;
        if (kind == u"sentence"_s)
            got = ChatViewDecisions::followsSentenceReveal(index, count, scrolledUp);
        else if (kind == u"progressive"_s)
            got = ChatViewDecisions::followsProgressiveReveal(index, count, distance);
        else
            got = ChatViewDecisions::followsFinishedAnswer(scrolledUp);
        QCOMPARE(got, follows);
    }

    void indicatorTexts()
    {
        QStringList dots;
        for (int tick = 0; tick < 8; ++tick)
            dots.append(ChatViewDecisions::loadingDots(tick));
        // The dots repeat every four ticks, and ticks 0 and 1 both give one dot: 1, 1, 2, 3. Tick
        // 4 starts again.
        QCOMPARE(dots, (QStringList{u"."_s, u"."_s, u".."_s, u"..."_s, u"."_s, u"."_s, u".."_s, u"..."_s}));

        // An empty label falls back to "Working", and the tick -1 already gives one stop, so the
        // text is complete before the first tick.
        QCOMPARE(ChatViewDecisions::processingLabel(QString()) + ChatViewDecisions::processingStops(-1), u"Working."_s);
        QCOMPARE(ChatViewDecisions::processingLabel(u"Thinking"_s), u"Thinking"_s);
        QStringList stops;
        QList<int> active;
        // Starts at -1 because that tick needs its own handling: in C++ -1 % 3 is -1, not a valid
        // dot.
        for (int tick = -1; tick < 4; ++tick) {
            stops.append(ChatViewDecisions::processingStops(tick));
            active.append(ChatViewDecisions::processingActiveDot(tick));
        }
        QCOMPARE(stops, (QStringList{u"."_s, u"."_s, u".."_s, u"..."_s, u"."_s}));
        // The active dot is the number of stops minus one: ticks 0, 1 and 2 give 0, 1 and 2, and
        // tick 3 wraps to 0.
        QCOMPARE(active, (QList<int>{0, 0, 1, 2, 0}));
    }

    void starterQuestions()
    {
        const auto &questions = ChatViewDecisions::starterQuestions();
        // The size and both ends are pinned, so adding or removing a question means changing this
        // test too.
        QCOMPARE(questions.size(), 30);
        QCOMPARE(questions.first(), u"What's the most interesting thing you learned recently?"_s);
        QCOMPARE(questions.last(), u"What's the most important lesson life has taught you?"_s);
        // The pick is random, so repeated draws make a result from outside the list more likely to
        // show; they do not prove that each question can come up.
        for (int i = 0; i < 50; ++i)
            QVERIFY(questions.contains(ChatViewDecisions::randomStarterQuestion()));
    }

    void longPressEntries_data()
    {
        QTest::addColumn<QVariantMap>("flags");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<bool>>("enabled");
        // Five bools in a fixed order, so a swapped pair compiles without complaint. The bubbleId
        // is there in each map built here, which sets it apart from the empty map in the last row.
        const auto flags = [](bool copy, bool report, bool reported, bool canSave, bool saved) {
            return QVariantMap{{u"canCopy"_s, copy},    {u"canReport"_s, report}, {u"isReported"_s, reported},
                               {u"canSave"_s, canSave}, {u"isSaved"_s, saved},    {u"bubbleId"_s, 1}};
        };
        QTest::newRow("person") << flags(true, false, false, true, false)
                                << QStringList{u"Copy text"_s, u"Delete message"_s, u"Save message"_s}
                                << QList<bool>{true, true, true};
        QTest::newRow("answer") << flags(true, true, false, true, false)
                                << QStringList{u"Copy text"_s, u"Report response"_s, u"Delete message"_s,
                                               u"Save message"_s}
                                << QList<bool>{true, true, true, true};
        // A reported answer keeps its entry, but renamed and disabled, while the saved flag turns
        // the save entry into its opposite.
        QTest::newRow("reported, saved answer")
            << flags(true, true, true, true, true)
            << QStringList{u"Copy text"_s, u"Response reported"_s, u"Delete message"_s, u"Remove bookmark"_s}
            << QList<bool>{true, false, true, true};
        // An action that is not possible is left out, not shown disabled. Delete has no flag of
        // its own and stays.
        QTest::newRow("pending placeholder")
            << flags(false, false, false, true, false) << QStringList{u"Delete message"_s, u"Save message"_s}
            << QList<bool>{true, true};
        QTest::newRow("bookmark in flight")
            << flags(true, false, false, false, false) << QStringList{u"Copy text"_s, u"Delete message"_s}
            << QList<bool>{true, true};
        // An empty map gives no entries at all, not even Delete.
        QTest::newRow("no bubble") << QVariantMap() << QStringList() << QList<bool>();
    }
    void longPressEntries()
    {
        QFETCH(QVariantMap, flags);
        QFETCH(QStringList, titles);
        QFETCH(QList<bool>, enabled);
        const auto entries = ChatViewDecisions::messageMenuEntries(flags);
        QStringList gotTitles;
        QList<bool> gotEnabled;
        for (const auto &e : entries) {
            gotTitles.append(e.toMap().value(u"title"_s).toString());
            gotEnabled.append(e.toMap().value(u"enabled"_s).toBool());
        }
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotEnabled, enabled);
        // Position 1 is right only because the reported row can also be copied, which puts "Copy
        // text" first. A reported row without copying would need another index.
        if (flags.value(u"isReported"_s).toBool())
            QCOMPARE(entries.at(1).toMap().value(u"subtitle"_s).toString(), u"Thanks for the feedback"_s);
    }

    void pendingRequestOnOpening_data()
    {
        using Action = PendingRequestDecision::Action;
        QTest::addColumn<QString>("noteSession");
        QTest::addColumn<QString>("noteIndex");
        QTest::addColumn<QString>("answerStatus");
        // The bubbleId of the answer still arriving, or 0 for none. Ids here are the index plus
        // one, so 4 means the bubble at index 3.
        QTest::addColumn<quint64>("streaming");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("index");
        // Bubbles: 0 "hi" / 1 answer, 2 "again" / 3 answer with answerStatus.
        QTest::newRow("nothing noted") << QString() << QString() << u"failed"_s << quint64(0) << int(Action::None)
                                       << -1;
        // The session is compared first: the note is forgotten with index -1, although its own
        // index 3 would fit.
        QTest::newRow("other session") << u"s-2"_s << u"3"_s << u"failed"_s << quint64(0) << int(Action::Forget) << -1;
        QTest::newRow("failed answer") << u"s-1"_s << u"3"_s << u"failed"_s << quint64(0) << int(Action::Resend) << 3;
        // The index is still reported when the note is forgotten, because it was read before the
        // bubble was judged.
        QTest::newRow("answered") << u"s-1"_s << u"3"_s << u"success"_s << quint64(0) << int(Action::Forget) << 3;
        QTest::newRow("still arriving") << u"s-1"_s << u"3"_s << u"processing"_s << quint64(4)
                                        << int(Action::StillStreaming) << 3;
        // Index 4 equals the size of the list, so the question was never added and has to be
        // appended before it is sent. Index 9 in the next row leaves a gap and is forgotten.
        QTest::newRow("right after the list")
            << u"s-1"_s << u"4"_s << u"success"_s << quint64(0) << int(Action::AppendAndResend) << 4;
        QTest::newRow("past the list") << u"s-1"_s << u"9"_s << u"failed"_s << quint64(0) << int(Action::Forget) << 9;
        QTest::newRow("not a number") << u"s-1"_s << u"x"_s << u"failed"_s << quint64(0) << int(Action::Forget) << -1;
        // Index 1 is the answer to "hi", but the note says "again", so the place no longer belongs
        // to the noted message.
        QTest::newRow("another message there")
            << u"s-1"_s << u"1"_s << u"failed"_s << quint64(0) << int(Action::Forget) << 1;
    }
    void pendingRequestOnOpening()
    {
        QFETCH(QString, noteSession);
        QFETCH(QString, noteIndex);
        QFETCH(QString, answerStatus);
        QFETCH(quint64, streaming);
        QFETCH(int, action);
        QFETCH(int, index);
        const auto bubble = [](quint64 id, const QString &text, const QString &answer, const QString &status) {
            ChatDisplayMessagesResponse b;
            b.bubbleId = id;
            b.messageText = text;
            b.responseText = answer;
            b.status = status;
            return b;
        };
        const QList<ChatDisplayMessagesResponse> bubbles{
            bubble(1, u"hi"_s, QString(), QString()), bubble(2, QString(), u"Hello."_s, u"success"_s),
            bubble(3, u"again"_s, QString(), QString()),
            bubble(4, QString(), answerStatus == u"success"_s ? u"Sure."_s : QString(), answerStatus)};
        // Stays empty when no session is given, which is how "nothing noted" differs from a note
        // with unusable contents.
        std::optional<QMap<QString, QString>> note;
        if (!noteSession.isEmpty())
            note = QMap<QString, QString>{
                {u"sessionId"_s, noteSession}, {u"message"_s, u"again"_s}, {u"messageIndex"_s, noteIndex}};
        // The open session is s-1 in all rows; the rows vary the note, the last answer's status
        // and the streaming id.
        const auto decision = PendingRequestDecision::decide(note, u"s-1"_s, bubbles, streaming);
        QCOMPARE(int(decision.action), action);
        QCOMPARE(decision.index, index);
        if (action == int(PendingRequestDecision::Action::Resend))
            QCOMPARE(decision.message, u"again"_s);
    }

    void phaseRecordRoundTrip()
    {
        auto json = phase(u"running"_s);
        const auto event = AgentPhaseEvent::fromJson(json);
        QVERIFY(!event.durationMs);
        QVERIFY(!event.metadata);
        const auto back = event.toJson();
        // Absent values are written as null, so the output has two keys more than the input.
        // Reading it back must treat null like a missing key, or the comparison below would fail.
        QVERIFY(back.value(u"duration_ms"_s).isNull());
        QVERIFY(back.value(u"metadata"_s).isNull());
        QCOMPARE(AgentPhaseEvent::fromJson(back), event);
        QCOMPARE(event.toString(), u"AgentPhaseEvent(type: phase, phase: search, status: running, title: Searching)"_s);

        json.insert(u"duration_ms"_s, 420);
        json.insert(u"metadata"_s, QJsonObject{{u"k"_s, 1}});
        const auto full = AgentPhaseEvent::fromJson(json);
        QCOMPARE(*full.durationMs, 420);
        // With both optional keys filled in, the output matches the input exactly.
        QCOMPARE(full.toJson(), json);
    }

    void phaseRecordRejects_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Undefined is the sign to remove the key; the other rows replace its value.
        QTest::newRow("no title") << u"title"_s << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("numeric phase") << u"phase"_s << QJsonValue(5);
        QTest::newRow("fractional duration") << u"duration_ms"_s << QJsonValue(1.5);
        // 1e19 has no fraction, so a check for whole numbers alone would accept it. It is above
        // the signed 64-bit maximum of about 9.2e18.
        QTest::newRow("duration past the integer range") << u"duration_ms"_s << QJsonValue(1e19);
        QTest::newRow("huge duration") << u"duration_ms"_s << QJsonValue(1e300);
        // Digits in a string are not converted to a number.
        QTest::newRow("text duration") << u"duration_ms"_s << QJsonValue(u"5"_s);
        QTest::newRow("list metadata") << u"metadata"_s << QJsonValue(QJsonArray{1});
    }
    void phaseRecordRejects()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        auto json = phase(u"running"_s);
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        // Bad input must end in this exception type or one derived from it, and no half-filled
        // record comes back.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AgentPhaseEvent::fromJson(json));
    }

    void phaseIndicator_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("visible");
        QTest::newRow("one running") << QStringList{u"completed"_s, u"running"_s} << true << true;
        // The indicator shows while the answer is active and at least one phase has the status
        // "running". Here nothing runs any more, so it goes away although the answer is still
        // active.
        QTest::newRow("all completed") << QStringList{u"completed"_s, u"completed"_s} << true << false;
        // The status is compared with its letter case: "Running" is accepted when the record is
        // read but does not count as running.
        QTest::newRow("other letter case") << QStringList{u"Running"_s} << true << false;
        // The active flag wins over a phase that never reported its end.
        QTest::newRow("inactive") << QStringList{u"running"_s} << false << false;
        QTest::newRow("no phases") << QStringList{} << true << false;
    }
    void phaseIndicator()
    {
        QFETCH(QStringList, statuses);
        QFETCH(bool, active);
        QFETCH(bool, visible);
        QList<AgentPhaseEvent> phases;
        for (const auto &s : statuses)
            phases.append(AgentPhaseEvent::fromJson(phase(s)));
        QCOMPARE(AgentPhaseEvent::indicatorVisible(phases, active), visible);
    }
};

// Runs with a core application only, as nothing here needs a window.
QTEST_GUILESS_MAIN(TestChatViewDecisions)
#include "tst_chat_view_decisions.moc"
