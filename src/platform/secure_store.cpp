#include "secure_store.h"

#include "platform_services.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecureStore, "tovana.platform.securestore")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

bool keyringUsable()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    if (env.value(u"TOVANA_SECURE_STORE"_s) == u"memory"_s)
        return false;
#if defined(Q_OS_LINUX)
    // libsecret needs a session bus; without one qtkeychain fails on every call.
    return env.contains(u"DBUS_SESSION_BUS_ADDRESS"_s);
#else
    return true;
#endif
}

} // namespace

SecureStore &SecureStore::instance()
{
    return PlatformServices::current().secureStore();
}

std::shared_ptr<SecureStore> SecureStore::createDefault()
{
    if (keyringUsable())
        return std::make_shared<KeychainSecureStore>(u"Tovana"_s);
    qCInfo(lcSecureStore) << "[SecureStore] No keyring available; credentials are kept in memory only";
    return std::make_shared<MemorySecureStore>();
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    auto it = _values.constFind(key);
    if (it == _values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    _values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    _values.remove(key);
    co_return;
}

namespace {

// Jobs are not left to delete themselves: the caller resumes through a call
// queued on the job, and an event loop may carry out the job's own
// deleteLater() before that call, leaving the caller waiting for good. The job
// goes once its answer has been read.
auto releaseAfterwards(QKeychain::Job *job)
{
    return qScopeGuard([job] { job->deleteLater(); });
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : _service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    if (auto it = _cache.constFind(key); it != _cache.constEnd())
        co_return *it;
    if (_keyringBroken)
        co_return std::nullopt;

    // The keyring answers on its own time; the store may have gone with its
    // root by then.
    QPointer<QObject> alive(&_context);
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto release = releaseAfterwards(job);
    if (!alive)
        co_return std::nullopt;

    std::optional<QString> value;
    if (job->error() == QKeychain::NoError) {
        value = job->textData();
    } else if (job->error() != QKeychain::EntryNotFound) {
        qCWarning(lcSecureStore) << "[SecureStore] Keyring read failed:" << job->errorString();
        _keyringBroken = true;
    }
    _cache.insert(key, value);
    co_return value;
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    _cache.insert(key, value);
    if (_keyringBroken)
        co_return;
    QPointer<QObject> alive(&_context);
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto release = releaseAfterwards(job);
    if (alive && job->error() != QKeychain::NoError) {
        qCWarning(lcSecureStore) << "[SecureStore] Keyring write failed; keeping the value in memory only:"
                                 << job->errorString();
        _keyringBroken = true;
    }
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    _cache.insert(key, std::nullopt);
    if (_keyringBroken)
        co_return;
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setAutoDelete(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto release = releaseAfterwards(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        qCWarning(lcSecureStore) << "[SecureStore] Keyring delete failed:" << job->errorString();
}

} // namespace tovana
