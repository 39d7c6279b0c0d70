#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The platform's connectivity state: the kinds of network connection that are
// active right now ("wifi", "ethernet", "mobile", "bluetooth", "other"), or
// the single entry "none" when the device knows it is offline.
class Connectivity
{
public:
    virtual ~Connectivity() = default;

    virtual QCoro::Task<QStringList> checkConnectivity() = 0;

    static Connectivity &instance();
    // Installs a connectivity source for the whole process (tests); nullptr
    // restores the system one.
    static void setInstance(std::shared_ptr<Connectivity> connectivity);
};

// Asks QNetworkInformation when the platform has a backend for it; without
// one the device is assumed to be online, so a missing backend never blocks
// requests.
class SystemConnectivity final : public Connectivity
{
public:
    QCoro::Task<QStringList> checkConnectivity() override;
};

// A connectivity source whose answer the test sets.
class FakeConnectivity final : public Connectivity
{
public:
    QCoro::Task<QStringList> checkConnectivity() override;

    void setOnline(bool online) { kinds = online ? QStringList{QStringLiteral("wifi")} : QStringList{QStringLiteral("none")}; }

    QStringList kinds{QStringLiteral("wifi")};
    int checkCount = 0;
};

} // namespace tovana
