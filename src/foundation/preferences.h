#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace tovana {

class KeyValueStore;
class PlatformServices;

// A matching location chosen on the map.
struct LocalPin
{
    double latitude = 0;
    double longitude = 0;
    QString name;
};

// The app-wide typed facade over the settings store. Each named accessor owns
// one key with its kind and default; the bearer token lives in the secure
// store. Plain reads and writes are synchronous (the store answers from
// memory); the ones that touch the identity client or the secure store are
// coroutines.
class Preferences
{
public:
    // The stores and identity client of services; they outlive this.
    explicit Preferences(PlatformServices &services);

    // The current composition root's preferences.
    static Preferences &instance();

    // Bearer token ("user_token", secure store) and user id ("user_id").
    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<> saveUserToken(QString token);
    QCoro::Task<std::optional<QString>> getUserId();
    QCoro::Task<std::optional<QString>> getUserID() { return getUserId(); }
    QCoro::Task<> saveUserId(QString id);

    // Removes every key of the signed-in person (sign-out, failed session
    // check, sign-up start, banned account): account, profile, intake
    // answers, matching choices and place, chat caches; and forgets the
    // cached bearer token. Device-wide settings stay.
    QCoro::Task<> clearAll();

    // clearAll, and forgets whose data the settings held. saveUserToken runs
    // it on its own when the token is another person's; a start whose stored
    // session cannot be restored runs it too.
    QCoro::Task<> clearPersonData();

    // Profile and session flags.
    void saveEmail(const QString &email);
    [[nodiscard]] std::optional<QString> getEmail() const;
    void saveName(const QString &name);
    [[nodiscard]] std::optional<QString> getName() const;
    void saveLoginStatus(bool status);
    [[nodiscard]] bool getLoginStatus() const;
    void saveInTakeStatus(bool status);
    [[nodiscard]] bool getInTakeStatus() const;
    void saveTermsAccepted();
    void setTermsAcceptedDate(const QString &isoDate);

    void saveLanguageCode(const QString &code);
    [[nodiscard]] QString getLanguageCode() const;
    [[nodiscard]] std::optional<QString> getCommunicationMode() const;
    [[nodiscard]] bool getHasRatedApp() const;
    [[nodiscard]] bool getVerifiedStatus() const;

    void saveNotificationEnabled(bool enabled);
    void saveNotificationPermissionAsked();
    // Writes every boolean entry under its own key; other kinds are skipped.
    static void setUserPreferences(const QVariantMap &preferences);

    // Matching preferences.
    void saveUserGender(const QString &gender);
    [[nodiscard]] QString getUserGender() const;
    void saveGenderPreference(const QString &preference);
    [[nodiscard]] QString getGenderPreference() const;
    void savePreferredLanguage(const QString &language);
    [[nodiscard]] QString getPreferredLanguage() const;
    void savePreferredAgeMin(qint64 age);
    [[nodiscard]] qint64 getPreferredAgeMin() const;
    void savePreferredAgeMax(qint64 age);
    [[nodiscard]] qint64 getPreferredAgeMax() const;
    void saveIntentionText(const QString &text);
    [[nodiscard]] QString getIntentionText() const;
    void saveLocalRadiusMiles(double miles);
    [[nodiscard]] double getLocalRadiusMiles() const;
    void saveLocalPin(const QString &name, double latitude, double longitude);
    [[nodiscard]] std::optional<LocalPin> getLocalPin() const;
    [[nodiscard]] bool getMockMatchingMode() const;

    // "user_interests".
    void setStringList(const QStringList &list);
    [[nodiscard]] std::optional<QStringList> getStringList() const;

    // The active chat session as JSON text.
    void saveActiveSession(const QString &sessionJson);
    [[nodiscard]] std::optional<QString> getActiveSession() const;
    void clearActiveSession();

    // The last streamed chat request, kept for 30 minutes so it can be resumed.
    void saveLastApiRequest(const QString &sessionId, const QString &message, const QString &messageIndex);
    // {"sessionId", "message", "messageIndex", "timestamp"}; clears a stale entry.
    [[nodiscard]] std::optional<QMap<QString, QString>> getLastApiRequest();
    void clearLastApiRequest();

    // A party join waiting for the post-sign-in gate.
    void savePartyJoinId(const QString &id);
    void savePartyJoinShareCode(const QString &code);
    void savePartyJoinIntent(const QString &intent);
    std::optional<QString> getAndClearPartyJoinId();
    std::optional<QString> getAndClearPartyJoinShareCode();
    std::optional<QString> getAndClearPartyJoinIntent();

    void saveReferralCode(const QString &code);

    // Written as a list in the given order, duplicates dropped.
    void saveSeenFriendRequestIds(const QStringList &ids);
    [[nodiscard]] QSet<QString> getSeenFriendRequestIds() const;

    [[nodiscard]] std::optional<QString> getDismissedUpdateVersion() const;
    void saveLastUpdateCheckTime(qint64 epochMs);
    [[nodiscard]] std::optional<qint64> getLastUpdateCheckTime() const;

    // A conversation the person muted, per account and channel (its id or
    // ARN, as a notification names it). Person data: cleared with the rest.
    [[nodiscard]] bool isConversationMuted(const QString &accountId, const QString &channel) const;
    void setConversationMuted(const QString &accountId, const QString &channel, bool muted);
    // Conversations the person deleted from their inbox on this device, by
    // channel id (the backend keeps them). Person data.
    [[nodiscard]] QSet<QString> deletedConversations(const QString &accountId) const;
    void addDeletedConversation(const QString &accountId, const QString &channelId);

    // Generic accessors for keys that other parts own.
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
    void setBool(const QString &key, bool value);
    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    void setString(const QString &key, const QString &value);
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
    void setInt(const QString &key, qint64 value);
    void remove(const QString &key);

private:
    std::optional<QString> getAndClear(const QString &key);
    [[nodiscard]] KeyValueStore &store() const;

    PlatformServices &_services;
    // Tells a coroutine that resumes after these preferences went.
    QObject _context;
};

// The stored communication mode, through the shared instance.
[[nodiscard]] std::optional<QString> getCommunicationMode();

} // namespace tovana
