#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

struct UserModel;

// The thinner settings facade for a few caches, loaded once at start-up and
// read synchronously afterwards. It sees the same store as Preferences.
class StorageService
{
public:
    static StorageService &instance();

    QCoro::Task<> init();
    [[nodiscard]] bool isInitialized() const { return _initialized; }

    // Reading before init() is a programming error.
    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    void setString(const QString &key, const QString &value);
    void remove(const QString &key);

    // Keeps the current person's record: "userId", "firstName", "lastName",
    // "email" and "phoneNumber" (each only when the record has it), then
    // "userData" with the record's JSON.
    static void saveUserData(const UserModel &user);

    void resetForTesting() { _initialized = false; }

private:
    bool _initialized = false;
};

} // namespace tovana
