/*
 * Serves the friends as a flat list of rows and turns each new list into the smallest kind of
 * steps a view can follow: remove, insert or change one row. An update first drops the friends who
 * are gone, then walks the new list from the top and settles one position at a time. Each change
 * to the rows sits between its begin and end calls, as attached views require.
 */
#include "friend_list_model.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Compares what the roles show apart from the id, which the caller has already matched. A further
// field shown by a role must be added here, or a change in it alone is never stored.
bool sameShown(const FriendInfo &a, const FriendInfo &b)
{
    return a.firstName == b.firstName && a.lastName == b.lastName && a.avatarUrl == b.avatarUrl;
}
} // namespace

FriendListModel::FriendListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int FriendListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FriendListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const auto &info = _rows.at(index.row());
    switch (role) {
    case UserIdRole:
        return info.userId;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return info.displayName();
    case FirstNameRole:
        return info.firstName;
    case LastNameRole:
        return info.lastName;
    case AvatarUrlRole:
        return info.avatarUrl.value_or(QString());
    case InitialRole: {
        // A friend without names has the display name "Unknown", so the initial is "U".
        const auto name = info.displayName();
        return name.isEmpty() ? u"?"_s : name.left(1).toUpper();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> FriendListModel::roleNames() const
{
    return {{UserIdRole, "userId"},     {DisplayNameRole, "displayName"}, {FirstNameRole, "firstName"},
            {LastNameRole, "lastName"}, {AvatarUrlRole, "avatarUrl"},     {InitialRole, "initial"}};
}

void FriendListModel::apply(const QList<FriendInfo> &friends)
{
    const int before = int(_rows.size());
    QSet<QString> wanted;
    for (const auto &info : friends)
        wanted.insert(info.userId);
    // Going from the bottom up keeps the indexes still to be visited valid after a removal.
    for (int row = int(_rows.size()) - 1; row >= 0; --row) {
        if (wanted.contains(_rows.at(row).userId))
            continue;
        beginRemoveRows({}, row, row);
        _rows.removeAt(row);
        endRemoveRows();
    }
    // The kept rows are in the new list's order already when the backend
    // keeps its order; a row out of place is taken out and put back.
    for (int row = 0; row < friends.size(); ++row) {
        const auto &info = friends.at(row);
        // Rows above this one are settled, so the search starts here, and a repeated id cannot
        // match its earlier copy.
        const auto at = std::find_if(_rows.cbegin() + std::min<qsizetype>(row, _rows.size()), _rows.cend(),
                                     [&](const FriendInfo &f) { return f.userId == info.userId; });
        const int found = at == _rows.cend() ? -1 : int(at - _rows.cbegin());
        if (found == row) {
            if (!sameShown(_rows.at(row), info)) {
                _rows[row] = info;
                Q_EMIT dataChanged(index(row), index(row));
            }
            continue;
        }
        // From A, B, C to C, A, B: C is found at 2, taken out and inserted at 0, after which A and
        // B match in place.
        if (found > row) {
            beginRemoveRows({}, found, found);
            _rows.removeAt(found);
            endRemoveRows();
        }
        beginInsertRows({}, row, row);
        _rows.insert(row, info);
        endInsertRows();
    }
    // A list with one id twice leaves nothing behind the last row.
    if (_rows.size() > friends.size()) {
        beginRemoveRows({}, int(friends.size()), int(_rows.size()) - 1);
        _rows.resize(friends.size());
        endRemoveRows();
    }
    // One friend replaced by another leaves the count equal, so only the row signals go out.
    if (before != _rows.size())
        Q_EMIT countChanged();
}

} // namespace tovana
