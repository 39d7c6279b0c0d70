/*
 * Reads and writes the app's settings: plain values in the key-value store, the login token in the
 * secure store. Many accessors just pair one key with a default. getToken and getUserId ask the
 * identity service first and fall back to what is stored. saveUserToken compares the token's
 * subject with the recorded owner and clears the previous person's data before it writes the new
 * token. That clearing works from a list of names and a list of prefixes, so a new personal key
 * has to be covered by one of them.
 */
#include "preferences.h"

#include "app_services.h"
#include "auth_bridge.h"
#include "jwt.h"
#include "network_failure.h"
#include "platform/clock.h"
#include "platform/identity_client.h"
#include "platform/key_value_store.h"
#include "platform/platform_services.h"
#include "platform/secure_store.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPreferences, "tovana.foundation.preferences")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// These texts are the names under which values lie on the disk. Changing one leaves the value
// stored under the old name unread.
const auto kUserToken = u"user_token"_s;
const auto kUserId = u"user_id"_s;
const auto kUserEmail = u"user_email"_s;
const auto kUserName = u"user_name"_s;
const auto kLoginStatus = u"login_status"_s;
const auto kInTakeStatus = u"In_take_status"_s;
const auto kTermsAccepted = u"terms_accepted"_s;
const auto kTermsAcceptedDate = u"terms_accepted_date"_s;
const auto kSelectedLanguage = u"selected_language"_s;
const auto kCommunicationMode = u"communication_mode"_s;
const auto kHasRatedApp = u"has_rated_app"_s;
const auto kIsVerifiedUser = u"is_verified_user"_s;
const auto kNotificationsEnabled = u"notifications_enabled"_s;
const auto kNotificationPermissionAsked = u"notification_permission_asked"_s;
const auto kUserGender = u"user_gender"_s;
const auto kGenderPreference = u"gender_preference"_s;
const auto kPreferredLanguage = u"preferred_language"_s;
const auto kPreferredAgeMin = u"preferred_age_min"_s;
const auto kPreferredAgeMax = u"preferred_age_max"_s;
const auto kIntentionText = u"intention_text"_s;
const auto kLocalRadiusMiles = u"local_radius_miles"_s;
const auto kLocalPinLatitude = u"local_pin_latitude"_s;
const auto kLocalPinLongitude = u"local_pin_longitude"_s;
const auto kLocalPinName = u"local_pin_name"_s;
const auto kMockMatchingMode = u"connect_mock_matching_mode"_s;
const auto kUserInterests = u"user_interests"_s;
const auto kActiveSession = u"active_session"_s;
const auto kLastApiSessionId = u"last_api_session_id"_s;
const auto kLastApiMessage = u"last_api_message"_s;
const auto kLastApiMessageIndex = u"last_api_message_index"_s;
const auto kLastApiTimestamp = u"last_api_timestamp"_s;
const auto kPendingPartyJoinId = u"pending_party_join_id"_s;
const auto kPendingPartyJoinShareCode = u"pending_party_join_share_code"_s;
const auto kPendingPartyJoinIntent = u"pending_party_join_intent"_s;
const auto kReferralCode = u"referral_code"_s;
const auto kSeenFriendRequestIds = u"seen_friend_request_ids"_s;
const auto kDismissedUpdateVersion = u"dismissed_update_version"_s;
const auto kLastUpdateCheckTime = u"last_update_check_time"_s;
// The subject id of the person the stored personal keys belong to: a token
// of someone else arriving without a sign-out first clears the keys.
const auto kPersonDataOwner = u"person_data_owner"_s;
// The muted prefix is followed by the account id, an underscore and the channel; the deleted
// prefix is followed by the account id alone.
const auto kConversationMutedPrefix = u"dm_muted_"_s;
const auto kConversationDeletedPrefix = u"dm_deleted_"_s;

