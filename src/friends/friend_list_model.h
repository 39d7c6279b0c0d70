#pragma once

#include "friend_request.h"

#include <QAbstractListModel>
#include <QList>

namespace tovana {

// The friend list as rows for the views: the one list FriendRequestService
// keeps, moved row by row (never a reset) so a list on screen keeps its place
// when a friend comes or goes elsewhere.
class FriendListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        FirstNameRole,
        LastNameRole,
        AvatarUrlRole,
        InitialRole,
    };

    explicit FriendListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(_rows.size()); }
    [[nodiscard]] const QList<FriendInfo> &rows() const { return _rows; }

    // Takes the new list: rows gone are removed, rows kept are updated in
    // place, new ones are inserted where the list has them.
    void apply(const QList<FriendInfo> &friends);

Q_SIGNALS:
    void countChanged();

private:
    QList<FriendInfo> _rows;
};

} // namespace tovana
