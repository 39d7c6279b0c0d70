/*
 * Turns a configured host into the origin that tile and geocoder requests start from, with an
 * empty string as the only sign of failure. The stored setting is read first, and a developer
 * build falls back to an environment variable when it is blank. Both values pass through the same
 * check in originFor, and tileUrlTemplate hands emptiness on, so a caller needs to test only the
 * final string.
 */
#include "map_hosts.h"

#include "foundation/env_config.h"
#include "platform/key_value_store.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses without a name lookup, so a name other than localhost
    // gives a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString hostFromSettings(const KeyValueStore &settings, const char *setting, const char *variable)
{
    auto value = settings.getString(QString::fromLatin1(setting)).value_or(QString()).trimmed();
    if (value.isEmpty() && EnvConfig::isDeveloperBuild())
        value = qEnvironmentVariable(variable).trimmed();
    return MapHosts::originFor(value, EnvConfig::isDeveloperBuild());
}
} // namespace

QString MapHosts::originFor(const QString &value, bool developerBuild)
{
    const auto text = value.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text.contains(u"://"_s) ? text : u"https://"_s + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    const bool secure = url.scheme() == u"https"_s;
    const bool localDevelopment = developerBuild && url.scheme() == u"http"_s && isLoopbackHost(url.host());
    if (!secure && !localDevelopment)
        return {};
    auto origin = url.toString(QUrl::FullyEncoded);
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin;
}

QString MapHosts::tileOrigin(const KeyValueStore &settings)
{
    return hostFromSettings(settings, kTileHostSetting, kTileHostVariable);
}

QString MapHosts::geocoderOrigin(const KeyValueStore &settings)
{
    return hostFromSettings(settings, kGeocoderHostSetting, kGeocoderHostVariable);
}

QString MapHosts::tileUrlTemplate(const QString &origin)
{
    return origin.isEmpty() ? QString() : origin + u"/{z}/{x}/{y}.png"_s;
}

} // namespace tovana