// Every key that belongs to the signed-in person. Signing out and another
// person signing in both remove them all: what one person chose (their
// matching place, age range, intake answers) is never shown to the next, nor
// left on the disk. What the person needs again comes back from the backend
// at their next sign-in.
const QStringList &personKeys()
{
    // Some names belong to other classes and must match theirs exactly: "pending_profile_change"
    // is PendingProfileChange::kKey. Keys missing from this list, such as the selected language
    // and the dismissed update version, stay through a sign-out. The owner mark is left out on
    // purpose of clearAll, and clearPersonData removes it separately.
    static const QStringList keys{
        // the account and the profile
        kUserId, kUserEmail, u"user_phone"_s, kUserName, kIsVerifiedUser, u"profile_image_url"_s,
        u"profile_image_local_path"_s, u"user_location"_s, u"user_bio"_s, kUserInterests, u"sms_reminder_enabled"_s,
        u"first_name"_s, u"last_name"_s, u"name_source"_s, u"name_updated_at"_s, u"name_locked_by_user"_s,
        u"needs_user_record_sync"_s, u"userHandle"_s, u"phone_verified"_s, u"verified_phone_number"_s,
        u"pending_profile_change"_s,
        // the cached user record
        u"userId"_s, u"firstName"_s, u"lastName"_s, u"email"_s, u"phoneNumber"_s, u"userData"_s,
        // progress and account state
        u"In_take_status"_s, u"cached_intake"_s, u"intake_question_deferrals"_s, kLoginStatus, kTermsAccepted,
        kTermsAcceptedDate, u"has_seen_notification_screen"_s, u"handle_autogen_last_attempt_at"_s,
        u"ban_status_cached"_s, u"ban_status_last_check"_s, u"ban_status_user_id"_s, u"signup_date"_s,
        u"total_messages"_s, u"total_sessions"_s, u"user_has_activated"_s, u"user_is_engaged"_s,
        u"user_is_power_user"_s, u"adjust_tracked_week_retention"_s,
        // matching: whom and where the person looks for
        kUserGender, kGenderPreference, kPreferredLanguage, kPreferredAgeMin, kPreferredAgeMax, kIntentionText,
        kLocalRadiusMiles, kLocalPinLatitude, kLocalPinLongitude, kLocalPinName,
        // account settings and the second facade's copies of the person
        u"response_pace_level"_s, u"user_handle"_s, u"last_username_change_date"_s, u"isUserLoggedIn"_s, u"userName"_s,
        // friends, parties and chat: the last request (with the person's own words) and playback
        kSeenFriendRequestIds, kPendingPartyJoinId, kPendingPartyJoinIntent, kPendingPartyJoinShareCode, kActiveSession,
        kLastApiSessionId, kLastApiMessage, kLastApiMessageIndex, kLastApiTimestamp, u"tts_playback_state"_s};
    return keys;
}

// Personal keys named after the person or one of their chat sessions (the
// intake keeps each answer as "intake_<question>_<user id>").
const QStringList &personKeyPrefixes()
{
    // Any stored key that begins with one of these is removed at sign-out. A setting meant to stay
    // on the device must therefore not start with, say, "screen_time_".
    static const QStringList prefixes{u"intake_"_s,
                                      u"onboarding_completed_"_s,
                                      u"has_seen_onboarding_"_s,
                                      u"phase2_last_prompted_"_s,
                                      u"successful_connects_"_s,
                                      u"counted_sessions_"_s,
                                      u"personalized_verse_"_s,
                                      u"last_resume_timestamp_"_s,
                                      u"last_user_message_timestamp_"_s,
                                      u"screen_time_"_s,
                                      kConversationMutedPrefix,
                                      kConversationDeletedPrefix};
    return prefixes;
}

// Compared with whole minutes in getLastApiRequest, where exactly 30 still passes.
constexpr qint64 kLastApiRequestMaxAgeMinutes = 30;

} // namespace

Preferences::Preferences(PlatformServices &services)
    : _services(services)
{
}

// Asks the current services on each call and keeps no object of its own, so the reference must not
// be held beyond the life of that root.
Preferences &Preferences::instance()
{
    return AppServices::current().preferences();
}

// Being const covers this object only: the store it hands out can still be written to.
KeyValueStore &Preferences::store() const
{
    return _services.settingsStore();
}

