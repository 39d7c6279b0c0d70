/*
 * Checks how settings are stored, defaulted, expired and cleared, and how the token and user id
 * stay in step between the secure store, the plain settings, the identity session and the auth
 * bridge. Tests usually write through one side and read back through another, for example saving
 * by an accessor and then looking at the raw key. The stores are reached through singletons, so
 * each test creates its TestServices before touching them. The tests on changing persons follow
 * the token from saveUserToken to the bridge and on to clearAll.
 */
#include "fake_identity_client.h"
#include "foundation/auth_bridge.h"
#include "foundation/preferences.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Builds header.payload.signature, each part in base64url without padding as tokens require. The
// last part is the same whatever the payload, so such a token suits code that reads claims, not
// code that verifies signatures. Different claims give different tokens, which the comparisons
// below depend on.
QString jwtWithPayload(const QJsonObject &payload)
{
    const auto encode = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return encode(R"({"alg":"HS256","typ":"JWT"})") + u'.'
           + encode(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + u".c2lnbmF0dXJl"_s;
}

// A task that does not finish in time ends the whole test program. Going on would mean asking the
// probe for a result that does not exist yet.
template<typename T>
T run(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    if (!probe.wait(2000))
        qFatal("coroutine did not finish");
    return probe.result();
}

// The same limit and abort as run, for tasks that deliver no value.
void runVoid(QCoro::Task<> task)
{
    TaskProbe<void> probe(std::move(task));
    if (!probe.wait(2000))
        qFatal("coroutine did not finish");
    probe.result();
}

// Reads the secure store directly. Going through getToken would prefer the identity session's
// token and write it back, which would change the very thing being checked.
std::optional<QString> secureToken()
{
    return run(SecureStore::instance().read(u"user_token"_s));
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

    Preferences &prefs() { return Preferences::instance(); }
    // The raw settings beneath the accessors, used to check exact key names and kinds and to plant
    // or remove single keys.
    KeyValueStore &kv() { return KeyValueStore::instance(); }

private Q_SLOTS:
    // Runs before each test and each data row. The bridge is static and not part of TestServices,
    // so without this a token or id from one test would still be there in the next, and the checks
    // for an empty bridge would fail.
    void init() { AuthBridge::clear(); }

    void defaultsOnAnEmptyStore()
    {
        TestServices services;
        QCOMPARE(prefs().getPreferredAgeMin(), 18);
        QCOMPARE(prefs().getPreferredAgeMax(), 65);
        QCOMPARE(prefs().getLocalRadiusMiles(), 10.0);
        QCOMPARE(prefs().getGenderPreference(), u"everyone"_s);
        QCOMPARE(prefs().getPreferredLanguage(), u"english"_s);
        QCOMPARE(prefs().getLanguageCode(), u"en"_s);
        // Unset text comes in two forms: these two give an empty string, while the email and the
        // communication mode further down give no value at all. Callers have to test for the right
        // one.
        QCOMPARE(prefs().getUserGender(), QString());
        QCOMPARE(prefs().getIntentionText(), QString());
        QVERIFY(!prefs().getLoginStatus());
        QVERIFY(!prefs().getInTakeStatus());
        QVERIFY(!prefs().getMockMatchingMode());
        QVERIFY(prefs().getSeenFriendRequestIds().isEmpty());
        QVERIFY(!prefs().getEmail());
        QVERIFY(!prefs().getCommunicationMode());
        QVERIFY(!prefs().getLocalPin());
        // Reading a default writes nothing.
        QVERIFY(kv().keys().isEmpty());
    }

    void namedAccessorsUseTheirKeysAndKinds()
    {
        TestServices services;
        prefs().saveInTakeStatus(true);
        prefs().savePreferredAgeMin(21);
        prefs().saveLocalRadiusMiles(25);
        prefs().saveTermsAccepted();
        QCOMPARE(kv().getBool(u"In_take_status"_s), std::optional<bool>(true));
        QCOMPARE(kv().kindOf(u"preferred_age_min"_s), KeyValueStore::Kind::Int);
        // The radius is passed as the whole number 25 but has to be stored as a double, because
        // the kind is part of the stored value.
        QCOMPARE(kv().kindOf(u"local_radius_miles"_s), KeyValueStore::Kind::Double);
        QCOMPARE(kv().getBool(u"terms_accepted"_s), std::optional<bool>(true));
    }

    void localPinNeedsBothCoordinates()
    {
        TestServices services;
        // Written straight to the store, since saveLocalPin takes both coordinates at once and
        // cannot leave half a pin.
        kv().setDouble(u"local_pin_latitude"_s, 51.5);
        QVERIFY(!prefs().getLocalPin());

        kv().setDouble(u"local_pin_longitude"_s, -0.12);
        const auto pin = prefs().getLocalPin();
        QVERIFY(pin);
        QCOMPARE(pin->latitude, 51.5);
        QCOMPARE(pin->longitude, -0.12);
        // The name is optional: both coordinates alone make a pin, and its name is then empty.
        QCOMPARE(pin->name, QString());

        prefs().saveLocalPin(u"Soho"_s, 1.5, 2.5);
        QCOMPARE(prefs().getLocalPin()->name, u"Soho"_s);
    }

    void lastApiRequestExpiresAfterThirtyMinutes_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("returned");
        QTest::newRow("just written") << qint64(0) << true;
        // The age is counted in whole minutes and may be up to 30. 30 min 59 s is 1859000 ms,
        // which is still 30 full minutes; 31 min is 1860000 ms and too old.
        QTest::newRow("30 min 59 s") << qint64((30 * 60 + 59) * 1000) << true;
        QTest::newRow("31 min") << qint64(31 * 60 * 1000) << false;
    }
    void lastApiRequestExpiresAfterThirtyMinutes()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, returned);
        TestServices services;
        ManualClock *clock = &services.clock();
        // The entry is stamped from the same manual clock, so moving the clock to writtenAt +
        // ageMs gives exactly the age of the row, with no drift from the time the test takes.
        const auto writtenAt = clock->nowMs();
        prefs().saveLastApiRequest(u"s-1"_s, u"hello"_s, u"4"_s);
        clock->setNow(writtenAt + ageMs);

        const auto entry = prefs().getLastApiRequest();
        QCOMPARE(bool(entry), returned);
        if (returned) {
            // All fields come back as text, the message index and the timestamp included.
            QCOMPARE(entry->value(u"sessionId"_s), u"s-1"_s);
            QCOMPARE(entry->value(u"message"_s), u"hello"_s);
            QCOMPARE(entry->value(u"messageIndex"_s), u"4"_s);
            QCOMPARE(entry->value(u"timestamp"_s), QString::number(writtenAt));
            QVERIFY(kv().contains(u"last_api_timestamp"_s));
        } else {
            // Reading an expired entry also deletes it, and all four keys must go together: a
            // leftover part would make an incomplete entry, which is not cleaned up.
            for (const auto &key : {u"last_api_session_id"_s, u"last_api_message"_s, u"last_api_message_index"_s,
                                    u"last_api_timestamp"_s})
                QVERIFY2(!kv().contains(key), qPrintable(key));
        }
    }

    void incompleteLastApiRequestIsLeftAlone()
    {
        TestServices services;
        ManualClock *clock = &services.clock();
        prefs().saveLastApiRequest(u"s-1"_s, u"hello"_s, u"4"_s);
        // One missing part is enough to make the entry unusable.
        kv().remove(u"last_api_message"_s);
        // An hour is well past the limit, so a complete entry would be deleted by the read below.
        // The incomplete one gives no result either, but its remaining keys stay.
        clock->advance(60 * 60 * 1000);
        QVERIFY(!prefs().getLastApiRequest());
        QVERIFY(kv().contains(u"last_api_session_id"_s));
    }

    void getAndClearReturnsOnce()
    {
        TestServices services;
        prefs().savePartyJoinId(u"party-9"_s);
        prefs().savePartyJoinShareCode(u"ABC123"_s);
        // The first read hands out the id and removes it, so a party link is acted on once; the
        // second read finds nothing. The intent was not saved in this test, so it is empty from
        // the start.
        QCOMPARE(prefs().getAndClearPartyJoinId(), std::optional<QString>(u"party-9"_s));
        QVERIFY(!prefs().getAndClearPartyJoinId());
        QVERIFY(!prefs().getAndClearPartyJoinIntent());
        QCOMPARE(prefs().getAndClearPartyJoinShareCode(), std::optional<QString>(u"ABC123"_s));
        QVERIFY(!kv().contains(u"pending_party_join_share_code"_s));
    }

    void userPreferencesWriteOnlyBooleans()
    {
        TestServices services;
        // Only real booleans are stored. The text "yes" and the number 1 are skipped, not
        // converted to true, and false is written like any other value instead of being taken for
        // unset.
        Preferences::setUserPreferences({{u"sessionReminders"_s, true},
                                         {u"progressAlerts"_s, false},
                                         {u"personalInsights"_s, u"yes"_s},
                                         {u"notificationsEnabled"_s, 1}});
        QCOMPARE(kv().getBool(u"sessionReminders"_s), std::optional<bool>(true));
        QCOMPARE(kv().getBool(u"progressAlerts"_s), std::optional<bool>(false));
        QVERIFY(!kv().contains(u"personalInsights"_s));
        QVERIFY(!kv().contains(u"notificationsEnabled"_s));
    }

    void seenFriendRequestIdsAreASet()
    {
        TestServices services;
        prefs().saveSeenFriendRequestIds({u"b"_s, u"a"_s, u"b"_s});
        // Stored as a list without repeats, in the order of first appearance: b, a, b becomes b,
        // a. Reading gives a set, so callers cannot rely on that order.
        QCOMPARE(kv().getStringList(u"seen_friend_request_ids"_s), std::optional<QStringList>({u"b"_s, u"a"_s}));
        QCOMPARE(prefs().getSeenFriendRequestIds(), QSet<QString>({u"a"_s, u"b"_s}));
    }

    // Signing out leaves nothing of the person: no matching place or choices,
    // no intake answer, beside the session itself.
    void clearAllRemovesTheSessionAndKeepsTheRest()
    {
        TestServices services;
        FakeIdentityGuard identity;
        // Token and id are saved first so that the bridge holds something. The check on the old
        // bearer makes the empty bridge at the end meaningful.
        runVoid(prefs().saveUserToken(u"old-bearer"_s));
        runVoid(prefs().saveUserId(u"user-1"_s));
        QCOMPARE(AuthBridge::getAuthToken(), u"old-bearer"_s);

        // The intake keys end in the id of the person saved above, so clearAll has to remove keys
        // whose names depend on the person, not just a fixed list of names.
        const QStringList removed{u"user_email"_s,
                                  u"user_phone"_s,
                                  u"user_name"_s,
                                  u"active_session"_s,
                                  u"pending_party_join_id"_s,
                                  u"pending_party_join_intent"_s,
                                  u"pending_party_join_share_code"_s,
                                  u"profile_image_url"_s,
                                  u"profile_image_local_path"_s,
                                  u"user_location"_s,
                                  u"user_bio"_s,
                                  u"local_pin_name"_s,
                                  u"intake_dob_user-1"_s,
                                  u"intake_gender_user-1"_s,
                                  u"intake_pending_sync_user-1"_s,
                                  u"intention_text"_s,
                                  u"gender_preference"_s,
                                  u"terms_accepted_date"_s,
                                  u"first_name"_s,
                                  u"userData"_s};
        for (const auto &key : removed)
            kv().setString(key, u"x"_s);
        // Replaces the placeholder name set in the loop and adds the coordinates, so the sign-out
        // meets a complete pin.
        prefs().saveLocalPin(u"London"_s, 51.5, -0.12);
        prefs().saveLocalRadiusMiles(25);
        kv().setBool(u"is_verified_user"_s, true);
        kv().setBool(u"sms_reminder_enabled"_s, true);
        prefs().setStringList({u"chess"_s});
        prefs().saveSeenFriendRequestIds({u"r1"_s});

        // These keys have to survive, so clearAll cannot simply empty the store. Whoever adds a
        // new key must decide which of the two groups it belongs to.
        const QStringList kept{u"selected_language"_s, u"tovana_device_fingerprint"_s, u"api_endpoint_version"_s,
                               u"referral_code"_s,     u"mixpanel_device_id"_s,        u"cached_user_data"_s};
        for (const auto &key : kept)
            kv().setString(key, u"keep"_s);
        kv().setBool(u"ff_hearts"_s, true);
        // Expected to be removed, not kept. Together with the radius, the flags and the two lists
        // it shows that clearing works for numbers, booleans and lists as well as text.
        kv().setInt(u"preferred_age_min"_s, 30);

        // One call has to reach three places: the secure store, the plain settings and the bridge.
        // Each is checked separately below.
        runVoid(prefs().clearAll());

        QVERIFY(!secureToken());
        QVERIFY(!kv().contains(u"user_id"_s));
        for (const auto &key :
             removed
                 + QStringList{u"is_verified_user"_s, u"sms_reminder_enabled"_s, u"user_interests"_s,
                               u"seen_friend_request_ids"_s, u"preferred_age_min"_s, u"local_pin_latitude"_s,
                               u"local_pin_longitude"_s, u"local_radius_miles"_s})
            QVERIFY2(!kv().contains(key), qPrintable(key));
        // Checked through the accessor as well, because a single coordinate left behind would be
        // hidden by it; the raw keys above cover that case.
        QVERIFY(!prefs().getLocalPin());
        for (const auto &key : kept + QStringList{u"ff_hearts"_s})
            QVERIFY2(kv().contains(key), qPrintable(key));
        // The next person must not inherit the cached bearer token.
        QCOMPARE(AuthBridge::getAuthToken(), QString());
        QCOMPARE(AuthBridge::getUserId(), QString());
    }

    // The settings hold one person's data at a time: a token of anyone else
    // clears it before the newcomer's own is written, and a sign-out clears
    // it too; only the same person signed in throughout keeps theirs.
    void anotherPersonsTokenClearsThePreviousPersonsData_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("signedOutBetween");
        QTest::addColumn<bool>("ownerUnmarked"); // settings written before the owner was recorded
        QTest::addColumn<bool>("cleared");
        // The one case with a recorded owner in which the data stays: same subject, no sign-out in
        // between.
        QTest::newRow("the same person again") << u"sub-ada"_s << false << false << false;
        QTest::newRow("another person") << u"sub-bob"_s << false << false << true;
        // Being the same person does not bring the data back, since clearAll already removed it
        // before the new token arrived.
        QTest::newRow("the same person after signing out") << u"sub-ada"_s << true << false << true;
        QTest::newRow("another person after a sign-out") << u"sub-bob"_s << true << false << true;
        // Without a recorded owner the same person must still be recognised. Otherwise the first
        // token saved after an update would wipe their settings.
        QTest::newRow("older settings, the same person") << u"sub-ada"_s << false << true << false;
        QTest::newRow("older settings, another person") << u"sub-bob"_s << false << true << true;
        // The sign-out has already cleared everything, so it makes no difference that the owner is
        // unknown.
        QTest::newRow("older settings signed out, anyone") << u"sub-ada"_s << true << true << true;
    }
    void anotherPersonsTokenClearsThePreviousPersonsData()
    {
        QFETCH(QString, next);
        QFETCH(bool, signedOutBetween);
        QFETCH(bool, ownerUnmarked);
        QFETCH(bool, cleared);
        TestServices services;
        FakeIdentityGuard identity;
        // The person is identified by the token's "sub" claim. The user id is saved with the same
        // value, as happens after a real sign-in.
        runVoid(prefs().saveUserToken(jwtWithPayload({{u"sub"_s, u"sub-ada"_s}})));
        runVoid(prefs().saveUserId(u"sub-ada"_s));
        // Covers fixed names as well as names that end in a session id or in the person's id. Text
        // is stored under all of them, numeric settings included, because only the presence of the
        // key is checked.
        const QStringList personal{u"first_name"_s,
                                   u"last_name"_s,
                                   u"userData"_s,
                                   u"userHandle"_s,
                                   u"verified_phone_number"_s,
                                   u"last_api_message"_s,
                                   u"cached_intake"_s,
                                   u"last_resume_timestamp_s-1"_s,
                                   u"screen_time_s-1"_s,
                                   u"tts_playback_state"_s,
                                   u"has_seen_onboarding_sub-ada"_s,
                                   u"intake_dob_sub-ada"_s,
                                   u"intake_gender_sub-ada"_s,
                                   u"local_pin_name"_s,
                                   u"local_pin_latitude"_s,
                                   u"local_pin_longitude"_s,
                                   u"local_radius_miles"_s,
                                   u"preferred_age_max"_s,
                                   u"successful_connects_sub-ada"_s};
        for (const auto &key : personal)
            kv().setString(key, u"ada's"_s);
        kv().setBool(u"phone_verified"_s, true);
        kv().setBool(u"In_take_status"_s, true);
        kv().setBool(u"has_seen_notification_screen"_s, true);
        // Belongs to the device or to a link opened on it, so it stays in every row, whoever signs
        // in.
        const QStringList device{u"selected_language"_s, u"pending_invite_code"_s, u"referral_code"_s,
                                 u"tovana_device_fingerprint"_s, u"api_endpoint_version"_s};
        for (const auto &key : device)
            kv().setString(key, u"keep"_s);
        // Happens after the data is planted, so in these rows it is clearAll that removes it and
        // not the token saved later.
        if (signedOutBetween)
            runVoid(prefs().clearAll());
        // Imitates settings from before the owner was recorded by dropping the mark that the first
        // sign-in left.
        if (ownerUnmarked)
            kv().remove(u"person_data_owner"_s);
        // A party link opened before signing in waits for whoever signs in.
        prefs().savePartyJoinId(u"party-1"_s);
        // The party values are saved after the possible sign-out, since clearAll removes them too.
        // The clearing caused by another person's token is different: it has to spare them, or the
        // link would be lost while signing in.
        prefs().savePartyJoinShareCode(u"ABC123"_s);
        prefs().savePartyJoinIntent(u"bible_study"_s);

        const auto token = jwtWithPayload({{u"sub"_s, next}});
        // Saving the token is what compares the owners and clears the data. No user id is saved
        // afterwards, which is why the cleared rows end without one.
        runVoid(prefs().saveUserToken(token));
        QCOMPARE(prefs().getAndClearPartyJoinId(), std::optional<QString>(u"party-1"_s));
        QCOMPARE(prefs().getAndClearPartyJoinShareCode(), std::optional<QString>(u"ABC123"_s));
        QCOMPARE(prefs().getAndClearPartyJoinIntent(), std::optional<QString>(u"bible_study"_s));

        // Presence must be the opposite of cleared, so one line covers both outcomes: keys gone in
        // the cleared rows, all still there in the others.
        for (const auto &key :
             personal + QStringList{u"phone_verified"_s, u"In_take_status"_s, u"has_seen_notification_screen"_s})
            QVERIFY2(kv().contains(key) != cleared, qPrintable(key));
        for (const auto &key : device)
            QVERIFY2(kv().contains(key), qPrintable(key));
        // The newcomer's token is the one stored and sent.
        QCOMPARE(secureToken(), std::optional<QString>(token));
        QCOMPARE(AuthBridge::getAuthToken(), token);
        // The previous person's id must not remain beside the new token, or requests could combine
        // the two.
        if (cleared)
            QVERIFY(!kv().contains(u"user_id"_s));
    }

    void getTokenPrefersTheIdentitySession_data()
    {
        QTest::addColumn<bool>("signedIn");
        // Two ways to fail: fetchError makes the fetch itself fail, while with tokensError the
        // session is delivered but its tokens are an error. Both must fall back to the stored
        // token.
        QTest::addColumn<QString>("fetchError");
        QTest::addColumn<QString>("tokensError");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("signed in") << true << QString() << QString() << u"fresh"_s
                                   << u"Preferences: Got fresh token from Cognito"_s;
        // An empty log line means that the log is not checked for a particular message in this
        // row.
        QTest::newRow("signed out") << false << QString() << QString() << u"stored"_s << QString();
        QTest::newRow("identity fails")
            << true << u"Amplify has not been configured"_s << QString() << u"stored"_s
            << u"Preferences: Cognito token refresh failed: Amplify has not been configured"_s;
        QTest::newRow("tokens are an error") << true << QString() << u"SessionExpired"_s << u"stored"_s
                                             << u"Preferences: Cognito token refresh failed: SessionExpired"_s;
    }
    void getTokenPrefersTheIdentitySession()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, fetchError);
        QFETCH(QString, tokensError);
        QFETCH(QString, expected);
        QFETCH(QString, logLine);
        TestServices services;
        FakeIdentityGuard identity;
        const auto fresh = jwtWithPayload({{u"sub"_s, u"u-1"_s}});
        const auto stored = u"stored-token-value"_s;
        // Written directly to the secure store, so saveUserToken does none of its other work and
        // the result reflects getToken alone.
        runVoid(SecureStore::instance().write(u"user_token"_s, stored));
        identity->signedIn = signedIn;
        identity->idToken = fresh;
        identity->fetchError = fetchError;
        identity->tokensError = tokensError;

        LogCapture log;
        const auto token = run(prefs().getToken());
        // The table holds only the words "fresh" and "stored"; here they are turned into the
        // actual tokens.
        const auto want = expected == u"fresh" ? fresh : stored;
        QCOMPARE(token, std::optional<QString>(want));
        // A fresh token is also written back, so a later read while signed out finds the newest
        // one. After a failure the stored token must be left as it was.
        QCOMPARE(secureToken(), std::optional<QString>(want));
        // An ordinary read takes the session's current token and must not force a renewal.
        QCOMPARE(identity->forcedFetchCount, 0);
        if (!logLine.isEmpty())
            QVERIFY2(log.lines().contains(logLine), qPrintable(log.lines().join(u'\n')));
        // Neither token may appear in any log line, whichever path was taken, failures included.
        QVERIFY(!log.anyContains(fresh));
        QVERIFY(!log.anyContains(stored));
    }

    void getTokenWithoutSessionOrStoredToken()
    {
        TestServices services;
        FakeIdentityGuard identity;
        // Having no token is a normal answer without a value, not an error and not an empty
        // string.
        QVERIFY(!run(prefs().getToken()));
    }

    void getUserIdSyncsTheSubjectClaim_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("idToken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new subject") << true << jwtWithPayload({{u"sub"_s, u"cognito-2"_s}}) << u"cognito-2"_s;
        QTest::newRow("same subject") << true << jwtWithPayload({{u"sub"_s, u"stored-1"_s}}) << u"stored-1"_s;
        // This row and the next three give no usable subject: no claim, an empty claim, too few
        // parts, a payload that cannot be decoded. In each the stored id has to survive, as an
        // empty one would detach the person from their data.
        QTest::newRow("no sub claim") << true << jwtWithPayload({{u"email"_s, u"a@b.c"_s}}) << u"stored-1"_s;
        QTest::newRow("empty sub claim") << true << jwtWithPayload({{u"sub"_s, u""_s}}) << u"stored-1"_s;
        QTest::newRow("two parts") << true << u"aaa.bbb"_s << u"stored-1"_s;
        QTest::newRow("payload not base64") << true << u"aaa.***.ccc"_s << u"stored-1"_s;
        // The token carries a readable subject, but without a session it must be ignored.
        QTest::newRow("signed out") << false << jwtWithPayload({{u"sub"_s, u"cognito-2"_s}}) << u"stored-1"_s;
    }
    void getUserIdSyncsTheSubjectClaim()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, idToken);
        QFETCH(QString, expected);
        TestServices services;
        FakeIdentityGuard identity;
        // Planted in the raw settings, so the bridge stays empty. Whatever it holds at the end was
        // put there by getUserId.
        kv().setString(u"user_id"_s, u"stored-1"_s);
        identity->signedIn = signedIn;
        identity->idToken = idToken;

        LogCapture log;
        QCOMPARE(run(prefs().getUserId()), std::optional<QString>(expected));
        QCOMPARE(kv().getString(u"user_id"_s), std::optional<QString>(expected));
        // True for the first row alone. It decides three things together: the stored id changes,
        // the change is logged with both ids, and the bridge receives the new one.
        const bool synced = expected != u"stored-1";
        QCOMPARE(log.lines().contains(u"Preferences: Syncing userId from Cognito: cognito-2 (was: stored-1)"_s),
                 synced);
        // A replaced id reaches the bridge at once.
        QCOMPARE(AuthBridge::getUserId(), synced ? expected : QString());
        QVERIFY(!log.anyContains(idToken));
    }

    void undecodablePayloadIsLoggedAsASyncFailure()
    {
        TestServices services;
        FakeIdentityGuard identity;
        identity->signedIn = true;
        identity->idToken = u"aaa.e30x.ccc"_s; // "{}" with a stray character: not JSON
        LogCapture log;
        // No id was stored, so there is nothing to fall back on and the result has no value. The
        // failure is logged and does not reach the caller as an exception.
        QVERIFY(!run(prefs().getUserId()));
        // Only the beginning is compared, because the rest of the line describes the particular
        // failure.
        QVERIFY(log.anyContains(u"Preferences: Failed to sync userId from Cognito: "_s));
    }

    void bridgeFollowsWritesOfTokenAndUserId()
    {
        TestServices services;
        FakeIdentityGuard identity;
        // Relies on init having emptied the bridge, so the values that follow come from the two
        // saves in this test.
        QCOMPARE(AuthBridge::getAuthToken(), QString());
        runVoid(prefs().saveUserToken(u"bearer-1"_s));
        // Checked straight after the save, with no getter called in between: the write itself has
        // to update the bridge.
        QCOMPARE(AuthBridge::getAuthToken(), u"bearer-1"_s);
        runVoid(prefs().saveUserId(u"user-7"_s));
        QCOMPARE(AuthBridge::getUserId(), u"user-7"_s);
        QCOMPARE(secureToken(), std::optional<QString>(u"bearer-1"_s));
        // The token never lands in the plain settings file.
        QVERIFY(!kv().contains(u"user_token"_s));
    }

    // Whoever keeps the person's id follows this signal: a switch to another
    // person without a restart must reach them, and a sign-out too.
    void personChangeIsSignalledOnSignInSwitchAndSignOut()
    {
        TestServices services;
        FakeIdentityGuard identity;
        // Connected before the first sign-in so that this one is counted as well.
        QSignalSpy changes(&AuthBridgeEvents::instance(), &AuthBridgeEvents::personChanged);
        // Saves the token first and the id second, the order in which a sign-in delivers them.
        const auto signIn = [this](const QString &id) {
            runVoid(prefs().saveUserToken(jwtWithPayload({{u"sub"_s, id}})));
            runVoid(prefs().saveUserId(id));
        };
        signIn(u"person-a"_s);
        QCOMPARE(AuthBridge::getUserId(), u"person-a"_s);
        // Two saves, one signal: token and id name the same person, so the second save must not be
        // announced as another change.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.last().at(0).toString(), u"person-a"_s);
        // The same person again (a token refresh) is no change.
        runVoid(prefs().saveUserToken(jwtWithPayload({{u"sub"_s, u"person-a"_s}, {u"iat"_s, 2}})));
        // The refreshed token differs from the first by its "iat" claim while the subject is
        // unchanged. The signal therefore follows the person and not the token text; otherwise
        // each renewal would make listeners reload.
        QCOMPARE(changes.size(), 1);
        signIn(u"person-b"_s);
        // Only the last signal is compared after the switch, so the number of signals along the
        // way is left open. What matters is that listeners end up with the new person.
        QCOMPARE(changes.last().at(0).toString(), u"person-b"_s);
        QCOMPARE(AuthBridge::getUserId(), u"person-b"_s);
        runVoid(prefs().clearAll());
        // A sign-out is announced with an empty id, so listeners must treat empty as nobody and
        // not as a person.
        QCOMPARE(changes.last().at(0).toString(), QString());
        QCOMPARE(AuthBridge::getUserId(), QString());
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
