#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The toasts on screen, oldest first, so the newest is drawn on top.
class ToastModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppToast")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, MessageRole, TypeRole, PositionRole };

    struct Entry
    {
        int id = 0;
        QString message;
        int type = 0;
        int position = 0;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void append(const Entry &entry);
    // False when no entry has that id (already gone).
    bool removeId(int id);
    void clear();
    [[nodiscard]] bool contains(int id) const;
    [[nodiscard]] const QList<Entry> &entries() const { return _entries; }

Q_SIGNALS:
    void countChanged();

private:
    QList<Entry> _entries;
};

} // namespace tovana
