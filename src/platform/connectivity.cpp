#include "connectivity.h"

#include <QNetworkInformation>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
std::shared_ptr<Connectivity> &installed()
{
    static std::shared_ptr<Connectivity> connectivity = std::make_shared<SystemConnectivity>();
    return connectivity;
}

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
    default:
        return u"other"_s;
    }
}
} // namespace

Connectivity &Connectivity::instance()
{
    return *installed();
}

void Connectivity::setInstance(std::shared_ptr<Connectivity> connectivity)
{
    installed() = connectivity ? std::move(connectivity) : std::make_shared<SystemConnectivity>();
}

QCoro::Task<QStringList> SystemConnectivity::checkConnectivity()
{
    auto *info = QNetworkInformation::instance();
    if (!info && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    if (!info)
        co_return QStringList{u"other"_s};

    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        co_return QStringList{u"none"_s};
    if (info->supports(QNetworkInformation::Feature::TransportMedium))
        co_return QStringList{kindOf(info->transportMedium())};
    co_return QStringList{u"other"_s};
}

QCoro::Task<QStringList> FakeConnectivity::checkConnectivity()
{
    ++checkCount;
    // A local copy: returning the member itself would let it be moved away.
    QStringList answer = kinds;
    co_return answer;
}

} // namespace tovana
