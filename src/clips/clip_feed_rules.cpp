/*
 * Turns clip values into labels, rates, accepted addresses, file names and page positions, without
 * keeping state. Media addresses pass through mediaAddress(), which parses the text and leaves the
 * decision to isAcceptedMediaAddress(). Values that cannot be used give a fallback text, 0 or no
 * value instead of an exception.
 */
#include "clip_feed_rules.h"

#include "clips/clip_models.h"

#include <QHostAddress>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana::ClipFeedRules {

QString formatCount(qint64 count)
{
    // Millions are tested first, as they would pass the thousands test too. One decimal is
    // rounded: 1960 gives "2.0K".
    if (count >= 1'000'000)
        return QString::number(double(count) / 1'000'000.0, 'f', 1) + u'M';
    if (count >= 1'000)
        return QString::number(double(count) / 1'000.0, 'f', 1) + u'K';
    return QString::number(count);
}

double completionRate(qint64 watchMs, double durationS, double cap)
{
    // An infinite or NaN duration counts as no length, which avoids a division by zero or NaN
    // below. A 12.5 s clip watched for 25000 ms gives 25000 / 12500 = 2.0.
    const double lengthMs = std::isfinite(durationS) ? std::trunc(durationS * 1000.0) : 0.0;
    if (lengthMs < 1.0)
        return 0.0;
    return std::clamp(double(watchMs) / lengthMs, 0.0, cap);
}

bool isAcceptedMediaAddress(const QUrl &url, bool developerBuild)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    if (url.scheme() != u"http"_s || !developerBuild)
        return false;
    const auto host = url.host();
    return host == u"localhost"_s || QHostAddress(host).isLoopback();
}

std::optional<QUrl> mediaAddress(const std::optional<QString> &text, bool developerBuild)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!isAcceptedMediaAddress(url, developerBuild))
        return std::nullopt;
    return url;
}

QString exportFileName(const QString &clipId)
{
    QString safe;
    for (const QChar c : clipId) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
                           || c == u'_';
        if (plain)
            safe.append(c);
        // Only kept characters count towards the 64; dropped ones do not.
        if (safe.size() == 64)
            break;
    }
    if (safe.isEmpty())
        safe = u"clip"_s;
    return u"tovana_clip_"_s + safe + u".mp4"_s;
}

bool isVideoContentType(const QString &contentType)
{
    // Parameters and case are ignored: "Video/MP4; codecs=avc1" is compared as "video/mp4".
    return contentType.section(u';', 0, 0).trimmed().toLower().startsWith(u"video/"_s);
}

QString shareText(const QString &caption)
{
    return caption.isEmpty() ? u"Check out this moment on Tovana!"_s : caption + u" - via Tovana"_s;
}

QString creatorLine(const ClipItem &clip)
{
    return u"@"_s + clip.creatorName.value_or(u"User"_s) + u" & @"_s + clip.partnerName.value_or(u"User"_s);
}

QString hideCreatorSubtitle(const ClipItem &clip)
{
    return u"Stop seeing clips from @"_s + clip.creatorName.value_or(u"this user"_s);
}

std::optional<int> movedIndex(int k, const QList<int> &removed, int newLength)
{
    if (removed.contains(k))
        return std::nullopt;
    // Each entry below k counts, so an index must be listed once. With 5 pages and 1 and 3
    // removed, page 4 moves to 4 - 2 = 2, within the new length 3.
    const auto before = std::count_if(removed.cbegin(), removed.cend(), [k](int r) { return r < k; });
    const int moved = k - int(before);
    if (moved < 0 || moved >= newLength)
        return std::nullopt;
    return moved;
}

} // namespace tovana::ClipFeedRules
