#pragma once

#include "domain/message.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tovana::chatpackage {

// The conversation list: one row per message plus, while an answer streams,
// a last row for the live bubble. Rows that stay the same are kept, so the
// answer's bubble takes the live bubble's place without the list jumping.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ChatScreenController")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        IsUserRole = Qt::UserRole + 1,
        ContentRole,
        ThinkingContentRole,
        HasThinkingRole,
        IsStreamingBubbleRole,
        MessageIdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void update(const QList<Message> &messages, bool streaming, const QString &streamingText);

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        bool streamingBubble = false;
        Message message;
        QString streamingText;
        bool operator==(const Row &) const = default;
    };
    QList<Row> _rows;
};

} // namespace tovana::chatpackage