// Answers the identity service's token and keeps a copy of it. When there is no session, or the
// lookup fails, the stored copy is the answer, and that one may have expired.
QCoro::Task<std::optional<QString>> Preferences::getToken()
{
    // The preferences go with their root (sign-out, a test's next set-up)
    // while the identity service may still be answering.
    QPointer<QObject> alive(&_context);
    try {
        const auto session = co_await _services.identityClient().fetchAuthSession(false);
        // Has to follow the wait directly, because _services is a member and may no longer exist.
        if (!alive)
            co_return std::nullopt;
        if (session.isSignedIn) {
            if (session.hasTokenError()) {
                // Thrown to the handler just below, so a session without usable tokens takes the
                // same road as a failed lookup: a log line, then the stored token.
                throw AuthException(session.tokensError.isEmpty() ? u"No user pool tokens"_s : session.tokensError);
            }
            const auto token = session.tokens->idToken;
            // Waits for the write, so a later call that finds no session can fall back to this
            // token.
            co_await _services.secureStore().write(kUserToken, token);
            qCDebug(lcPreferences) << "Preferences: Got fresh token from Cognito";
            co_return token;
        }
    } catch (const std::exception &e) {
        qCDebug(lcPreferences).noquote() << u"Preferences: Cognito token refresh failed: "_s + NetworkFailure::text(e);
    }
    // Checked again because a lookup that threw has skipped the check inside the try block.
    if (!alive)
        co_return std::nullopt;
    co_return co_await _services.secureStore().read(kUserToken);
}

QCoro::Task<> Preferences::saveUserToken(QString token)
{
    // Every road into the app stores the new person's token before anything
    // else of theirs, so this is where one person's data gives way to the next.
    QPointer<QObject> alive(&_context);
    std::optional<QString> subject;
    try {
        subject = Jwt::subject(token);
    } catch (const std::exception &e) {
        qCDebug(lcPreferences).noquote() << u"Preferences: The token's subject is unreadable: "_s
                                                + NetworkFailure::text(e);
    }
    // An unreadable or empty subject skips the comparison. Nothing is cleared and no owner is
    // recorded, but the token is still stored.
    if (subject && !subject->isEmpty()) {
        // Without an owner mark the stored user id stands in for it: with no mark, a stored id "A"
        // and a token for "B", the data of "A" is cleared. With neither key the owner is empty and
        // differs from any subject, so a first sign-in runs the clearing too.
        const auto owner = store().getString(kPersonDataOwner).value_or(store().getString(kUserId).value_or(QString()));
        if (owner != *subject) {
            qCInfo(lcPreferences) << "Preferences: Another person signed in; clearing the previous person's data";
            // A party link opened before signing in is the newcomer's, not the
            // previous person's: it waits through the clearing.
            QList<std::pair<QString, std::optional<QString>>> pending;
            // These three keys are in personKeys, so they have to be copied before the clearing.
            // Each value is optional, and a key that held nothing is not written back as an empty
            // text.
            for (const auto &key : {kPendingPartyJoinId, kPendingPartyJoinShareCode, kPendingPartyJoinIntent})
                pending.append({key, store().getString(key)});
            co_await clearPersonData();
            if (!alive)
                co_return;
            for (const auto &[key, value] : pending) {
                if (value)
                    store().setString(key, *value);
            }
        }
        // Written after the clearing, which removes this key. The person's next token then finds
        // an equal owner and leaves their data alone.
        store().setString(kPersonDataOwner, *subject);
    }
    // Stored only now, since the clearing above also removes the token from the secure store.
    co_await _services.secureStore().write(kUserToken, token);
    // Refreshed last, when the new owner and token are both in place.
    co_await AuthBridge::refresh();
}

