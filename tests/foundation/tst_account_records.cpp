/*
 * Checks how the account records are read from JSON and written back: user, account creation, bio,
 * sessions, streak and intake. Each test feeds a literal through parse() into a record's
 * fromJson() and compares the fields, or writes the record and inspects the keys. Absent members
 * read as empty optionals, and wrongly typed ones mostly throw FormatException, but the records
 * differ in whether an absent member is written as null or left out. One test also goes through
 * the settings store, which it has to initialise first.
 */
#include "foundation/bio_generation_result.h"
#include "foundation/create_user_request.h"
#include "foundation/intake_records.h"
#include "foundation/network_failure.h"
#include "foundation/sessions_response.h"
#include "foundation/storage_service.h"
#include "foundation/streak_response.h"
#include "foundation/user_model.h"

#include "test_backend.h"
#include "test_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tovana;
using namespace Qt::StringLiterals;

namespace {
QJsonObject parse(const char *json)
{
    // Text that is not valid JSON, or is not an object, gives an empty object here, so a slip in a
    // literal shows up as missing members and not as a parse error.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

class TestAccountRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:

    void userModelRoundTripsAndWritesAbsentFieldsAsNull()
    {
        UserModel onlyId;
        onlyId.userId = u"u1"_s;
        const auto json = onlyId.toJson();
        // One field is set, yet all eight keys are written; the other seven hold null.
        QCOMPARE(json.size(), 8);
        QCOMPARE(json.value(u"user_id"_s).toString(), u"u1"_s);
        // value() gives Undefined for a missing key, and isNull() is false for that, so this loop
        // proves each key is present and holds null.
        for (const auto &key : {u"first_name"_s, u"last_name"_s, u"email"_s, u"phone_number"_s, u"handle"_s,
                                u"handle_updated_at"_s, u"avatar_url"_s})
            QVERIFY2(json.value(key).isNull(), qPrintable(key));
        QVERIFY(UserModel::fromJson(json) == onlyId);

        UserModel full{u"u2"_s,
                       u"Ada"_s,
                       u"Lovelace"_s,
                       u"ada@x"_s,
                       u"+1"_s,
                       u"ada"_s,
                       u"2025-01-01T00:00:00Z"_s,
                       u"https://a/b.jpg"_s};
        QVERIFY(UserModel::fromJson(full.toJson()) == full);
    }

    void userModelRefusesNonTextMembers()
    {
        // A number or an object is refused and not turned into text, while null is accepted and
        // reads as absent.
        QVERIFY_THROWS_EXCEPTION(FormatException, UserModel::fromJson(parse(R"({"user_id": 12})")));
        QVERIFY_THROWS_EXCEPTION(FormatException, UserModel::fromJson(parse(R"({"handle": {"a": 1}})")));
        QVERIFY(!UserModel::fromJson(parse(R"({"user_id": null})")).userId);
    }

    void saveUserDataKeepsOnlyWhatTheRecordHas()
    {
        tovana::test::TestServices services;
        auto &storage = StorageService::instance();
        // init() is asynchronous, so it is run to its end before the direct reads and writes
        // below.
        QCoro::waitFor(storage.init());
        // Seeds a value the record does not carry, which lets the test tell "left alone" from
        // "cleared".
        storage.setString(u"email"_s, u"old@x"_s);
        UserModel user;
        user.userId = u"u1"_s;
        user.firstName = u"Ann"_s;
        StorageService::saveUserData(user);
        QCOMPARE(storage.getString(u"userId"_s).value_or(QString()), u"u1"_s);
        QCOMPARE(storage.getString(u"firstName"_s).value_or(QString()), u"Ann"_s);
        QVERIFY(!storage.getString(u"lastName"_s));
        QCOMPARE(storage.getString(u"email"_s).value_or(QString()), u"old@x"_s); // absent: left as it was
        // The whole record is also kept as JSON text under one key. It mirrors the record alone,
        // so its email is absent even though the separate email key still holds the old address.
        const auto saved = QJsonDocument::fromJson(storage.getString(u"userData"_s).value_or(QString()).toUtf8());
        QVERIFY(UserModel::fromJson(saved.object()) == user);
    }

    void createUserRecords()
    {
        const auto body = CreateUserRequest{u"u1"_s, u"Ada"_s, u"L"_s}.toJson();
        // QJsonObject keeps its keys sorted, so the expected list is alphabetical whatever order
        // toJson() inserts them in.
        QCOMPARE(body.keys(), (QStringList{u"first_name"_s, u"last_name"_s, u"user_id"_s}));

        const auto modal = CreateUserModal::fromJson(parse(R"({"user_id":"u1","join_code":"J1"})"));
        QCOMPARE(modal.joinCode.value_or(QString()), u"J1"_s);
        QVERIFY(!modal.message && !modal.phoneNumber);
        QVERIFY_THROWS_EXCEPTION(FormatException, CreateUserModal::fromJson(parse(R"({"message": 3})")));
    }

    void bioResult()
    {
        const auto notEnough = BioGenerationResult::fromJson(
            parse(R"({"error":"not_enough_data","sessions_completed":1,"sessions_required":3,"options":["x"]})"));
        // This error code clears success and drops the options, even though the reply lists one;
        // the two session counts are still read.
        QVERIFY(!notEnough.success);
        QVERIFY(notEnough.options.isEmpty());
        QCOMPARE(notEnough.error.value_or(QString()), u"not_enough_data"_s);
        QCOMPARE(notEnough.sessionsCompleted.value_or(-1), 1);
        QCOMPARE(notEnough.sessionsRequired.value_or(-1), 3);

        // Options that are not text are converted and not refused: 2 becomes "2" and true becomes
        // "true".
        const auto options = BioGenerationResult::fromJson(parse(R"({"options":["a", 2, true]})"));
        QVERIFY(options.success);
        QCOMPARE(options.options, (QStringList{u"a"_s, u"2"_s, u"true"_s}));

        const auto otherError = BioGenerationResult::fromJson(parse(R"({"error":"busy"})"));
        // Another error code leaves success true with no options, so a caller that looks at
        // success alone would take this reply for a usable one.
        QVERIFY(otherError.success);
        QVERIFY(otherError.options.isEmpty());
    }

    void sessionsSurviveTheCacheRoundTrip()
    {
        // Three forms of timestamp: a number is taken as seconds, an ISO 8601 text is converted to
        // seconds, and text that is not a date leaves the field absent without failing the record.
        const auto read = SessionsResponse::fromJson(parse(
            R"({"sessions":[{"session_id":"s1","timestamp":1700000000,"title":"A"},
                            {"session_id":"s2","timestamp":"2024-01-02T03:04:05Z"},
                            {"session_id":"s3","timestamp":"yesterday"}],"count":3})"));
        QVERIFY(read.sessions);
        QCOMPARE(read.sessions->size(), 3);
        QCOMPARE(read.sessions->at(0).timestamp.value_or(-1), 1700000000.0);
        // Midnight UTC on 2 January 2024 is 1704153600; adding 3 h 4 min 5 s, which is 11045 s,
        // gives 1704164645.
        QCOMPARE(read.sessions->at(1).timestamp.value_or(-1), 1704164645.0);
        QVERIFY(!read.sessions->at(2).timestamp);
        QCOMPARE(read.count.value_or(-1), 3);

        // The second session came from a date text, so equality here means its converted seconds
        // are written and read back without loss.
        const auto again = SessionsResponse::fromJson(read.toJson());
        QVERIFY(*again.sessions == *read.sessions);

        const auto none = SessionsResponse::fromJson(parse(R"({"error":"nope"})"));
        QVERIFY(!none.sessions);
        const auto written = none.toJson();
        // Absent sessions leave their key out, while an absent count is written as null; a reader
        // of the written JSON must cope with both.
        QVERIFY(!written.contains(u"sessions"_s));
        QVERIFY(written.value(u"count"_s).isNull());
        QCOMPARE(written.value(u"error"_s).toString(), u"nope"_s);

        // One entry that is not an object refuses the whole reply; it is not skipped.
        QVERIFY_THROWS_EXCEPTION(FormatException, SessionsResponse::fromJson(parse(R"({"sessions":["s1"]})")));
    }

