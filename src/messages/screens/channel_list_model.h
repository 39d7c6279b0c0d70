#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The inbox's rows, each already decided. A new list is applied as a diff
// (rows moved, inserted, removed or changed in place), never as a reset, so
// a reload keeps the scroll position and redraws only what moved.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The inbox's controller owns it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Row
    {
        QString channelId;
        QString title;
        QString preview;
        QString ago;
        QString avatar;
        QString badge; // empty: no pill
        bool unread = false;
        bool muted = false;
        bool isGroup = false;

        bool operator==(const Row &) const = default;
    };

    enum Role {
        ChannelIdRole = Qt::UserRole + 1,
        TitleRole,
        PreviewRole,
        AgoRole,
        AvatarRole,
        BadgeRole,
        UnreadRole,
        MutedRole,
        IsGroupRole,
    };

    explicit ChannelListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(_rows.size()); }
    [[nodiscard]] const QList<Row> &rows() const { return _rows; }

    void apply(const QList<Row> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> _rows;
};

} // namespace tovana