// The session's subject takes precedence over the stored id and is written back when the two
// differ, so this getter can change the store. Without a session, or after a failure, the stored
// id is the answer.
QCoro::Task<std::optional<QString>> Preferences::getUserId()
{
    QPointer<QObject> alive(&_context);
    try {
        const auto session = co_await _services.identityClient().fetchAuthSession(false);
        if (!alive)
            co_return std::nullopt;
        if (session.isSignedIn) {
            if (session.hasTokenError()) {
                throw AuthException(session.tokensError.isEmpty() ? u"No user pool tokens"_s : session.tokensError);
            }
            const auto sub = Jwt::subject(session.tokens->idToken);
            // A token without a subject is no error here; the code falls through to the stored id.
            if (sub && !sub->isEmpty()) {
                const auto stored = store().getString(kUserId);
                // An absent id differs from any subject, so the first lookup after a clearing
                // fills it in.
                if (stored != *sub) {
                    qCDebug(lcPreferences).noquote() << u"Preferences: Syncing userId from Cognito: %1 (was: %2)"_s.arg(
                        *sub, stored.value_or(u"null"_s));
                    store().setString(kUserId, *sub);
                    // Only the local sub is used after this wait, so no further check of alive is
                    // needed.
                    co_await AuthBridge::refresh();
                }
                co_return sub;
            }
        }
    } catch (const std::exception &e) {
        qCDebug(lcPreferences).noquote() << u"Preferences: Failed to sync userId from Cognito: "_s
                                                + NetworkFailure::text(e);
    }
    // Covers the lookup that threw as well, since that path never reached the first check.
    if (!alive)
        co_return std::nullopt;
    co_return store().getString(kUserId);
}

// The bridge is refreshed after the id is written, as in getUserId; keep that order wherever the
// id changes.
QCoro::Task<> Preferences::saveUserId(QString id)
{
    store().setString(kUserId, id);
    co_await AuthBridge::refresh();
}

// Removes the token, the listed keys and those found by prefix. The owner mark stays, so the same
// person coming back is not taken for a newcomer.
QCoro::Task<> Preferences::clearAll()
{
    QPointer<QObject> alive(&_context);
    // The token goes first: if the root disappears during this wait, the rest stays behind but the
    // token has already been removed.
    co_await _services.secureStore().remove(kUserToken);
    if (!alive)
        co_return;
    for (const auto &key : personKeys())
        store().remove(key);
    // These names contain ids, so they cannot be listed ahead and the stored keys are searched
    // instead. For example, "dm_muted_u1_c9" begins with "dm_muted_" and is removed.
    for (const auto &key : store().keys()) {
        for (const auto &prefix : personKeyPrefixes()) {
            if (key.startsWith(prefix)) {
                store().remove(key);
                // One matching prefix is enough, as the key is already gone.
                break;
            }
        }
    }
    // The chat package reads the bridge synchronously; left filled, the next
    // person to sign in would send the previous person's bearer token.
    AuthBridge::clear();
}

// Removes the owner mark on top of what clearAll does. The next token then counts as a new
// owner's, even when it is the same person's.
QCoro::Task<> Preferences::clearPersonData()
{
    QPointer<QObject> alive(&_context);
    co_await clearAll();
    if (alive)
        store().remove(kPersonDataOwner);
}

// The account is part of the key, so two accounts on one device keep separate choices: account
// "u1" and channel "c9" give "dm_muted_u1_c9". An empty part would give a key that belongs to no
// conversation, so it reads as not muted.
bool Preferences::isConversationMuted(const QString &accountId, const QString &channel) const
{
    if (accountId.isEmpty() || channel.isEmpty())
        return false;
    return store().getBool(kConversationMutedPrefix + accountId + u'_' + channel).value_or(false);
}

void Preferences::setConversationMuted(const QString &accountId, const QString &channel, bool muted)
{
    if (accountId.isEmpty() || channel.isEmpty())
        return;
    const QString key = kConversationMutedPrefix + accountId + u'_' + channel;
    // Unmuting removes the key, since an absent one already reads as false. The store thus gathers
    // no entries for conversations that were once muted.
    if (muted)
        store().setBool(key, true);
    else
        store().remove(key);
}

QSet<QString> Preferences::deletedConversations(const QString &accountId) const
{
    if (accountId.isEmpty())
        return {};
    // All ids of an account share one text, one id per line: "a", a line break and "b" read as two
    // ids. An absent key gives an empty set.
    const auto stored = store().getString(kConversationDeletedPrefix + accountId).value_or(QString());
    const auto ids = stored.split(u'\n', Qt::SkipEmptyParts);
    return {ids.cbegin(), ids.cend()};
}

