#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

// The secure key-value store for credentials (the bearer token, API keys).
// Reads and writes are asynchronous because the system keyring is.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // The current composition root's store.
    static SecureStore &instance();
    // The system keyring when it works, otherwise memory only (the person
    // signs in again at the next start). Never a plain-text file.
    static std::shared_ptr<SecureStore> createDefault();
};

// Keeps secrets in this process only. Used by tests, headless runs, and as the
// fallback when no keyring service is reachable.
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QHash<QString, QString> _values;
};

// The system keyring through qtkeychain, with an in-memory cache so repeated
// reads do not go back to the keyring. If the keyring fails, values stay in
// the cache for this process only.
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
    QHash<QString, std::optional<QString>> _cache;
    bool _keyringBroken = false;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
