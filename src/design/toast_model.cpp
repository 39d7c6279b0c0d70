/*
 * Keeps the list of toasts and reports each change to the views attached to it. Changes to the
 * list are wrapped in the model's begin and end calls, and countChanged follows once the list is
 * consistent again.
 */
#include "toast_model.h"

using namespace Qt::StringLiterals;

namespace tovana {

int ToastModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a toast, which has no children.
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant ToastModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _entries.size())
        return {};
    const auto &e = _entries.at(index.row());
    switch (role) {
    case IdRole:
        return e.id;
    case MessageRole:
    case Qt::DisplayRole:
        return e.message;
    case TypeRole:
        return e.type;
    case PositionRole:
        return e.position;
    default:
        return {};
    }
}

QHash<int, QByteArray> ToastModel::roleNames() const
{
    return {{IdRole, "toastId"}, {MessageRole, "message"}, {TypeRole, "type"}, {PositionRole, "position"}};
}

void ToastModel::append(const Entry &entry)
{
    // Announced before the list grows: the new row's index is the old size, so with two toasts it
    // is row 2.
    beginInsertRows({}, int(_entries.size()), int(_entries.size()));
    _entries.append(entry);
    endInsertRows();
    Q_EMIT countChanged();
}

bool ToastModel::removeId(int id)
{
    for (int i = 0; i < _entries.size(); ++i) {
        if (_entries.at(i).id != id)
            continue;
        // Only the first match goes. Returning straight after matters, as later rows have moved
        // down by one.
        beginRemoveRows({}, i, i);
        _entries.removeAt(i);
        endRemoveRows();
        Q_EMIT countChanged();
        return true;
    }
    return false;
}

void ToastModel::clear()
{
    if (_entries.isEmpty())
        return;
    beginResetModel();
    _entries.clear();
    endResetModel();
    Q_EMIT countChanged();
}

bool ToastModel::contains(int id) const
{
    return std::any_of(_entries.begin(), _entries.end(), [id](const Entry &e) { return e.id == id; });
}

} // namespace tovana
