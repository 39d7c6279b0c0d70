/*
 * Checks how a matchmaking status is read from JSON, interpreted by its getters and written back,
 * with no server or window. JSON objects go through MatchmakingStatus::fromJson, and the tests
 * then look at fields, getters or the output of toJson. Parsing is strict about the types of many
 * fields and throws, yet it fills in missing ones and drops a partner picture from a foreign host.
 * Where the join time is filled in from the clock, a ManualClockGuard holds time still so the
 * value can be compared exactly.
 */
#include "matchmaking/matchmaking_status.h"

#include "foundation/env_config.h"
#include "foundation/json_read.h"
#include "manual_clock.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// Malformed text gives an empty object, not an error, so a typo in a literal shows up as missing
// fields.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A picture on the backend's own origin.
QString ownPicture(const QString &path)
{
    // The two parts are joined as they are, so the path has to begin with a slash. Taking the
    // origin from EnvConfig keeps the tests right for whichever backend is configured.
    return EnvConfig::backendOrigin() + path;
}
} // namespace

// A slot ending in _data supplies the rows for the slot of the same name without the ending, which
// Qt Test then runs once per row.
class TestMatchmakingRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The status word alone does not make a match: MATCHED without a room_id key is neither
    // matched nor the end of the search. TIMEOUT and NOT_IN_QUEUE end the search without a match,
    // and SEARCHING keeps it going.
    void statusGetters_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<bool>("endsSearch");
        QTest::addColumn<bool>("privateRoom");
        QTest::newRow("matched without room goes on")
            << QByteArray(R"({"status":"MATCHED"})") << false << false << false;
        QTest::newRow("matched with empty room")
            << QByteArray("{\"status\":\"MATCHED\",\"room_id\":\"\"}") << true << true << false;
        QTest::newRow("timeout") << QByteArray(R"({"status":"TIMEOUT"})") << false << true << false;
        QTest::newRow("not in queue") << QByteArray(R"({"status":"NOT_IN_QUEUE"})") << false << true << false;
        QTest::newRow("searching") << QByteArray(R"({"status":"SEARCHING"})") << false << false << false;
        QTest::newRow("empty custom room is not private")
            << QByteArray("{\"status\":\"SEARCHING\",\"custom_room_id\":\"\"}") << false << false << false;
        QTest::newRow("private room") << QByteArray(R"({"status":"MATCHED","room_id":"r","custom_room_id":"c"})")
                                      << true << true << true;
    }
    void statusGetters()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, matched);
        QFETCH(bool, endsSearch);
        QFETCH(bool, privateRoom);
        const auto status = MatchmakingStatus::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(status.isMatched(), matched);
        QCOMPARE(status.endsSearch(), endsSearch);
        QCOMPARE(status.isPrivateRoom(), privateRoom);
    }

    void statusDefaultsAndFallbacks()
    {
        // Has to stand before the parse, because a missing joined_at is filled with the clock's
        // time at that moment.
        ManualClockGuard clock;
        // Both picture keys are null and wait_estimate is an array, to show that neither stops the
        // parse.
        auto json = object(R"({"status":"SEARCHING","partner_image_url":null,"profile_image_url":null,)"
                           R"("wait_estimate":["not","an","object"],"interests":["a","b"]})");
        json.insert(u"image_url"_s, ownPicture(u"/p/x.jpg"_s));
        const auto status = MatchmakingStatus::fromJson(json);
        // The two null keys are passed over and image_url supplies the picture, which is kept
        // because it lies on the backend's origin.
        QCOMPARE(status.partnerImageUrl, std::optional<QString>(ownPicture(u"/p/x.jpg"_s)));
        // An estimate that is no object counts as absent; one that is an object with a wrongly
        // typed member throws, as statusParseFailures shows.
        QVERIFY(!status.waitEstimate);
        QCOMPARE(status.queuePosition, 0);
        QCOMPARE(status.estimatedWaitSeconds, 0);
        QVERIFY(!status.hasWaitData);
        QVERIFY(!status.groupMode);
        QCOMPARE(status.joinedAt.toMSecsSinceEpoch(), clock->nowMs());
        QCOMPARE(status.interests, std::optional<QStringList>({u"a"_s, u"b"_s}));
    }

    // The partner chooses their own picture's address: the app fetches it
    // only from the backend's own hosts, so no host the partner picks learns
    // the viewer's address and when they were matched.
    void partnerPictureOnlyFromOwnHosts_data()
    {
        const auto own = QUrl(EnvConfig::backendOrigin()).host();
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the backend's origin") << EnvConfig::backendOrigin() + u"/p/sam.jpg"_s << true;
        QTest::newRow("another host") << u"https://tracker.example/p/sam.jpg"_s << false;
        QTest::newRow("the backend's name as user info") << u"https://%1@tracker.example/p/sam.jpg"_s.arg(own) << false;
        QTest::newRow("the backend's name as a subdomain") << u"https://%1.tracker.example/p.jpg"_s.arg(own) << false;
        QTest::newRow("the backend's name in the query") << u"https://tracker.example/?h=%1"_s.arg(own) << false;
        QTest::newRow("a local file") << u"file:///home/sam/p.jpg"_s << false;
        QTest::newRow("no scheme") << u"img:p/x.jpg"_s << false;
        QTest::newRow("plain http elsewhere") << u"http://tracker.example/p.jpg"_s << false;
    }
    void partnerPictureOnlyFromOwnHosts()
    {
        QFETCH(QString, address);
        QFETCH(bool, kept);
        auto json = object(R"({"status":"MATCHED","room_id":"r1","partner_name":"Sam"})");
        json.insert(u"partner_image_url"_s, address);
        const auto status = MatchmakingStatus::fromJson(json);
        // A refused address leaves the field unset and does not throw, so the match itself still
        // gets through with its other fields, as the name below shows.
        QCOMPARE(status.partnerImageUrl, kept ? std::optional<QString>(address) : std::nullopt);
        QCOMPARE(status.partnerName, std::optional<QString>(u"Sam"_s));
    }

    // Apart from the first row, each object has a status and one bad value, so the exception can
    // be put down to that value. A position of 2.5 is refused rather than rounded, and the text
    // "true" is not taken for a flag.
    void statusParseFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no status") << QByteArray(R"({"room_id":"r"})");
        QTest::newRow("fractional position") << QByteArray(R"({"status":"S","queue_position":2.5})");
        QTest::newRow("number in interests") << QByteArray(R"({"status":"S","interests":["a",3]})");
        QTest::newRow("malformed joined_at") << QByteArray(R"({"status":"S","joined_at":"yesterday"})");
        QTest::newRow("number for text") << QByteArray(R"({"status":"S","room_id":12})");
        QTest::newRow("text for flag") << QByteArray(R"({"status":"S","has_wait_data":"true"})");
        QTest::newRow("estimate with text seconds")
            << QByteArray(R"({"status":"S","wait_estimate":{"p50_seconds":"5"}})");
    }
    void statusParseFailures()
    {
        QFETCH(QByteArray, json);
        // Accepts whatever derives from std::exception, so the test does not tie the parser to one
        // exception type.
        QVERIFY_THROWS_EXCEPTION(std::exception, MatchmakingStatus::fromJson(QJsonDocument::fromJson(json).object()));
    }

    // Missing members get defaults: 0 seconds, source "default" and confidence "low". An
    // unreadable stats_as_of is merely left unset, whereas an unreadable joined_at makes the whole
    // status throw.
    void waitEstimateDefaultsAndLenientTime()
    {
        const auto info = WaitEstimateInfo::fromJson(object(R"({"p50_seconds":5,"stats_as_of":"not a time"})"));
        QCOMPARE(info.p50Seconds, 5);
        QCOMPARE(info.p75Seconds, 0);
        QCOMPARE(info.estimateSource, u"default"_s);
        QCOMPARE(info.confidence, u"low"_s);
        QVERIFY(!info.statsAsOf);
        QVERIFY(!info.version);
    }

    void roundTripKeepsEveryKey()
    {
        const auto original = object(
            R"({"status":"MATCHED","room_id":"r1","queue_position":3,"estimated_wait_seconds":9,"queue_size":12,)"
            R"("joined_at":"2026-01-01T10:00:00.000Z","interests":["make_friends"],"partner_name":"Sam",)"
            R"("partner_age":29,"partner_is_verified":true,)"
            R"("confirmation_status":"both_accepted","has_wait_data":true,)"
            R"("wait_estimate":{"p50_seconds":5,"p75_seconds":8,"estimate_source":"recent","confidence":"high",)"
            R"("stats_as_of":"2026-01-01T09:59:00.000Z","version":"2"},)"
            R"("queue_session_id":"q1","peeps_remaining_today":2,"group_mode":false})");
        auto withPicture = original;
        // The picture goes in under one of the accepted alternative keys and comes out under
        // partner_image_url, so the output uses a single name.
        withPicture.insert(u"partner_profile_image_url"_s, ownPicture(u"/p/s.jpg"_s));
        const auto status = MatchmakingStatus::fromJson(withPicture);
        const auto json = status.toJson();
        // The input has 17 keys and the output 24, because toJson also writes fields that the
        // input lacked. A field added to the output changes this number.
        QCOMPARE(json.size(), 24);
        QCOMPARE(json.value(u"partner_image_url"_s).toString(), ownPicture(u"/p/s.jpg"_s));
        QVERIFY(!json.contains(u"partner_profile_image_url"_s));
        QCOMPARE(json.value(u"wait_estimate"_s).toObject().size(), 6);
        const auto again = MatchmakingStatus::fromJson(json);
        // Compares the second output with the first, so a field lost or altered between writing
        // and reading shows up without listing each one.
        QCOMPARE(again.toJson(), json);
        QCOMPARE(again.confirmation(), MatchmakingStatus::Confirmation::BothAccepted);
        QCOMPARE(again.joinedAt, status.joinedAt);
    }

    // A status built from its name alone, without JSON, still has to give complete output with
    // usable defaults.
    void clientMadeStatusJson()
    {
        ManualClockGuard clock;
        const MatchmakingStatus status(u"SOLO_UNAVAILABLE"_s);
        const auto json = status.toJson();
        QCOMPARE(json.value(u"queue_position"_s).toInt(), 0);
        // Compared as a QJsonValue because toBool would also give false for a missing key; this
        // way the key must really be there.
        QCOMPARE(json.value(u"has_wait_data"_s), QJsonValue(false));
        QCOMPARE(json.value(u"group_mode"_s), QJsonValue(false));
        QCOMPARE(JsonRead::isoDateTime(json.value(u"joined_at"_s).toString()).toMSecsSinceEpoch(), clock->nowMs());
        // A missing key reads as undefined, for which isNull is false, so this shows that room_id
        // is written as an explicit null.
        QVERIFY(json.value(u"room_id"_s).isNull());
    }

    void notInQueueMessages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("other device") << u"replaced_by_other_device"_s
                                      << u"Your search was started on another device"_s;
        QTest::newRow("cancelled") << u"cancelled"_s << u"Your search was cancelled"_s;
        QTest::newRow("timed out") << u"timed_out"_s << u"Your search timed out"_s;
        // A code outside the three above gets the same general message as no code at all.
        QTest::newRow("unknown") << u"banned"_s << u"You are no longer in the queue"_s;
        QTest::newRow("none") << QString() << u"You are no longer in the queue"_s;
    }
    void notInQueueMessages()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        // A null QString in the row stands for no code and is turned into nullopt here, since a
        // test column holds a plain string.
        QCOMPARE(MatchmakingStatus::notInQueueMessage(code.isNull() ? std::nullopt : std::optional<QString>(code)),
                 message);
    }

    // The text is the type's name, a dot and the enumerator's name, so renaming an enumerator must
    // not change it unnoticed.
    void joinResultText()
    {
        QCOMPARE(matchmakingJoinResultText(MatchmakingJoinResult::soloUnavailable),
                 u"MatchmakingJoinResult.soloUnavailable"_s);
        QCOMPARE(matchmakingJoinResultText(MatchmakingJoinResult::alreadyInQueue),
                 u"MatchmakingJoinResult.alreadyInQueue"_s);
    }
};

// Runs on a core application without GUI, which is enough because the records need no window.
QTEST_GUILESS_MAIN(TestMatchmakingRecords)
#include "tst_matchmaking_records.moc"
