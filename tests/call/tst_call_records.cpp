/*
 * Checks how JSON from outside becomes call records and how those are written back: meeting
 * credentials, video rooms and the result of a session. Valid input is read, compared field by
 * field and sent through toJson and fromJson again, which must give the same JSON. The failure
 * tables start from input that is broken in one place and expect an exception. credentialsJson
 * gives the valid credentials, and the path helper changes one key in a copy of them, so the rows
 * do not affect each other.
 */
#include "call/chime_credentials.h"
#include "call/video_room.h"
#include "call/video_session_result.h"

#include "foundation/field_limits.h"
#include "foundation/log_redaction.h"
#include "manual_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// The smallest input that is accepted: the optional keys are left out, and one unknown key at the
// top and one in the placement show that extras are dropped.
QJsonObject credentialsJson()
{
    const QJsonObject placement{{u"AudioHostUrl"_s, u"audio.example:3478"_s},
                                {u"AudioFallbackUrl"_s, u"wss://audio.example/fallback"_s},
                                {u"SignalingUrl"_s, u"wss://signal.example/"_s},
                                {u"TurnControlUrl"_s, u"https://turn.example/"_s},
                                {u"ExtraUrl"_s, u"ignored"_s}};
    return {
        {u"meeting"_s,
         QJsonObject{{u"MeetingId"_s, u"m-1"_s}, {u"MediaRegion"_s, u"us-east-1"_s}, {u"MediaPlacement"_s, placement}}},
        {u"attendee"_s, QJsonObject{{u"AttendeeId"_s, u"a-1"_s}, {u"JoinToken"_s, u"secret-join"_s}}},
        {u"extra"_s, 1}};
}

// Replaces the value at a path of keys (a null value removes the key).
QJsonObject with(QJsonObject json, const QStringList &path, const QJsonValue &value)
{
    // The path needs at least one key. At its last key the value is put in place, and the changed
    // object travels back up through the recursion.
    if (path.size() == 1) {
        // An undefined value removes the key, whereas QJsonValue::Null is inserted as a JSON null.
        // The failure rows use both, since a missing key and a null one are different inputs.
        if (value.isUndefined())
            json.remove(path.first());
        else
            json.insert(path.first(), value);
        return json;
    }
    // QJsonObject is a value type, so the child changed by the recursion is a copy and has to be
    // inserted again under its key. A key that is missing on the way yields an empty object and is
    // thereby created.
    json.insert(path.first(), with(json.value(path.first()).toObject(), path.mid(1), value));
    return json;
}

