/*
 * Holds the feed's pages and serves them to QML, deriving labels and the thumbnail address through
 * ClipFeedRules at each read instead of storing them. Clips enter through reset() or append() with
 * fresh page state, and the setters then change one part of a page and leave the rest. The setters
 * need an index within the list, so a -1 from indexOf() has to be caught first; remove() skips
 * indices outside it.
 */
#include "clip_feed_model.h"

#include "clip_feed_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

ClipFeedModel::ClipFeedModel(bool developerBuild, QObject *parent)
    : QAbstractListModel(parent)
    , _developerBuild(developerBuild)
{
}

int ClipFeedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_pages.size());
}

QVariant ClipFeedModel::data(const QModelIndex &index, int role) const
{
    // Also turns down an index of another model or past the last row, so at() below stays in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &page = _pages.at(index.row());
    const auto &clip = page.clip;
    switch (role) {
    case ClipIdRole:
        return clip.clipId;
    case CreatorLineRole:
        return ClipFeedRules::creatorLine(clip);
    case CaptionRole:
        return clip.captionText;
    case CategoryRole:
        return clip.category;
    case ThumbnailRole: {
        // A missing or refused address reads as an empty string, not as undefined.
        const auto url = ClipFeedRules::mediaAddress(clip.thumbnailUrl, _developerBuild);
        return url ? url->toString() : QString();
    }
    case LikedRole:
        return clip.userLiked;
    case LikeLabelRole:
        return ClipFeedRules::formatCount(clip.likeCount);
    case ViewLabelRole:
        return ClipFeedRules::formatCount(clip.viewCount);
    case HideSubtitleRole:
        return ClipFeedRules::hideCreatorSubtitle(clip);
    case FailedRole:
        return page.failed;
    case PlayerIdRole:
        return page.playerId;
    case PlayerReadyRole:
        return page.playerReady;
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipFeedModel::roleNames() const
{
    return {
        {ClipIdRole, "clipId"},       {CreatorLineRole, "creatorLine"}, {CaptionRole, "caption"},
        {CategoryRole, "category"},   {ThumbnailRole, "thumbnail"},     {LikedRole, "liked"},
        {LikeLabelRole, "likeLabel"}, {ViewLabelRole, "viewLabel"},     {HideSubtitleRole, "hideSubtitle"},
        {FailedRole, "failed"},       {PlayerIdRole, "playerId"},       {PlayerReadyRole, "playerReady"},
    };
}

int ClipFeedModel::indexOf(const QString &clipId) const
{
    for (int i = 0; i < _pages.size(); ++i) {
        if (_pages.at(i).clip.clipId == clipId)
            return i;
    }
    return -1;
}

void ClipFeedModel::reset(const QList<ClipItem> &clips)
{
    // Player and failure state go with the old pages, so the owner has to set them again.
    beginResetModel();
    _pages.clear();
    for (const auto &clip : clips)
        _pages.append(Page{clip});
    endResetModel();
}

void ClipFeedModel::append(const QList<ClipItem> &clips)
{
    // An empty batch would put the last row before the first, which beginInsertRows() does not
    // accept.
    if (clips.isEmpty())
        return;
    // The last row is inclusive: 5 clips after 10 pages announce rows 10 to 14.
    beginInsertRows({}, int(_pages.size()), int(_pages.size() + clips.size() - 1));
    for (const auto &clip : clips)
        _pages.append(Page{clip});
    endInsertRows();
}

void ClipFeedModel::setClip(int i, const ClipItem &clip)
{
    // The page's player and failure state stay, so a new like count does not detach its video.
    _pages[i].clip = clip;
    _changed(i);
}

void ClipFeedModel::setPlayer(int i, int playerId, bool ready)
{
    auto &page = _pages[i];
    // Equal state sends no signal, so it can be set repeatedly without the page being redrawn.
    if (page.playerId == playerId && page.playerReady == ready)
        return;
    page.playerId = playerId;
    page.playerReady = ready;
    _changed(i);
}

void ClipFeedModel::setFailed(int i, bool failed)
{
    if (_pages.at(i).failed == failed)
        return;
    _pages[i].failed = failed;
    _changed(i);
}

void ClipFeedModel::remove(QList<int> indices)
{
    // Highest first, so a removal does not shift the indices still to come: for 1, 3, 3 row 3
    // goes, then row 1. Without unique() the second 3 would take the page that had just moved up
    // into row 3.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const int i : std::as_const(indices)) {
        if (i < 0 || i >= _pages.size())
            continue;
        beginRemoveRows({}, i, i);
        _pages.removeAt(i);
        endRemoveRows();
    }
}

void ClipFeedModel::_changed(int i)
{
    // No roles are named, which tells views to reread all of them for this row.
    const auto index = createIndex(i, 0);
    Q_EMIT dataChanged(index, index);
}

} // namespace tovana
