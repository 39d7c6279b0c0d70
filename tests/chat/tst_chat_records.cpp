/*
 * Checks how the chat records are read from JSON and written back, with no server involved.
 * Literal JSON text goes through parse() and then a record's fromJson, and the tests compare the
 * resulting fields or what toJson gives back. Optional fields keep apart a key that held a usable
 * value and one that did not, while some wrong kinds raise RecordTypeError instead. The tests
 * share no state, so each can run alone and in any order.
 */
#include "chat/active_session.h"
#include "chat/chat_display_messages_response.h"
#include "chat/get_chat_history_response_model.h"
#include "foundation/json_read.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {
// Broken text gives an empty object, not an error, so a typo in a literal looks like a record
// without keys.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestChatRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageMessagesPresence()
    {
        // A missing list stays unset while the empty list below is set with no elements, so
        // callers can tell the two apart.
        QVERIFY(!GetChatHistoryResponseModel::fromJson(parse(R"({"message":"x"})")).messages);
        const auto empty = GetChatHistoryResponseModel::fromJson(parse(R"({"messages":[],"status":"ok"})"));
        QVERIFY(empty.messages && empty.messages->isEmpty());
        QCOMPARE(*empty.status, u"ok"_s);
        const auto json = empty.toJson();
        // An unset message is still written, as null, whereas an unset next_token or
        // session_segments leaves no key at all.
        QVERIFY(json.contains(u"message"_s) && json.value(u"message"_s).isNull());
        QVERIFY(!json.contains(u"next_token"_s) && !json.contains(u"session_segments"_s));
    }

    void itemTimes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("expected"); // double or invalid for none
        QTest::newRow("seconds number") << QByteArray(R"({"timestamp": 1700000000.5})") << QVariant(1700000000.5);
        // Numbers are kept in the unit they came in: 1700000000123 is not divided down to seconds.
        QTest::newRow("milliseconds stay")
            << QByteArray(R"({"timestamp": 1700000000123})") << QVariant(1700000000123.0);
        // ISO text becomes seconds with a fraction, so the .250 has to survive as a quarter of a
        // second.
        QTest::newRow("iso with zone")
            << QByteArray(R"({"timestamp": "2024-01-02T03:04:05.250Z"})")
            << QVariant(
                   double(QDateTime::fromString(u"2024-01-02T03:04:05.250Z"_s, Qt::ISODateWithMs).toMSecsSinceEpoch())
                   / 1000.0);
        // Text that is no date leaves the time unset; a list in the same field raises an error,
        // see wrongKindsFailTheParse.
        QTest::newRow("unparsable text") << QByteArray(R"({"timestamp": "yesterday"})") << QVariant();
        QTest::newRow("absent") << QByteArray("{}") << QVariant();
    }

    void itemTimes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        const auto item = ChatItems::fromJson(parse(json));
        QCOMPARE(item.timestamp.has_value(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(*item.timestamp, expected.toDouble());
    }

    void nextTokenRoundsIsoToWholeSeconds()
    {
        // Here 5.600 seconds round up to 6, while the plain number 12.9 below is cut to 12: text
        // and numbers take different paths to a whole second.
        const auto token = ChatNextToken::fromJson(parse(R"({"timestamp":"2024-01-02T03:04:05.600Z","cursor":"c"})"));
        QCOMPARE(*token.timestamp, QDateTime::fromString(u"2024-01-02T03:04:06Z"_s, Qt::ISODate).toSecsSinceEpoch());
        QCOMPARE(ChatNextToken::fromJson(parse(R"({"timestamp":12.9})")).timestamp.value(), 12);
        // A token built from nothing still writes its three keys, unlike a page, which leaves some
        // unset ones out.
        const auto json = ChatNextToken::fromJson(parse("{}")).toJson();
        QCOMPARE(json.keys().size(), 3);
    }

    void nextTokenDropsStampsBeyondRange()
    {
        // No integer type holds 1e300, and C++ leaves such a conversion undefined, so the stamp
        // has to be dropped before it is converted.
        QVERIFY(!ChatNextToken::fromJson(parse(R"({"timestamp":1e300})")).timestamp);
        QVERIFY(!ChatNextToken::fromJson(parse(R"({"timestamp":-1e300})")).timestamp);
        // Numbers are cut towards zero: -12.9 gives -12, where rounding down would give -13.
        QCOMPARE(ChatNextToken::fromJson(parse(R"({"timestamp":-12.9})")).timestamp.value(), -12);
    }

    void savedFlag_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("saved");
        // The value is pasted into the literal as it stands, so "one text" makes {"is_saved":"1"}
        // and "one" makes {"is_saved":1}.
        for (const auto &[name, value] : QList<QPair<const char *, const char *>>{{"TRUE", R"("TRUE")"},
                                                                                  {"true text", R"("true")"},
                                                                                  {"one text", R"("1")"},
                                                                                  {"one", "1"},
                                                                                  {"bool", "true"}})
            QTest::newRow(name) << QByteArray(R"({"is_saved":)") + value + "}" << true;
        // Words that are not recognised, such as "yes", count as not saved and raise no error.
        for (const auto &[name, value] : QList<QPair<const char *, const char *>>{
                 {"yes", R"("yes")"}, {"zero text", R"("0")"}, {"zero", "0"}, {"null", "null"}})
            QTest::newRow(name) << QByteArray(R"({"is_saved":)") + value + "}" << false;
        QTest::newRow("absent") << QByteArray("{}") << false;
    }

    void savedFlag()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, saved);
        QCOMPARE(ChatItems::fromJson(parse(json)).isSaved, saved);
    }

    void sentimentAndNumbers()
    {
        QCOMPARE(*ChatItems::fromJson(parse(R"({"sentiment":"0.75"})")).sentiment, 0.75);
        QVERIFY(!ChatItems::fromJson(parse(R"({"sentiment":"high"})")).sentiment);
        // A sentiment key that is present wins even when null: the score of 1 beside it is not
        // used.
        QVERIFY(!ChatItems::fromJson(parse(R"({"sentiment":null,"sentiment_score":1})")).sentiment);
        // sentiment_score is read when sentiment is absent, but the value is written back under
        // sentiment alone.
        const auto scored = ChatItems::fromJson(parse(R"({"sentiment_score":-0.2})"));
        QCOMPARE(*scored.sentiment, -0.2);
        QCOMPARE(scored.toJson().value(u"sentiment"_s).toDouble(), -0.2);
        QVERIFY(!scored.toJson().contains(u"sentiment_score"_s));
        // Numeric text converts, but true is not taken as the number 1.
        const auto segment = ThreadSegment::fromJson(parse(R"({"creation_timestamp":"12.5","end_timestamp":true})"));
        QCOMPARE(*segment.creationTimestamp, 12.5);
        QVERIFY(!segment.endTimestamp);
        QCOMPARE(segment.toJson().keys().size(), 5);
        QCOMPARE(*ChatItems::fromJson(parse(R"({"is_day_boundary":"TRUE"})")).isDayBoundary, true);
        QVERIFY(!ChatItems::fromJson(parse(R"({"is_day_boundary":[]})")).isDayBoundary);
    }

    void minimalItemWritesFourKeys()
    {
        const auto item = ChatItems::fromJson(parse(R"({"message_text":"hi","sender":"user","timestamp":1})"));
        auto keys = item.toJson().keys();
        // Sorted so that the comparison does not depend on the order of the keys.
        keys.sort();
        QCOMPARE(keys, (QStringList{u"is_saved"_s, u"message_text"_s, u"sender"_s, u"timestamp"_s}));
    }

    void wrongKindsFailTheParse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("text field holds a number") << QByteArray(R"({"messages":[{"message_text":5}]})");
        QTest::newRow("time is a list") << QByteArray(R"({"messages":[{"timestamp":[]}]})");
        // One bad element fails the whole page; it is not skipped.
        QTest::newRow("element not an object") << QByteArray(R"({"messages":[1]})");
        QTest::newRow("segment not an object") << QByteArray(R"({"session_segments":["x"]})");
    }

    void wrongKindsFailTheParse()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, GetChatHistoryResponseModel::fromJson(parse(json)));
    }

    void pageRoundTrip()
    {
        const auto json = parse(R"({"message":"m","status":"ok","messages":[{"message_text":"a","sender":"assistant",
            "timestamp":5,"session_id":"s","message_id":"m1","is_saved":true}],
            "next_token":{"session_id":"s","timestamp":4,"cursor":"c"},
            "session_segments":[{"session_id":"s","creation_timestamp":1,"end_timestamp":2,"title":"t","summary":"u"}]})");
        const auto page = GetChatHistoryResponseModel::fromJson(json);
        // Output is compared with output, not with the literal, so this asks only that a second
        // trip changes nothing. A field lost on the first trip would go unnoticed, hence the
        // direct checks below.
        QCOMPARE(GetChatHistoryResponseModel::fromJson(page.toJson()).toJson(), page.toJson());
        QCOMPARE(page.messages->first().messageId.value(), u"m1"_s);
        QCOMPARE(page.nextToken->cursor.value(), u"c"_s);
    }

    void freshBubbleToJson()
    {
        ChatDisplayMessagesResponse bubble;
        bubble.imagePath = u"/tmp/p.jpg"_s;
        bubble.isReported = true;
        const auto json = bubble.toJson();
        // The image path and the reported flag are set above, yet neither is among the 11 keys.
        QCOMPARE(json.size(), 11);
        QCOMPARE(json.value(u"is_saved"_s), QJsonValue(false));
        QVERIFY(json.value(u"responseText"_s).isNull() && json.value(u"hasAnimated"_s).isNull());
        QVERIFY(!json.contains(u"imagePath"_s) && !json.contains(u"isReported"_s));
        QVERIFY(bubble.isAssistant());
        // timestampMs() accepts both units: 1700000000.5 is taken as seconds and multiplied by
        // 1000, and 1700000000500 is returned unchanged.
        bubble.timestamp = 1700000000.5;
        QCOMPARE(*bubble.timestampMs(), 1700000000500.0);
        bubble.timestamp = 1700000000500.0;
        QCOMPARE(*bubble.timestampMs(), 1700000000500.0);
    }

    void activeSessionKeys()
    {
        // Reading accepts camelCase keys, but writing uses snake_case, so the trip back through
        // fromJson covers the other spelling.
        const auto camel = ActiveSession::fromJson(parse(R"({"sessionId":"s9","userId":"u","active":false,
            "createdAt":"2024-05-01T10:00:00.000Z"})"));
        QCOMPARE(camel.sessionId, u"s9"_s);
        QVERIFY(!camel.isActive);
        const auto json = camel.toJson();
        QCOMPARE(json.value(u"created_at"_s).toString(), u"2024-05-01T10:00:00.000Z"_s);
        QVERIFY(json.value(u"updated_at"_s).isNull());
        const auto back = ActiveSession::fromJson(json);
        QCOMPARE(back.createdAt, camel.createdAt);
        QCOMPARE(back.toString(), u"ActiveSession{sessionId: s9, userId: u, isActive: false}"_s);
        // A session that does not say whether it is active counts as active.
        QVERIFY(ActiveSession::fromJson(parse(R"({"session_id":"a"})")).isActive);
        // Unlike a chat item's timestamp, an unreadable date here raises an error.
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, ActiveSession::fromJson(parse(R"({"created_at":"soon"})")));
    }
};

QTEST_GUILESS_MAIN(TestChatRecords)
#include "tst_chat_records.moc"