// Malformed text gives an empty object here and no error, so a typing mistake in a row would look
// like missing keys.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestCallRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void credentialsWithoutOptionalKeys()
    {
        const auto credentials = ChimeCredentials::fromJson(credentialsJson());
        QCOMPARE(credentials.meeting.meetingId, u"m-1"_s);
        QCOMPARE(credentials.meeting.mediaPlacement.signalingUrl, u"wss://signal.example/"_s);
        QCOMPARE(credentials.attendee.joinToken, u"secret-join"_s);
        // The input names neither an external meeting id nor an external user id, so the caller's
        // fallback and the fixed "user" are returned.
        QCOMPARE(credentials.externalMeetingIdOr(u"room-9"_s), u"room-9"_s);
        QCOMPARE(credentials.externalUserIdOrDefault(), u"user"_s);

        // Every key is written back, the optional ones as null; extra keys are gone.
        const auto json = credentials.toJson();
        QVERIFY(json.value(u"attendee"_s).toObject().value(u"ExternalUserId"_s).isNull());
        // The input had four known placement keys and one unknown. Seven come back: the unknown
        // one is gone and three that were absent are written as null.
        QCOMPARE(json.value(u"meeting"_s).toObject().value(u"MediaPlacement"_s).toObject().size(), 7);
        QVERIFY(!json.contains(u"extra"_s));
        // Reading the nulls back must give the same as reading absent keys, or this second pass
        // would throw or differ.
        QCOMPARE(ChimeCredentials::fromJson(json).toJson(), json);
    }

    void credentialsAreMaskedInLogs()
    {
        // Logged on their own, the credentials lose the join token but keep the meeting id, which
        // helps to find a call in the logs.
        const auto logged = LogRedaction::json(credentialsJson());
        QVERIFY(!logged.contains(u"secret-join"_s));
        QVERIFY(logged.contains(u"m-1"_s));
        // Under the key chime_credentials the whole value is masked, so the meeting id, visible
        // above, disappears as well.
        const auto answer = LogRedaction::json(
            QJsonObject{{u"status"_s, u"ok"_s}, {u"chime_credentials"_s, credentialsJson()}});
        QVERIFY(!answer.contains(u"m-1"_s));
        QVERIFY(!answer.contains(u"secret-join"_s));
        QVERIFY(LogRedaction::isSensitiveKey(u"JoinToken"_s));
        QVERIFY(LogRedaction::isSensitiveKey(u"chime_credentials"_s));
    }

    void credentialsFailures_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed
        QTest::newRow("no turn control") << QStringList{u"meeting"_s, u"MediaPlacement"_s, u"TurnControlUrl"_s}
                                         << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("meeting is a list") << QStringList{u"meeting"_s} << QJsonValue(QJsonArray{1});
        QTest::newRow("no attendee") << QStringList{u"attendee"_s} << QJsonValue(QJsonValue::Undefined);
        // A required key holding null fails in the same way as a missing one.
        QTest::newRow("null join token") << QStringList{u"attendee"_s, u"JoinToken"_s} << QJsonValue(QJsonValue::Null);
        QTest::newRow("numeric meeting id") << QStringList{u"meeting"_s, u"MeetingId"_s} << QJsonValue(7);
        // This key may be left out, as the first test shows, but if it is present with the wrong
        // type the record is refused and no default steps in.
        QTest::newRow("numeric external user") << QStringList{u"attendee"_s, u"ExternalUserId"_s} << QJsonValue(7);
    }
    void credentialsFailures()
    {
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, value);
        // Any exception derived from std::exception passes; the test does not tie callers to a
        // particular type or message.
        QVERIFY_THROWS_EXCEPTION(std::exception, ChimeCredentials::fromJson(with(credentialsJson(), path, value)));
    }

    void roomDefaultsAndRoundTrip()
    {
        // Status, participant limit, visibility and recording are left out on purpose, so the
        // checks that follow see the defaults. started_at is an explicit null and must read as
        // empty.
        const auto room = VideoRoom::fromJson(
            parse(R"({"room_id":"r1","room_type":"group","created_at":"2026-01-01T10:00:00Z","started_at":null,)"
                  R"("participants":[{"user_id":"u1","joined_at":"2026-01-01T10:01:00Z","duration_seconds":30}]})"));
        QCOMPARE(room.status, u"ENDED"_s);
        QCOMPARE(room.maxParticipants, 10);
        QVERIFY(room.isPublic);
        QVERIFY(!room.recordingEnabled);
        QVERIFY(!room.startedAt);
        QCOMPARE(room.participants->size(), 1);
        QVERIFY(room.participants->first().isVideoEnabled);
        QCOMPARE(room.participants->first().durationSeconds, std::optional<qint64>(30));
        const auto json = room.toJson();
        // All keys are written even when the input lacked them. A new field in the record changes
        // this count.
        QCOMPARE(json.size(), 16);
        QCOMPARE(VideoRoom::fromJson(json).toJson(), json);

        // A missing participant list stays distinct from an empty one: it is written as null, not
        // as an empty array.
        auto bare = json;
        bare.remove(u"participants"_s);
        QVERIFY(VideoRoom::fromJson(bare).toJson().value(u"participants"_s).isNull());
    }

    // A group's name and its people's names are others' words: read bounded.
    void roomNamesAreReadBounded()
    {
        // About a million characters, far more than a name needs. The read must succeed and cut
        // the text to exactly the limit, not refuse the room.
        const QString huge(1024 * 1024, u'x');
        const auto room = VideoRoom::fromJson(
            {{u"room_id"_s, u"r1"_s},
             {u"room_type"_s, u"group"_s},
             {u"created_at"_s, u"2026-01-01T10:00:00Z"_s},
             {u"room_name"_s, huge},
             {u"participants"_s,
              QJsonArray{QJsonObject{
                  {u"user_id"_s, u"u1"_s}, {u"username"_s, huge}, {u"joined_at"_s, u"2026-01-01T10:01:00Z"_s}}}}});
        QCOMPARE(room.roomName->size(), FieldLimits::kRoomNameChars);
        QCOMPARE(room.participants->first().username->size(), FieldLimits::kDisplayNameChars);
    }

    void roomFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no created_at") << QByteArray(R"({"room_id":"r","room_type":"1on1"})");
        QTest::newRow("participant without joined_at")
            << QByteArray(R"({"room_id":"r","room_type":"1on1","created_at":"2026-01-01T10:00:00Z",)"
                          R"("participants":[{"user_id":"u1"}]})");
        // A fraction is refused and not cut down to 2.
        QTest::newRow("fractional count") << QByteArray(
            R"({"room_id":"r","room_type":"1on1","created_at":"2026-01-01T10:00:00Z","max_participants":2.5})");
        // started_at may be null or absent, but text that is no date must not be quietly read as
        // absent.
        QTest::newRow("malformed started_at") << QByteArray(
            R"({"room_id":"r","room_type":"1on1","created_at":"2026-01-01T10:00:00Z","started_at":"soon"})");
        QTest::newRow("numeric room id") << QByteArray(
            R"({"room_id":5,"room_type":"1on1","created_at":"2026-01-01T10:00:00Z"})");
    }
    void roomFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(std::exception, VideoRoom::fromJson(parse(json)));
    }

    void sessionResultWithoutRoom()
    {
        // Without a room id both ids are made from the end time in milliseconds, which is why the
        // same digits appear in them. With a room id, the session takes that id.
        const auto end = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000);
        const auto mock = VideoSessionResult::forRoom(std::nullopt, end);
        QCOMPARE(mock.sessionId, u"mock_session_1767225600000"_s);
        QCOMPARE(mock.roomId, u"mock_room_1767225600000"_s);
        const auto real = VideoSessionResult::forRoom(u"r1"_s, end);
        QCOMPARE(real.sessionId, u"r1"_s);
        QCOMPARE(sessionEndReasonName(SessionEndReason::leftEarly), u"leftEarly"_s);
    }
};

QTEST_GUILESS_MAIN(TestCallRecords)
#include "tst_call_records.moc"
