#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The platform's connectivity state: the kinds of network connection that are
// active right now ("wifi", "ethernet", "mobile", "bluetooth", "other"), or
// the single entry "none" when the device knows it is offline. Changes are
// announced with changed() once someone asked for them with watchChanges().
class Connectivity : public QObject
{
    Q_OBJECT
public:
    ~Connectivity() override = default;

    virtual QCoro::Task<QStringList> checkConnectivity() = 0;
    // Starts announcing changes (idempotent); the current state is not sent.
    virtual void watchChanges() {}

    static Connectivity &instance();
    // Installs a connectivity source for the whole process (tests); nullptr
    // restores the system one.
    static void setInstance(std::shared_ptr<Connectivity> connectivity);

    // True when the kinds name some connection ("none" means no connection).
    [[nodiscard]] static bool isOnline(const QStringList &kinds);

Q_SIGNALS:
    void changed(const QStringList &kinds);
};

// Asks QNetworkInformation when the platform has a backend for it; without
// one the device is assumed to be online, so a missing backend never blocks
// requests.
class SystemConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    QCoro::Task<QStringList> checkConnectivity() override;
    void watchChanges() override;

private:
    bool _watching = false;
};

// A connectivity source whose answer the test sets.
class FakeConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    QCoro::Task<QStringList> checkConnectivity() override;

    // Sets the answer and announces it as a change.
    void setOnline(bool online)
    {
        setKinds(online ? QStringList{QStringLiteral("wifi")} : QStringList{QStringLiteral("none")});
    }
    void setKinds(const QStringList &newKinds)
    {
        kinds = newKinds;
        Q_EMIT changed(kinds);
    }

    QStringList kinds{QStringLiteral("wifi")};
    int checkCount = 0;
};

} // namespace tovana
