/*
 * Turns Qt's network state into the list of connection kinds the app checks before it counts as
 * online. A direct query and the change signals both go through currentKinds, so they apply the
 * same rules. The active source is held by the current ServiceParts, which makes a
 * SystemConnectivity on demand when none is set.
 */
#include "connectivity.h"

#include "service_parts.h"

#include <QNetworkInformation>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

QString kindOf(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::WiFi:
        return u"wifi"_s;
    case QNetworkInformation::TransportMedium::Ethernet:
        return u"ethernet"_s;
    case QNetworkInformation::TransportMedium::Cellular:
        return u"mobile"_s;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return u"bluetooth"_s;
    // An unknown medium lands here too and still counts as a connection.
    default:
        return u"other"_s;
    }
}
} // namespace

Connectivity &Connectivity::instance()
{
    return ServiceParts::current().get<Connectivity>([] { return std::make_shared<SystemConnectivity>(); });
}

void Connectivity::setInstance(std::shared_ptr<Connectivity> connectivity)
{
    ServiceParts::current().set<Connectivity>(std::move(connectivity));
}

bool Connectivity::isOnline(const QStringList &kinds)
{
    // An empty list is offline, and one real kind is enough: {"none", "wifi"} is online.
    return std::any_of(kinds.cbegin(), kinds.cend(), [](const QString &kind) { return kind != u"none"_s; });
}

namespace {
QNetworkInformation *networkInformation()
{
    auto *info = QNetworkInformation::instance();
    // While no backend could be loaded, each call tries again.
    if (!info && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    return info;
}

QStringList currentKinds(QNetworkInformation *info)
{
    if (!info)
        return QStringList{u"other"_s};
    // Only a definite Disconnected gives "none"; unknown or merely local reachability still passes
    // as connected.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return QStringList{u"none"_s};
    // The backend was picked for reachability alone, so it may not know the medium.
    if (info->supports(QNetworkInformation::Feature::TransportMedium))
        return QStringList{kindOf(info->transportMedium())};
    return QStringList{u"other"_s};
}
} // namespace

QCoro::Task<QStringList> SystemConnectivity::checkConnectivity()
{
    co_return currentKinds(networkInformation());
}

void SystemConnectivity::watchChanges()
{
    if (_watching)
        return;
    _watching = true;
    auto *info = networkInformation();
    if (!info)
        return;
    // A switch of network can raise both signals, so a listener must cope with the same kinds
    // arriving twice.
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this, info] { Q_EMIT changed(currentKinds(info)); });
    connect(info, &QNetworkInformation::transportMediumChanged, this,
            [this, info] { Q_EMIT changed(currentKinds(info)); });
}

QCoro::Task<QStringList> FakeConnectivity::checkConnectivity()
{
    ++checkCount;
    // A local copy: returning the member itself would let it be moved away.
    QStringList answer = kinds;
    co_return answer;
}

} // namespace tovana
