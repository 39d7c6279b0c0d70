#include "channel_list_model.h"

#include <QHash>

#include <algorithm>

namespace tovana {

ChannelListModel::ChannelListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &row = _rows.at(index.row());
    switch (role) {
    case ChannelIdRole:
        return row.channelId;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case PreviewRole:
        return row.preview;
    case AgoRole:
        return row.ago;
    case AvatarRole:
        return row.avatar;
    case BadgeRole:
        return row.badge;
    case UnreadRole:
        return row.unread;
    case MutedRole:
        return row.muted;
    case IsGroupRole:
        return row.isGroup;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{ChannelIdRole, "channelId"}, {TitleRole, "title"}, {PreviewRole, "preview"}, {AgoRole, "ago"},
            {AvatarRole, "avatar"},       {BadgeRole, "badge"}, {UnreadRole, "unread"},   {MutedRole, "muted"},
            {IsGroupRole, "isGroup"}};
}

void ChannelListModel::apply(const QList<Row> &rows)
{
    const int before = int(_rows.size());
    QSet<QString> wanted;
    wanted.reserve(rows.size());
    for (const auto &row : rows)
        wanted.insert(row.channelId);

    // Rows that are gone, from the end so the indexes hold; neighbours that
    // go together go in one removal.
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(_rows.at(i).channelId))
            continue;
        int first = i;
        while (first > 0 && !wanted.contains(_rows.at(first - 1).channelId))
            --first;
        beginRemoveRows({}, first, i);
        _rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }

    // Every place in turn: the row there already, one moved up from below,
    // or a new one. Where the old rows stood, by id, for the moves.
    QHash<QString, int> at;
    at.reserve(_rows.size());
    for (int i = 0; i < _rows.size(); ++i)
        at.insert(_rows.at(i).channelId, i);
    for (int i = 0; i < rows.size(); ++i) {
        const auto &row = rows.at(i);
        if (i < _rows.size() && _rows.at(i).channelId == row.channelId) {
            if (!(_rows.at(i) == row)) {
                _rows[i] = row;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        const auto found = at.constFind(row.channelId);
        int from = -1;
        if (found != at.cend()) {
            // The recorded place is a hint; rows shift as others move up.
            from = *found;
            if (from >= _rows.size() || _rows.at(from).channelId != row.channelId) {
                from = -1;
                for (int j = i + 1; j < _rows.size(); ++j) {
                    if (_rows.at(j).channelId == row.channelId) {
                        from = j;
                        break;
                    }
                }
            }
        }
        if (from > i) {
            beginMoveRows({}, from, from, {}, i);
            _rows.move(from, i);
            endMoveRows();
            if (!(_rows.at(i) == row)) {
                _rows[i] = row;
                Q_EMIT dataChanged(index(i), index(i));
            }
        } else {
            // New rows that follow one another come in one insertion (the
            // first load is a single one).
            int end = i + 1;
            while (end < rows.size() && !at.contains(rows.at(end).channelId))
                ++end;
            beginInsertRows({}, i, end - 1);
            _rows.insert(i, end - i, Row{});
            std::copy(rows.cbegin() + i, rows.cbegin() + end, _rows.begin() + i);
            endInsertRows();
            i = end - 1;
        }
    }
    if (int(_rows.size()) != before)
        Q_EMIT countChanged();
}

} // namespace tovana