void Preferences::addDeletedConversation(const QString &accountId, const QString &channelId)
{
    // A line break inside an id would split it into two ids at the next read, so such an id is not
    // stored.
    if (accountId.isEmpty() || channelId.isEmpty() || channelId.contains(u'\n'))
        return;
    // Adds to what is already stored, and the set makes adding the same id twice harmless.
    auto ids = deletedConversations(accountId);
    ids.insert(channelId);
    QStringList list(ids.cbegin(), ids.cend());
    // A set has no fixed order; sorting makes equal sets give equal stored text.
    list.sort();
    store().setString(kConversationDeletedPrefix + accountId, list.join(u'\n'));
}

void Preferences::saveEmail(const QString &email)
{
    store().setString(kUserEmail, email);
}
std::optional<QString> Preferences::getEmail() const
{
    return store().getString(kUserEmail);
}
void Preferences::saveName(const QString &name)
{
    store().setString(kUserName, name);
}
std::optional<QString> Preferences::getName() const
{
    return store().getString(kUserName);
}
void Preferences::saveLoginStatus(bool status)
{
    store().setBool(kLoginStatus, status);
}
// A status never saved, or cleared at sign-out, reads as not logged in.
bool Preferences::getLoginStatus() const
{
    return store().getBool(kLoginStatus).value_or(false);
}
void Preferences::saveInTakeStatus(bool status)
{
    store().setBool(kInTakeStatus, status);
}
bool Preferences::getInTakeStatus() const
{
    return store().getBool(kInTakeStatus).value_or(false);
}
// Can only record acceptance. It is undone by removing the key, as clearAll does.
void Preferences::saveTermsAccepted()
{
    store().setBool(kTermsAccepted, true);
}
// The date is kept as given, without being parsed, and does not set the acceptance flag.
void Preferences::setTermsAcceptedDate(const QString &isoDate)
{
    store().setString(kTermsAcceptedDate, isoDate);
}

void Preferences::saveLanguageCode(const QString &code)
{
    store().setString(kSelectedLanguage, code);
}
// Answers "en" until a language is saved. The key is not a personal one, so the choice outlasts a
// sign-out.
QString Preferences::getLanguageCode() const
{
    return store().getString(kSelectedLanguage).value_or(u"en"_s);
}
// Has no default, so the caller can tell a mode never chosen from a stored one.
std::optional<QString> Preferences::getCommunicationMode() const
{
    return store().getString(kCommunicationMode);
}
bool Preferences::getHasRatedApp() const
{
    return store().getBool(kHasRatedApp).value_or(false);
}
bool Preferences::getVerifiedStatus() const
{
    return store().getBool(kIsVerifiedUser).value_or(false);
}

void Preferences::saveNotificationEnabled(bool enabled)
{
    store().setBool(kNotificationsEnabled, enabled);
}
void Preferences::saveNotificationPermissionAsked()
{
    store().setBool(kNotificationPermissionAsked, true);
}

// The map's keys become store keys unchanged, so one that equals a name above overwrites that
// setting.
void Preferences::setUserPreferences(const QVariantMap &preferences)
{
    auto &kv = KeyValueStore::instance();
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it) {
        // Only real booleans are written; a number 1 or the text "true" is skipped without notice.
        if (it.value().typeId() == QMetaType::Bool)
            kv.setBool(it.key(), it.value().toBool());
    }
}