    void streak()
    {
        const auto partial = StreakResponse::fromJson(parse(R"({"message":"ok","all_time_high_streak":9})"));
        QVERIFY(!partial.currentStreak);
        QCOMPARE(partial.allTimeHighStreak.value_or(-1), 9);
        const auto json = partial.toJson();
        // All four keys are written even though only two were in the reply.
        QCOMPARE(json.size(), 4);
        QVERIFY(json.value(u"current_streak"_s).isNull());
        QVERIFY(json.value(u"user_id"_s).isNull());

        // Digits in a text are not converted, and a fraction is not cut down to a whole number:
        // "3" and 2.5 are both refused.
        QVERIFY_THROWS_EXCEPTION(FormatException, StreakResponse::fromJson(parse(R"({"current_streak":"3"})")));
        QVERIFY_THROWS_EXCEPTION(FormatException, StreakResponse::fromJson(parse(R"({"current_streak":2.5})")));
    }

    // A whole number beyond 64 bits is a bad field, not a wrapped or
    // undefined value; big integers within range keep every digit.
    void integerFieldsAreRangeChecked_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The refused rows use -1 as a marker, so a genuine count of -1 cannot be added as a row
        // without changing the test body.
        QTest::addColumn<qint64>("count"); // -1: the record is refused
        QTest::newRow("1e19") << QByteArray(R"({"count":1e19})") << qint64(-1);
        QTest::newRow("-1e19") << QByteArray(R"({"count":-1e19})") << qint64(-1);
        QTest::newRow("1e300") << QByteArray(R"({"count":1e300})") << qint64(-1);
        // The largest qint64 is 9223372036854775807, so this is the first whole number above the
        // range.
        QTest::newRow("2^63") << QByteArray(R"({"count":9223372036854775808})") << qint64(-1);
        // This is 2^53 + 1. A double would round it to 9007199254740992, so the row fails if the
        // value passes through one on its way to the record.
        QTest::newRow("exact beyond a double")
            << QByteArray(R"({"count":9007199254740993})") << qint64(9007199254740993);
        QTest::newRow("lowest") << QByteArray(R"({"count":-9223372036854775808})")
                                << std::numeric_limits<qint64>::min();
    }
    void integerFieldsAreRangeChecked()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, count);
        if (count == -1)
            QVERIFY_THROWS_EXCEPTION(FormatException, SessionsResponse::fromJson(parse(json)));
        else
            QCOMPARE(SessionsResponse::fromJson(parse(json)).count.value_or(-1), count);
    }

    void intakeReplyFlatAndNestedGiveTheSameRecord()
    {
        const auto flat = IntakeResponseDataModel::fromJson(
            parse(R"({"intake_data":{"gender":"female","dob":"1990-01-02"},"progress":{"completed":2,"total":18}})"));
        const auto nested = IntakeResponseDataModel::fromJson(parse(
            R"({"message":"m","status":"s","getInTakeResponseModel":{"intake_data":{"gender":"female",
                "dob":"1990-01-02"},"progress":{"completed":2,"total":18}}})"));
        // Both optionals are checked first because the next line dereferences them.
        QVERIFY(flat.getInTakeResponseModel && nested.getInTakeResponseModel);
        QVERIFY(*flat.getInTakeResponseModel == *nested.getInTakeResponseModel);
        QCOMPARE(flat.intakeData()->dob().value_or(QString()), u"1990-01-02"_s);
        QCOMPARE(flat.getInTakeResponseModel->progress->completed.value_or(-1), 2);

        // The flat form reads the whole object, "message" included.
        const auto flatWithMessage = IntakeResponseDataModel::fromJson(parse(R"({"message":"m","progress":{}})"));
        QCOMPARE(flatWithMessage.getInTakeResponseModel->message.value_or(QString()), u"m"_s);
        QCOMPARE(flatWithMessage.message.value_or(QString()), u"m"_s);

        // A message and a status alone do not make a flat reply: no inner record is built,
        // intakeData() is empty, and the key is left out when writing.
        const auto bare = IntakeResponseDataModel::fromJson(parse(R"({"message":"m","status":"s"})"));
        QVERIFY(!bare.getInTakeResponseModel);
        QVERIFY(!bare.intakeData());
        QVERIFY(!bare.toJson().contains(u"getInTakeResponseModel"_s));

        // A null nested member counts as missing, so the flat form is read.
        const auto nullNested = IntakeResponseDataModel::fromJson(
            parse(R"({"getInTakeResponseModel":null,"progress":{"completed":1}})"));
        QCOMPARE(nullNested.getInTakeResponseModel->progress->completed.value_or(-1), 1);

        // A wrong type deep inside the intake data still refuses the whole reply.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 IntakeResponseDataModel::fromJson(parse(R"({"intake_data":{"dob":19900102}})")));
    }

    void intakeDataWritesAllEighteenKeys()
    {
        IntakeData data;
        // setField() takes the JSON key as the field's name; one set field still writes all 18
        // keys, the rest as null.
        data.setField(u"ethnicity"_s, u"x"_s);
        const auto json = data.toJson();
        QCOMPARE(json.size(), 18);
        QCOMPARE(json.value(u"ethnicity"_s).toString(), u"x"_s);
        QVERIFY(json.value(u"physical_activity"_s).isNull());
        QVERIFY(IntakeData::fromJson(json) == data);
    }

    void intakeUpdateSendsAllTwentyTwoKeys()
    {
        InTakeModelRequest request;
        request.setUserId(u"u1"_s);
        request.setGender(u"male"_s);
        const auto json = request.toJson();
        QCOMPARE(json.size(), 22);
        int nulls = 0;
        for (const auto &value : json)
            nulls += value.isNull() ? 1 : 0;
        // Two of the 22 fields are set, which leaves 20 nulls.
        QCOMPARE(nulls, 20);
        // This key is in camel case, unlike "physical_activity" in the stored intake data, so the
        // two key sets are not interchangeable.
        QVERIFY(json.contains(u"spiritualAffiliation"_s));
        QCOMPARE(json.value(u"gender"_s).toString(), u"male"_s);
    }

    void intakeUpdateReplyNeedsMessageAndUserId()
    {
        const auto ok = InTakeResponseModel::fromJson(parse(R"({"message":"m","user_id":"u1"})"));
        // userId is a plain string here and not an optional, because a reply without it is
        // refused; status may be missing.
        QCOMPARE(ok.userId, u"u1"_s);
        QVERIFY(!ok.status);
        QVERIFY_THROWS_EXCEPTION(FormatException, InTakeResponseModel::fromJson(parse(R"({"message":"m"})")));
        QVERIFY_THROWS_EXCEPTION(FormatException, InTakeResponseModel::fromJson(parse(R"({"user_id":"u1"})")));
    }
};

QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_account_records.moc"
