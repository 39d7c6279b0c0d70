#include "routes_direct_messages.h"

#include "record_values.h"

#include "routes_users.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana::standin {

DirectMessagesArea::DirectMessagesArea(StandinBackend &backend)
    : _backend(backend)
{
    auto &http = _backend.http();

    http.route("POST", u"/dm/channel/create"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto ids = body.value(u"participant_ids"_s);
        const auto group = body.value(u"is_group_chat"_s);
        if (!ids.isArray() || ids.toArray().isEmpty() || !group.isBool())
            return Response::error(400, u"participant_ids and is_group_chat are required"_s);
        if (ids.toArray().size() >= kMaxChannelPeople)
            return Response::error(400, u"A channel has at most %1 people"_s.arg(kMaxChannelPeople));
        auto *users = _backend.area<UsersArea>();
        QStringList people{who->userId};
        for (const auto &id : ids.toArray()) {
            if (!id.isString() || id.toString().isEmpty())
                return Response::error(400, u"participant_ids must be user ids"_s);
            if (people.contains(id.toString()))
                continue;
            if (users && !users->find(id.toString()))
                return Response::error(404, u"User not found"_s);
            if (users && users->blockedBetween(who->userId, id.toString()))
                return Response::error(403, u"You cannot message this person"_s);
            people.append(id.toString());
        }
        if (!group.toBool()) {
            if (people.size() != 2)
                return Response::error(400, u"A direct channel is between two people"_s);
            // The two people's existing direct channel, when there is one.
            for (const auto &channel : std::as_const(channels)) {
                if (!channel.isGroupChat && channel.participants.contains(people[0])
                    && channel.participants.contains(people[1]))
                    return Response::json(channelJson(channel));
            }
        }
        Channel channel;
        channel.channelId = newId();
        channel.channelArn = u"arn:standin:messaging:channel/"_s + channel.channelId;
        channel.name = body.value(u"name"_s).toString();
        channel.isGroupChat = group.toBool();
        channel.participants = people;
        channel.createdAtMs = Clock::instance().nowMs();
        channels.insert(channel.channelId, channel);
        return Response::json(channelJson(channel), 201);
    });

    http.route("POST", u"/dm/channel/{channelId}/message"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        auto it = channels.find(r.params.value(u"channelId"_s));
        if (it == channels.end())
            return Response::error(404, u"Channel not found"_s);
        if (!it->participants.contains(who->userId))
            return Response::error(403, u"You are not a member of this channel"_s);
        // A block made after the channel was opened closes its direct line.
        if (auto *users = _backend.area<UsersArea>(); users && !it->isGroupChat) {
            for (const auto &other : std::as_const(it->participants)) {
                if (other != who->userId && users->blockedBetween(who->userId, other))
                    return Response::error(403, u"You cannot message this person"_s);
            }
        }
        const auto content = r.jsonBody().value(u"content"_s);
        if (!content.isString() || content.toString().isEmpty())
            return Response::error(400, u"content is required"_s);
        const QJsonObject message{{u"message_id"_s, newId()},
                                  {u"channel_id"_s, it->channelId},
                                  {u"sender_id"_s, who->userId},
                                  {u"content"_s, content},
                                  {u"created_at"_s, isoUtc(Clock::instance().nowMs())},
                                  {u"status"_s, u"sent"_s},
                                  {u"metadata"_s, QJsonValue()}};
        it->messages.append(message);
        return Response::json(message, 201);
    });

    http.route("GET", u"/dm/channels"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        QList<const Channel *> mine;
        for (const auto &channel : std::as_const(channels)) {
            if (channel.participants.contains(who->userId))
                mine.append(&channel);
        }
        const auto lastTime = [](const Channel *c) {
            return c->messages.isEmpty()
                       ? c->createdAtMs
                       : QDateTime::fromString(c->messages.last().value(u"created_at"_s).toString(), Qt::ISODateWithMs)
                             .toMSecsSinceEpoch();
        };
        std::sort(mine.begin(), mine.end(),
                  [&](const Channel *a, const Channel *b) { return lastTime(a) > lastTime(b); });
        QJsonArray list;
        for (const auto *channel : std::as_const(mine))
            list.append(channelJson(*channel));
        return Response::json(QJsonObject{{u"channels"_s, list}, {u"next_token"_s, QJsonValue()}});
    });
}

QJsonObject DirectMessagesArea::channelJson(const Channel &channel) const
{
    const auto *users = _backend.area<UsersArea>();
    QJsonArray people;
    for (const auto &id : channel.participants) {
        QJsonObject person{{u"user_id"_s, id},
                           {u"display_name"_s, QJsonValue()},
                           {u"avatar_url"_s, QJsonValue()},
                           {u"is_online"_s, false}};
        if (users) {
            if (const auto it = users->people.constFind(id); it != users->people.cend()) {
                person.insert(u"display_name"_s, (it->firstName + u' ' + it->lastName).trimmed());
                if (!it->avatarUrl.isEmpty())
                    person.insert(u"avatar_url"_s, it->avatarUrl);
            }
        }
        people.append(person);
    }
    QJsonObject json{{u"channel_arn"_s, channel.channelArn},
                     {u"channel_id"_s, channel.channelId},
                     {u"name"_s, channel.name.isEmpty() ? QJsonValue() : QJsonValue(channel.name)},
                     {u"is_group_chat"_s, channel.isGroupChat},
                     {u"participants"_s, people},
                     {u"unread_count"_s, 0},
                     {u"created_at"_s, isoUtc(channel.createdAtMs)}};
    if (!channel.messages.isEmpty()) {
        const auto &last = channel.messages.last();
        json.insert(u"last_message"_s, QJsonObject{{u"content"_s, last.value(u"content"_s)},
                                                   {u"sender_id"_s, last.value(u"sender_id"_s)}});
        json.insert(u"last_message_at"_s, last.value(u"created_at"_s));
    }
    return json;
}

} // namespace tovana::standin