void Preferences::saveUserGender(const QString &gender)
{
    store().setString(kUserGender, gender);
}
QString Preferences::getUserGender() const
{
    return store().getString(kUserGender).value_or(QString());
}
void Preferences::saveGenderPreference(const QString &preference)
{
    store().setString(kGenderPreference, preference);
}
// An untouched setting and a stored "everyone" read the same.
QString Preferences::getGenderPreference() const
{
    return store().getString(kGenderPreference).value_or(u"everyone"_s);
}
void Preferences::savePreferredLanguage(const QString &language)
{
    store().setString(kPreferredLanguage, language);
}
// Not the app language: this key defaults to a word, "english", where getLanguageCode defaults to
// the code "en".
QString Preferences::getPreferredLanguage() const
{
    return store().getString(kPreferredLanguage).value_or(u"english"_s);
}
// Saved as given. Neither age setter checks a range or that the minimum stays below the maximum,
// so the caller has to.
void Preferences::savePreferredAgeMin(qint64 age)
{
    store().setInt(kPreferredAgeMin, age);
}
// The 18 is a default for reading and is never written; a lower stored value comes back unchanged.
qint64 Preferences::getPreferredAgeMin() const
{
    return store().getInt(kPreferredAgeMin).value_or(18);
}
void Preferences::savePreferredAgeMax(qint64 age)
{
    store().setInt(kPreferredAgeMax, age);
}
qint64 Preferences::getPreferredAgeMax() const
{
    return store().getInt(kPreferredAgeMax).value_or(65);
}
void Preferences::saveIntentionText(const QString &text)
{
    store().setString(kIntentionText, text);
}
QString Preferences::getIntentionText() const
{
    return store().getString(kIntentionText).value_or(QString());
}
void Preferences::saveLocalRadiusMiles(double miles)
{
    store().setDouble(kLocalRadiusMiles, miles);
}
// Answers 10 miles until a radius is saved.
double Preferences::getLocalRadiusMiles() const
{
    return store().getDouble(kLocalRadiusMiles).value_or(10.0);
}

void Preferences::saveLocalPin(const QString &name, double latitude, double longitude)
{
    store().setDouble(kLocalPinLatitude, latitude);
    store().setDouble(kLocalPinLongitude, longitude);
    store().setString(kLocalPinName, name);
}

std::optional<LocalPin> Preferences::getLocalPin() const
{
    const auto latitude = store().getDouble(kLocalPinLatitude);
    const auto longitude = store().getDouble(kLocalPinLongitude);
    // One coordinate alone counts as no pin. The test is for presence and not for value, so a
    // latitude or longitude of 0 is accepted. A missing name only reads as empty.
    if (!latitude || !longitude)
        return std::nullopt;
    return LocalPin{*latitude, *longitude, store().getString(kLocalPinName).value_or(QString())};
}

bool Preferences::getMockMatchingMode() const
{
    return store().getBool(kMockMatchingMode).value_or(false);
}

// The key is fixed, so this replaces the person's interests and cannot store any other list.
void Preferences::setStringList(const QStringList &list)
{
    store().setStringList(kUserInterests, list);
}
std::optional<QStringList> Preferences::getStringList() const
{
    return store().getStringList(kUserInterests);
}

// The text is stored without being parsed, so reading it back gives no promise that it is valid
// JSON.
void Preferences::saveActiveSession(const QString &sessionJson)
{
    store().setString(kActiveSession, sessionJson);
}
std::optional<QString> Preferences::getActiveSession() const
{
    return store().getString(kActiveSession);
}
void Preferences::clearActiveSession()
{
    store().remove(kActiveSession);
}

void Preferences::saveLastApiRequest(const QString &sessionId, const QString &message, const QString &messageIndex)
{
    store().setString(kLastApiSessionId, sessionId);
    store().setString(kLastApiMessage, message);
    store().setString(kLastApiMessageIndex, messageIndex);
    // Restarts the age that getLastApiRequest measures, so each save makes the request fresh
    // again.
    store().setInt(kLastApiTimestamp, _services.clock().nowMs());
}

std::optional<QMap<QString, QString>> Preferences::getLastApiRequest()
{
    const auto sessionId = store().getString(kLastApiSessionId);
    const auto message = store().getString(kLastApiMessage);
    const auto messageIndex = store().getString(kLastApiMessageIndex);
    const auto timestamp = store().getInt(kLastApiTimestamp);
    // All four values are needed; an incomplete set reads as no request and is left in the store.
    if (!sessionId || !message || !messageIndex || !timestamp)
        return std::nullopt;
    // Whole minutes, truncated: 30 min 59 s still counts as 30.
    const auto ageMinutes = (_services.clock().nowMs() - *timestamp) / 60'000;
    // At 1,859,999 ms the division gives 30 and the request is kept; at 1,860,000 ms it gives 31
    // and all four keys are removed. If the clock was set back, the age is negative and the
    // request is kept.
    if (ageMinutes > kLastApiRequestMaxAgeMinutes) {
        clearLastApiRequest();
        return std::nullopt;
    }
    // The map holds text only, so the time goes in as decimal digits and the caller has to convert
    // it back.
    return QMap<QString, QString>{{u"sessionId"_s, *sessionId},
                                  {u"message"_s, *message},
                                  {u"messageIndex"_s, *messageIndex},
                                  {u"timestamp"_s, QString::number(*timestamp)}};
}

