#pragma once

#include "clips/clip_models.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The feed's pages, one row per clip, with what a page draws already
// decided: the texts, the counts as read, whether its video failed and
// which player (if any) is its picture. Rows change one at a time.
class ClipFeedModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The clips feed's controller owns its pages")

public:
    enum Role {
        ClipIdRole = Qt::UserRole + 1,
        CreatorLineRole,
        CaptionRole,
        CategoryRole,
        ThumbnailRole,
        LikedRole,
        LikeLabelRole,
        ViewLabelRole,
        HideSubtitleRole,
        FailedRole,
        PlayerIdRole,
        PlayerReadyRole,
    };

    struct Page
    {
        ClipItem clip;
        bool failed = false;
        int playerId = 0; // 0: no player
        bool playerReady = false;
    };

    explicit ClipFeedModel(bool developerBuild, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int size() const { return int(_pages.size()); }
    [[nodiscard]] const Page &at(int i) const { return _pages.at(i); }
    [[nodiscard]] const ClipItem &clip(int i) const { return _pages.at(i).clip; }
    // The page showing the clip, or -1.
    [[nodiscard]] int indexOf(const QString &clipId) const;

    void reset(const QList<ClipItem> &clips);
    void append(const QList<ClipItem> &clips);
    void setClip(int i, const ClipItem &clip);
    void setPlayer(int i, int playerId, bool ready);
    void setFailed(int i, bool failed);
    // Removes the pages (any order); the others keep their page state.
    void remove(QList<int> indices);

private:
    void _changed(int i);

    QList<Page> _pages;
    bool _developerBuild = false;
};

} // namespace tovana
