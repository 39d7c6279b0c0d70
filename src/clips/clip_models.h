#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovana {

// A highlight clip of a call. Text keys default to the empty text, counts to
// 0; a value of another JSON type fails the parse (FormatException). Counts
// arrive as numbers and keep their whole part.
struct ClipItem
{
    QString clipId;
    QString roomId;
    QString creatorUserId;
    QString partnerUserId;
    std::optional<QString> creatorName;
    std::optional<QString> partnerName;
    std::optional<QString> videoUrl;
    std::optional<QString> thumbnailUrl;
    QString captionText;
    QString highlightReason;
    QString category;
    double durationS = 0;
    qint64 viewCount = 0;
    qint64 likeCount = 0;
    QString consentStatus;
    QString feedStatus;
    QString renderStatus;
    QDateTime createdAt;
    bool userLiked = false;
    std::optional<QString> impressionId;

    [[nodiscard]] static ClipItem fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    // A copy after an optimistic change; values not given stay as they were.
    [[nodiscard]] ClipItem copyWith(std::optional<QString> consentStatus = std::nullopt,
                                    std::optional<qint64> likeCount = std::nullopt,
                                    std::optional<bool> userLiked = std::nullopt) const;
};

// One page of the clips feed; no next token on the last page.
struct ClipFeedResponse
{
    QList<ClipItem> clips;
    std::optional<QString> nextToken;

    [[nodiscard]] static ClipFeedResponse fromJson(const QJsonObject &json);
};

struct ClipRenderState
{
    // Whether a clip's rendering is over, one way or the other.
    [[nodiscard]] static bool isTerminal(const QString &renderStatus)
    {
        return renderStatus == QLatin1String("completed") || renderStatus == QLatin1String("failed");
    }
};

// A list of clip objects, each parsed in order; one bad element fails all.
[[nodiscard]] QList<ClipItem> clipsFromJson(const QJsonValue &value);

} // namespace tovana