void Preferences::clearLastApiRequest()
{
    for (const auto &key : {kLastApiSessionId, kLastApiMessage, kLastApiMessageIndex, kLastApiTimestamp})
        store().remove(key);
}

void Preferences::savePartyJoinId(const QString &id)
{
    store().setString(kPendingPartyJoinId, id);
}
void Preferences::savePartyJoinShareCode(const QString &code)
{
    store().setString(kPendingPartyJoinShareCode, code);
}
void Preferences::savePartyJoinIntent(const QString &intent)
{
    store().setString(kPendingPartyJoinIntent, intent);
}

// A value can be taken only once: a second call finds nothing. A stored empty text is also removed
// and returned, and differs from an absent one.
std::optional<QString> Preferences::getAndClear(const QString &key)
{
    const auto value = store().getString(key);
    if (value)
        store().remove(key);
    return value;
}

// Takes the id alone; the share code and the intent stay stored until their own getters take them.
std::optional<QString> Preferences::getAndClearPartyJoinId()
{
    return getAndClear(kPendingPartyJoinId);
}
std::optional<QString> Preferences::getAndClearPartyJoinShareCode()
{
    return getAndClear(kPendingPartyJoinShareCode);
}
std::optional<QString> Preferences::getAndClearPartyJoinIntent()
{
    return getAndClear(kPendingPartyJoinIntent);
}

// This key is in neither personal list, so the code stays on the device through a sign-out.
void Preferences::saveReferralCode(const QString &code)
{
    store().setString(kReferralCode, code);
}

// Replaces the stored list and does not add to it, so the caller has to pass every id that should
// still count as seen. Of repeated ids the first one stays.
void Preferences::saveSeenFriendRequestIds(const QStringList &ids)
{
    QStringList unique = ids;
    unique.removeDuplicates();
    store().setStringList(kSeenFriendRequestIds, unique);
}

QSet<QString> Preferences::getSeenFriendRequestIds() const
{
    const auto list = store().getStringList(kSeenFriendRequestIds).value_or(QStringList());
    return QSet<QString>(list.cbegin(), list.cend());
}

std::optional<QString> Preferences::getDismissedUpdateVersion() const
{
    return store().getString(kDismissedUpdateVersion);
}
void Preferences::saveLastUpdateCheckTime(qint64 epochMs)
{
    store().setInt(kLastUpdateCheckTime, epochMs);
}
std::optional<qint64> Preferences::getLastUpdateCheckTime() const
{
    return store().getInt(kLastUpdateCheckTime);
}

// This and the following accessors take any key and add no default. They reach the same store as
// the named ones, so a personal key written through them must also be covered by personKeys or
// personKeyPrefixes.
std::optional<bool> Preferences::getBool(const QString &key) const
{
    return store().getBool(key);
}
void Preferences::setBool(const QString &key, bool value)
{
    store().setBool(key, value);
}
std::optional<QString> Preferences::getString(const QString &key) const
{
    return store().getString(key);
}
void Preferences::setString(const QString &key, const QString &value)
{
    store().setString(key, value);
}
std::optional<qint64> Preferences::getInt(const QString &key) const
{
    return store().getInt(key);
}
void Preferences::setInt(const QString &key, qint64 value)
{
    store().setInt(key, value);
}
void Preferences::remove(const QString &key)
{
    store().remove(key);
}

std::optional<QString> getCommunicationMode()
{
    return Preferences::instance().getCommunicationMode();
}

} // namespace tovana
