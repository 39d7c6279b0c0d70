#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovana::standin {

// Direct-message channels: getting or creating the one-to-one channel of two
// people, posting a message to a channel one belongs to, and the channel list.
class DirectMessagesArea : public RouteArea
{
public:
    struct Channel
    {
        QString channelId;
        QString channelArn;
        QString name;
        bool isGroupChat = false;
        QStringList participants;
        QList<QJsonObject> messages;
        qint64 createdAtMs = 0;
    };

    // The most people one channel holds, its creator included.
    static constexpr int kMaxChannelPeople = 50;

    explicit DirectMessagesArea(StandinBackend &backend);

    QHash<QString, Channel> channels; // by channel id

private:
    [[nodiscard]] QJsonObject channelJson(const Channel &channel) const;

    StandinBackend &_backend;
};

} // namespace tovana::standin
