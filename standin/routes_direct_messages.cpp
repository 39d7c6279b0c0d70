/*
 * Runs direct messaging in memory: channels with messages and unread counts, reactions, stored
 * media, and the frames pushed to members over a socket. The constructor starts the socket server
 * and registers the routes, while test data comes from separate seeding methods. A sent message
 * passes through post, which stores it, raises unread counts, pushes it and may schedule a
 * scripted reply that returns through post. Edits and reactions change the stored message in place
 * and push frames of their own. Uploads take two steps: a signed address is handed out first, and
 * the storage route then checks it.
 */
#include "routes_direct_messages.h"

#include "record_values.h"

#include "routes_calls.h"
#include "routes_clips.h"
#include "routes_parties.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"

#include "foundation/field_limits.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>
#include <QUuid>

Q_LOGGING_CATEGORY(lcStandinDirectMessages, "tovana.standin.dm")

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// The callers measure QString::size(), which counts UTF-16 units, so an emoji such as 👍 uses up
// two of the limit.
Response tooLong(const QString &field, qsizetype limit)
{
    return Response::error(400, u"%1 is longer than %2 characters"_s.arg(field).arg(limit));
}

// Why one more reaction of this person's is refused, if it is: a message
// takes a bounded number of different emoji, and so does each person on it.
std::optional<Response> reactionRefusal(const QJsonArray &reactions, const QString &emoji, const QString &who)
{
    // Counts the different emoji this person already has on the message, while known notes whether
    // somebody else has used the requested one.
    qsizetype mine = 0;
    bool known = false;
    for (const auto &value : reactions) {
        const auto reaction = value.toObject();
        const bool byMe = reaction.value(u"user_ids"_s).toArray().contains(who);
        if (reaction.value(u"emoji"_s).toString() == emoji) {
            // Returning here, before either limit is tested, lets a repeated reaction succeed even
            // when the person or the message is full.
            if (byMe)
                return std::nullopt; // already there: nothing changes
            known = true;
        }
        mine += byMe ? 1 : 0;
    }
    if (mine >= FieldLimits::kReactionsPerPerson)
        return Response::error(
            400, u"You can put at most %1 reactions on one message"_s.arg(FieldLimits::kReactionsPerPerson));
    // A full message still takes another person on an emoji it already shows, since that adds no
    // new entry. Only a new emoji is refused.
    if (!known && reactions.size() >= FieldLimits::kReactionsPerMessage)
        return Response::error(
            400, u"A message has at most %1 different reactions"_s.arg(FieldLimits::kReactionsPerMessage));
    return std::nullopt;
}

// "__AUDIO__ " for a structured message, nothing for plain text.
QString structuredMarker(const QString &content)
{
    // Matches capitals and underscores between double underscores and stops at the first closing
    // pair, so "__CLIP_REQUEST__{...}" gives "__CLIP_REQUEST__ ". Text such as "__hello__" has
    // small letters and counts as plain.
    static const QRegularExpression marker(u"^__[A-Z_]+?__"_s);
    const auto match = marker.match(content);
    return match.hasMatch() ? match.captured() + u' ' : QString();
}
} // namespace

DirectMessagesArea::DirectMessagesArea(StandinBackend &backend)
    : _backend(backend)
    , _socket(std::make_unique<MessagingSocketServer>())
{
    // Started before the routes are registered, because the credentials route hands out the
    // socket's endpoint.
    _socket->listen();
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
        const auto name = body.value(u"name"_s);
        // The name may be left out or null, and both count as no name. Any other value that is not
        // text is refused.
        if (!name.isUndefined() && !name.isNull() && !name.isString())
            return Response::error(400, u"name must be text"_s);
        if (name.toString().size() > FieldLimits::kGroupNameChars)
            return tooLong(u"name"_s, FieldLimits::kGroupNameChars);
        // The list does not count the caller, who is added below, so it must stay one under the
        // maximum. Its raw length is tested, before duplicates are dropped.
        if (ids.toArray().size() >= kMaxChannelPeople)
            return Response::error(400, u"A channel has at most %1 people"_s.arg(kMaxChannelPeople));
        auto *users = _backend.area<UsersArea>();
        // The caller comes first. Their own id or a repeated id in the list is passed over below,
        // so nobody is entered twice.
        QStringList people{who->userId};
        for (const auto &id : ids.toArray()) {
            if (!id.isString() || id.toString().isEmpty())
                return Response::error(400, u"participant_ids must be user ids"_s);
            if (people.contains(id.toString()))
                continue;
            // Without a users area there is nothing to check against, and any non-empty id is
            // accepted.
            if (users && !users->find(id.toString()))
                return Response::error(404, u"User not found"_s);
            // Applies to groups as well, but compares only the caller with each invited person,
            // not the invited people with one another.
            if (users && users->blockedBetween(who->userId, id.toString()))
                return Response::error(403, u"You cannot message this person"_s);
            people.append(id.toString());
        }
        if (!group.toBool()) {
            // Counted after duplicates are dropped: a list naming only the caller leaves one
            // person and is refused here.
            if (people.size() != 2)
                return Response::error(400, u"A direct channel is between two people"_s);
            // The two people's existing direct channel, when there is one.
            for (const auto &channel : std::as_const(channels)) {
                // Opening the same pair again returns the existing channel with the default status
                // instead of 201, whichever of the two asks.
                if (!channel.isGroupChat && channel.participants.contains(people[0])
                    && channel.participants.contains(people[1]))
                    return Response::json(channelJson(channel));
            }
        }
        // The user id in front keeps equal header values of two people apart. The message route
        // uses the same table, so a client needs a fresh key for each new channel or message.
        const auto key = who->userId + u'|' + QString::fromUtf8(r.header("idempotency-key"));
        // A repeated request gets the remembered answer with the same 201 and creates nothing.
        if (!r.header("idempotency-key").isEmpty() && _answered.contains(key))
            return Response::json(_answered.value(key), 201);
        Channel channel;
        channel.channelId = newId();
        channel.channelArn = u"arn:standin:messaging:channel/"_s + channel.channelId;
        // A one-to-one conversation is named after the other person, never
        // by whoever opened it.
        channel.isGroupChat = group.toBool();
        if (channel.isGroupChat)
            channel.name = name.toString();
        channel.participants = people;
        channel.createdAtMs = Clock::instance().nowMs();
        channels.insert(channel.channelId, channel);
        // Remembers the JSON as it is now, so a replay shows the channel as it was created,
        // without later messages.
        if (!r.header("idempotency-key").isEmpty())
            _answered.insert(key, channelJson(channel));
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
            // Groups skip this check: a block between two members does not stop either of them
            // from writing to a group they share.
            for (const auto &other : std::as_const(it->participants)) {
                if (other != who->userId && users->blockedBetween(who->userId, other))
                    return Response::error(403, u"You cannot message this person"_s);
            }
        }
        const auto content = r.jsonBody().value(u"content"_s);
        if (!content.isString() || content.toString().isEmpty())
            return Response::error(400, u"content is required"_s);
        if (content.toString().size() > FieldLimits::kMessageChars)
            return tooLong(u"content"_s, FieldLimits::kMessageChars);
        // Looked up after the checks on membership and content but before the allowance is
        // charged, so a retry neither posts twice nor counts as another message.
        const auto key = who->userId + u'|' + QString::fromUtf8(r.header("idempotency-key"));
        if (!r.header("idempotency-key").isEmpty() && _answered.contains(key))
            return Response::json(_answered.value(key), 201);
        // Messages refused by the checks above never get here and so use up none of the sender's
        // allowance.
        if (!_posts.take(who->userId, Clock::instance().nowMs()))
            return Response::error(429, u"Too many messages. Please try again later."_s);
        const auto message = post(*it, who->userId, content.toString());
        // Has to happen before the answer can be lost below, or the client's retry would post the
        // message a second time.
        if (!r.header("idempotency-key").isEmpty())
            _answered.insert(key, message);
        // The flag clears itself, so one answer hangs. The message is already stored and pushed by
        // then, and a retry with the same idempotency key gets the remembered answer.
        if (std::exchange(hangNextMessageAnswer, false)) {
            Response lost;
            lost.hang = true;
            return lost;
        }
        return Response::json(message, 201);
    });

    http.route("GET", u"/dm/channels"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        // Holds pointers into the channel table instead of copies, which works because nothing in
        // this handler adds or removes a channel.
        QList<const Channel *> mine;
        for (const auto &channel : std::as_const(channels)) {
            if (channel.participants.contains(who->userId))
                mine.append(&channel);
        }
        // Takes the creation time of the last message, or of the channel while it has no messages,
        // so a new empty channel sorts among the recent ones.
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
            list.append(channelJson(*channel, who->userId));
        auto answer = Response::json(QJsonObject{{u"channels"_s, list}, {u"next_token"_s, QJsonValue()}});
        // Queued delays go first, one per request, and the failure count is left alone until they
        // run out. After that, failChannelLists = 2 makes two requests fail and the third succeed.
        if (!channelListDelaysMs.isEmpty())
            answer.delayMs = channelListDelaysMs.takeFirst();
        else if (failChannelLists > 0 && failChannelLists--)
            return Response::error(500, u"Channel list unavailable"_s);
        return answer;
    });

    http.route("POST", u"/dm/register-user"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto name = r.jsonBody().value(u"display_name"_s);
        // Unlike a channel's name, an explicit null is refused here. The value is only checked and
        // not stored.
        if (!name.isUndefined() && !name.isString())
            return Response::error(400, u"display_name must be text"_s);
        // Read before the insert below, which would otherwise make the answer false even the first
        // time.
        const bool isNew = !_registered.contains(who->userId);
        _registered.insert(who->userId);
        return Response::json(QJsonObject{{u"user_id"_s, who->userId},
                                          {u"app_instance_user_arn"_s, userArn(who->userId)},
                                          {u"is_new_user"_s, isNew}});
    });

    http.route("GET", u"/dm/websocket-credentials"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        // Fresh credentials for every connection attempt.
        MessagingSocketServer::IssuedCredentials issued{u"ASIA"_s + newId().remove(u'-').left(16).toUpper(),
                                                        newId() + u"/+="_s, newId() + u"+/Tok=="_s, who->userId,
                                                        userArn(who->userId)};
        // The socket server has to know the credentials before the client reads them, since it may
        // connect right away. The secret and the token contain "/", "+" and "=", which a client
        // must escape when it puts them into a URL.
        _socket->issue(issued);
        return Response::json(
            QJsonObject{{u"endpoint"_s, _socket->endpoint()},
                        {u"user_arn"_s, issued.userArn},
                        {u"access_key_id"_s, issued.accessKeyId},
                        {u"secret_access_key"_s, issued.secretAccessKey},
                        {u"session_token"_s, issued.sessionToken},
                        {u"expiration"_s, isoUtc(Clock::instance().nowMs() + kCredentialLifetimeMs)}});
    });

    _registerMessageRoutes();
    _registerMediaRoutes();
}

// The cards and the media go in before the greeting, so that plain text is the last message the
// channel list shows. The cards look for the party and clip areas, so those should exist by now
// for their ids to lead to real entries. A second call would add a second pair of channels,
// because _seedChannel does not look for an existing one.
void DirectMessagesArea::seedConversations()
{
    const auto demo = _backend.demo().userId;
    auto &withFriend = _seedChannel(demo, _backend.second().userId);
    _seedCards(withFriend);
    _seedMedia(withFriend);
    post(withFriend, _backend.second().userId, u"Hey! Great talking earlier."_s);
    auto &withSam = _seedChannel(demo, VideoMatchmakingArea::kScriptedPartnerId);
    post(withSam, VideoMatchmakingArea::kScriptedPartnerId, u"Hi, it's Sam. Send me a message any time!"_s);
}

void DirectMessagesArea::seedInbox()
{
    const auto demo = _backend.demo().userId;
    const auto second = _backend.second().userId;
    const auto sam = VideoMatchmakingArea::kScriptedPartnerId;
    // Sam is a member of the group below, so the second account's message would otherwise schedule
    // a reply from him in the middle of the seeding.
    const bool answers = std::exchange(samAnswers, false);
    Channel group;
    group.channelId = newId();
    group.channelArn = u"arn:aws:chime:us-east-1:000000000000:app-instance/tovana-standin/channel/"_s + group.channelId;
    group.name = u"Weekend hikers"_s;
    group.isGroupChat = true;
    group.participants = {demo, second, sam};
    group.createdAtMs = Clock::instance().nowMs();
    // The posts must go to the stored entry. Messages added to the local group after the insert
    // would not reach the table.
    auto &stored = *channels.insert(group.channelId, group);
    post(stored, second, u"Who's up for Saturday?"_s);
    post(stored, sam, u"Count me in!"_s);
    // Sam's party invite, unread: the "Party Invites" filter and its count.
    auto &withSam = directChannel(demo, sam);
    // Used when there is no parties area. Otherwise the invite names a party that Sam really
    // opened.
    QString partyId = u"party-from-sam"_s;
    if (auto *parties = _backend.area<PartiesArea>())
        partyId = parties->createParty(sam, u"make_friends"_s);
    post(withSam, sam,
         u"__PARTY_INVITE__{\"party_id\":\"%1\",\"intent\":\"make_friends\",\"inviter_name\":\"Sam\","
         "\"member_count\":1,\"max_size\":4}"_s.arg(partyId));
    // Puts back the earlier setting instead of true, so a test that had switched the replies off
    // keeps them off.
    samAnswers = answers;
}

// Writes the messages straight into the channels, without post, so nothing is pushed or logged and
// no reply is scheduled. The channel ids come from the index, so a second call replaces those
// channels instead of adding more.
void DirectMessagesArea::seedManyChannels(const QString &userId, int count)
{
    const qint64 now = Clock::instance().nowMs();
    for (int i = 0; i < count; ++i) {
        const auto other = u"bench-person-%1"_s.arg(i);
        Channel channel;
        channel.channelId = u"bench-channel-%1"_s.arg(i);
        channel.channelArn = u"arn:aws:chime:us-east-1:000000000000:app-instance/tovana-standin/channel/"_s
                             + channel.channelId;
        channel.participants = {userId, other};
        // Spaces the channels a minute apart with the highest index newest: for a count of 100,
        // channel 0 is 100 minutes old and channel 99 one minute.
        channel.createdAtMs = now - qint64(count - i) * 60'000;
        channel.messages.append(QJsonObject{{u"message_id"_s, newId()},
                                            {u"channel_id"_s, channel.channelId},
                                            {u"sender_id"_s, other},
                                            {u"content"_s, u"Message number %1 in this conversation"_s.arg(i)},
                                            {u"created_at"_s, isoUtc(channel.createdAtMs)},
                                            {u"status"_s, u"sent"_s}});
        // Every third channel gets between 1 and 5 unread messages: index 0 has 1, index 3 has 4
        // and index 6 has 2.
        if (i % 3 == 0)
            channel.unread.insert(userId, 1 + i % 5);
        channels.insert(channel.channelId, channel);
    }
}

// Puts seeded bytes straight into storage, without a signature and without charging anyone's
// quota. The address goes into the message text for good, so the origin must already be the final
// one when this runs.
QString DirectMessagesArea::_stored(const QString &kind, const QByteArray &bytes)
{
    const auto key = kind + u'-' + newId();
    storage.insert(key, bytes);
    return _backend.origin() + u"/dm/storage/"_s + key;
}

namespace {

// A landscape picture: an evening sky over hills, as PNG.
QByteArray seededPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const double t = double(y) / height;
        // The sky runs from (40, 60, 140) at the top towards (240, 150, 100) at the bottom, as t
        // goes from 0 to just under 1.
        const QRgb sky = qRgb(int(40 + 200 * t), int(60 + 90 * t), int(140 - 40 * t));
        for (int x = 0; x < width; ++x) {
            // Two waves of different length form the ridge, which stays between 0.50 and 0.74 of
            // the height: rows 200 to 296 in a picture 400 high. Rows count downwards, so a larger
            // y lies inside the hill.
            const double hill = height * (0.62 + 0.08 * std::sin(x * 0.012) + 0.04 * std::sin(x * 0.031));
            image.setPixel(x, y, y > hill ? qRgb(30, int(70 + 40 * t), 60) : sky);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before save, which puts the encoded PNG into bytes
    // through it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A spoken-sounding tone as 16-bit mono WAV: a few syllables of a hum.
QByteArray seededNote(int seconds)
{
    constexpr int rate = 16000;
    const int samples = seconds * rate;
    // Two bytes per sample, left uninitialized because the loop writes each of them. A note of 8
    // seconds has 128000 samples and 256000 bytes.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // Cutting off the negative half of the sine leaves a hum of about one second followed by
        // an equal pause, which is what makes the syllables.
        const double envelope = std::max(0.0, std::sin(t * 3.1)) * 0.35;
        const double value = envelope * (std::sin(2 * M_PI * 180 * t) + 0.4 * std::sin(2 * M_PI * 360 * t));
        // The tone peaks at no more than 0.35 * 1.4 = 0.49, so the clamp only guards against later
        // changes. At full scale, 32000 still fits into 16 bits.
        const auto sample = qint16(std::clamp(value, -1.0, 1.0) * 32000);
        // Low byte first, as WAV requires, whatever the byte order of the machine.
        pcm[2 * i] = char(sample & 0xff);
        pcm[2 * i + 1] = char((sample >> 8) & 0xff);
    }
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        for (int k = 0; k < 4; ++k)
            wav.append(char((v >> (8 * k)) & 0xff));
    };
    const auto u16 = [&wav](quint16 v) {
        wav.append(char(v & 0xff));
        wav.append(char((v >> 8) & 0xff));
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes long, so 36 plus the
    // samples remain. A note of 4 seconds gives 128036.
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    // The format block is 16 bytes long: PCM, one channel, the sample rate, the bytes per second
    // (32000), the bytes per sample frame (2) and the bits per sample (16). These must agree with
    // the samples written above, or a player gets speed or length wrong.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(pcm.size());
    wav.append(pcm);
    return wav;
}

// Gives 30 levels between 0.2 and 0.9, joined by commas to fit inside a JSON array. The seed
// shifts the curve so that two notes look different: seed 0 starts at 0.200 and seed 5 at 0.446.
QString seededWaveform(int seed)
{
    QStringList values;
    for (int i = 0; i < 30; ++i)
        values.append(QString::number(0.2 + 0.7 * std::abs(std::sin((i + seed) * 0.7)), 'f', 3));
    return values.join(u',');
}

} // namespace

void DirectMessagesArea::_seedMedia(Channel &channel)
{
    const auto demo = _backend.demo().userId;
    const auto other = _backend.second().userId;
    const auto picture = _stored(u"image"_s, seededPicture(600, 400));
    post(channel, other,
         u"__IMAGE__{\"image_url\":\"%1\",\"width\":600,\"height\":400,\"size_bytes\":1000}"_s.arg(picture));
    // The transcript goes into the JSON as it stands, so it must not contain quotes or
    // backslashes. Passing the four texts to one arg call fills them in a single pass, so a
    // percent sign in a transcript is not taken for a placeholder.
    const auto note = [this](int seconds, const QString &transcript, int seed) {
        return u"__AUDIO__{\"audio_url\":\"%1\",\"duration_seconds\":%2,\"transcript\":\"%3\",\"waveform\":[%4]}"_s.arg(
            _stored(u"audio"_s, seededNote(seconds)), QString::number(seconds), transcript, seededWaveform(seed));
    };
    post(channel, other,
         note(8,
              u"Hey! That was such a fun conversation earlier. I was thinking we could try the new coffee place "
              "on Main Street this weekend, if you are free."_s,
              0));
    post(channel, demo, note(4, u"Sounds great, Saturday works for me."_s, 5));
}

void DirectMessagesArea::_seedCards(Channel &channel)
{
    // One of each structured card, both ways, between the demo account and
    // the second one. The JSON names are wrong on purpose: the thread shows
    // the channel's names.
    const auto demo = _backend.demo().userId;
    const auto other = _backend.second().userId;
    post(channel, other, u"__CALL__{\"call_type\":\"video\",\"status\":\"missed\",\"duration_seconds\":0}"_s);
    post(channel, demo, u"__CALL__{\"call_type\":\"audio\",\"status\":\"cancelled\",\"duration_seconds\":0}"_s);
    post(channel, other, u"__CALL__{\"call_type\":\"video\",\"status\":\"completed\",\"duration_seconds\":75}"_s);
    // Builds the JSON by plain substitution, so the party id and the intent must not need
    // escaping.
    const auto invite = [](const QString &partyId, const QString &intent) {
        return u"__PARTY_INVITE__{\"party_id\":\"%1\",\"intent\":\"%2\",\"inviter_name\":\"Tovana Team\","
               "\"member_count\":1,\"max_size\":4}"_s.arg(partyId, intent);
    };
    // With a parties area, this invite leads to a party that was really created. The two invites
    // after it carry fixed ids that no party is created for here.
    if (auto *parties = _backend.area<PartiesArea>())
        post(channel, other, invite(parties->createParty(other, u"make_friends"_s), u"make_friends"_s));
    post(channel, other, invite(u"party-long-gone"_s, u"bible_study"_s));
    post(channel, demo, invite(u"party-of-mine"_s, u"make_friends"_s));
    post(channel, other, u"__PARTY_DISBANDED__{}"_s);
    // Keys in the order the app writes them; the values here need no escaping.
    const auto clipRequest = [](const QString &id, const QString &caption, const QString &thumbnail, int seconds,
                                const QString &requester) {
        // The seconds are whole numbers and ".0" is part of the text, so 12 is written as 12.0.
        return u"__CLIP_REQUEST__{\"clip_id\":\"%1\",\"caption\":\"%2\",\"thumbnail_url\":\"%3\","
               "\"duration_s\":%4.0,\"category\":\"funny\",\"requester_name\":\"%5\"}"_s.arg(
                   id, caption, thumbnail, QString::number(seconds), requester);
    };
    // Stays as it is without a clips area. Otherwise the clip is added with the demo account as
    // partner, the side that may answer the request.
    QString clipId = u"clip-missing"_s;
    if (auto *clips = _backend.area<ClipsArea>())
        clipId = clips->addClip(u"room-seeded-cards"_s, other, demo, u"The moment we both laughed"_s);
    post(channel, other,
         clipRequest(clipId, u"The moment we both laughed"_s, _backend.origin() + u"/maps/tiles/2/2/1"_s, 12,
                     u"Tovana Team"_s));
    // This request and the approval after it carry the same clip id, so the thread shows an
    // answered request. The declined id has no request in this thread.
    post(channel, demo, clipRequest(u"clip-i-asked-for"_s, u"Our chat about hiking"_s, QString(), 8, u"Demo"_s));
    post(channel, other, u"__CLIP_APPROVED__clip-i-asked-for"_s);
    post(channel, demo, u"__CLIP_DECLINED__clip-from-earlier"_s);
}

DirectMessagesArea::~DirectMessagesArea() = default;

// Finds the one-to-one channel of two people, in either order of the ids, or creates it. A group
// is never returned, even if it holds just these two.
DirectMessagesArea::Channel &DirectMessagesArea::directChannel(const QString &a, const QString &b)
{
    for (auto &channel : channels) {
        if (!channel.isGroupChat && channel.participants.size() == 2 && channel.participants.contains(a)
            && channel.participants.contains(b))
            return channel;
    }
    return _seedChannel(a, b);
}

// Covers both the key and the expiry, so changing either one in an upload address makes the check
// in the storage route fail. The newline marks where the key ends and the expiry begins.
QByteArray DirectMessagesArea::uploadSignature(const QString &key, const QString &expires) const
{
    return _backend.tokens().sign("dm-storage-upload", key.toUtf8() + '\n' + expires.toUtf8());
}

// The user id is the last part of the ARN. Pushed message frames name the sender only in this
// form, so a client takes the id from there.
QString DirectMessagesArea::userArn(const QString &userId)
{
    return u"arn:aws:chime:us-east-1:000000000000:app-instance/tovana-standin/user/"_s + userId;
}

// Creates a channel without looking for an existing one; directChannel does that search first.
// Returns the stored entry, so messages posted through the reference are kept.
DirectMessagesArea::Channel &DirectMessagesArea::_seedChannel(const QString &a, const QString &b)
{
    Channel channel;
    channel.channelId = newId();
    channel.channelArn = u"arn:aws:chime:us-east-1:000000000000:app-instance/tovana-standin/channel/"_s
                         + channel.channelId;
    channel.participants = {a, b};
    channel.createdAtMs = Clock::instance().nowMs();
    return *channels.insert(channel.channelId, channel);
}

// Stores and announces one message and returns the JSON that the send route answers with. It
// checks neither membership, blocks, length nor allowance, which is the route's job, so seeding
// code can write for anyone. The channel must be the entry in the table and not a copy, or the
// message is lost.
QJsonObject DirectMessagesArea::post(Channel &channel, const QString &senderId, const QString &content)
{
    const QJsonObject message{{u"message_id"_s, newId()},
                              {u"channel_id"_s, channel.channelId},
                              {u"sender_id"_s, senderId},
                              {u"content"_s, content},
                              {u"created_at"_s, isoUtc(Clock::instance().nowMs())},
                              {u"status"_s, u"sent"_s},
                              {u"metadata"_s, QJsonValue()}};
    channel.messages.append(message);
    // Raises the count of each member but the sender. It falls back to nothing when that member
    // reads the channel's messages.
    for (const auto &member : std::as_const(channel.participants)) {
        if (member != senderId)
            ++channel.unread[member];
    }
    // A structured message by its marker, any message by its length: their
    // bodies hold what people said (a voice note's transcript) and codes.
    qCInfo(lcStandinDirectMessages).noquote() << u"dm: message in channel %1 from %2: %3(%4 characters)"_s.arg(
        channel.channelId, senderId, structuredMarker(content), QString::number(content.size()));
    _push(channel, message, u"CREATE_CHANNEL_MESSAGE"_s);
    // Leaving out Sam's own messages is what ends the exchange: his reply also goes through post
    // and would otherwise set off another one.
    if (samAnswers && senderId != VideoMatchmakingArea::kScriptedPartnerId
        && channel.participants.contains(VideoMatchmakingArea::kScriptedPartnerId)) {
        // "call me" (or "call me audio"): Sam rings back instead of writing.
        auto *calls = _backend.area<CallsArea>();
        // Only the start of the text counts, in any case: "Call me audio" brings an audio call and
        // "call me later" a video call. In a group, or without a calls area, the same words get a
        // written reply.
        if (calls && !channel.isGroupChat && content.trimmed().startsWith(u"call me"_s, Qt::CaseInsensitive))
            calls->samCalls(senderId, content.contains(u"audio"_s, Qt::CaseInsensitive) ? u"audio"_s : u"video"_s);
        else if (!content.startsWith(u"__CALL__"_s)) // a call's outcome is no message to him
            _samAnswer(channel.channelId, content);
    }
    return message;
}

// The text is chosen now and posted after the delay. An approval from Sam is just a message in the
// thread: the clip's own consent is not changed here.
void DirectMessagesArea::_samAnswer(const QString &channelId, const QString &content)
{
    QString answer = u"Thanks for your message! Talk soon."_s;
    if (content.startsWith(u"__CLIP_REQUEST__"_s)) {
        // The marker "__CLIP_REQUEST__" is 16 characters long and the JSON starts right after it.
        // If that cannot be parsed, the clip id is empty and the bare approval marker is sent.
        const auto request = QJsonDocument::fromJson(content.mid(16).toUtf8()).object();
        answer = u"__CLIP_APPROVED__"_s + request.value(u"clip_id"_s).toString();
    }
    // Captures the channel's id and looks it up again when the time comes, since a reference could
    // be stale by then. If the channel is gone, nothing is posted.
    Clock::instance().singleShot(kSamReplyDelayMs, _socket.get(), [this, channelId, answer] {
        if (auto it = channels.find(channelId); it != channels.end())
            post(*it, VideoMatchmakingArea::kScriptedPartnerId, answer);
    });
}

void DirectMessagesArea::_push(const Channel &channel, const QJsonObject &message, const QString &eventType)
{
    QJsonObject payload{{u"ChannelArn"_s, channel.channelArn},
                        {u"MessageId"_s, message.value(u"message_id"_s)},
                        {u"Content"_s, message.value(u"content"_s)},
                        {u"CreatedTimestamp"_s, message.value(u"created_at"_s)},
                        {u"Sender"_s, QJsonObject{{u"Arn"_s, userArn(message.value(u"sender_id"_s).toString())}}}};
    // Present only after an edit. A message that was never edited has no such string, and the
    // payload leaves the key out.
    if (message.value(u"edited_at"_s).isString())
        payload.insert(u"LastEditedTimestamp"_s, message.value(u"edited_at"_s));
    // The payload is JSON packed as text inside the outer JSON, so a client has to parse twice:
    // the frame first, then its Payload.
    const QJsonObject frame{{u"Headers"_s, QJsonObject{{u"x-amz-chime-event-type"_s, eventType},
                                                       {u"x-amz-chime-channel-arn"_s, channel.channelArn}}},
                            {u"Payload"_s, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}};
    const auto bytes = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    // The sender gets the frame too. Its MessageId equals the message_id of the HTTP answer, which
    // lets a client see that both are the same message.
    for (const auto &member : channel.participants)
        _socket->pushTo(member, bytes);
}

void DirectMessagesArea::_pushReactions(const Channel &channel, const QString &messageId, const QString &byUserId)
{
    // Only that they changed, and who changed them: the members read the
    // message's reactions back.
    const QJsonObject frame{{u"type"_s, u"REACTIONS_CHANGED"_s},
                            {u"channel_id"_s, channel.channelId},
                            {u"message_id"_s, messageId},
                            {u"user_id"_s, byUserId}};
    const auto bytes = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    for (const auto &member : channel.participants)
        _socket->pushTo(member, bytes);
}

// The viewer affects the unread count and nothing else. Someone without an entry in the unread
// table gets 0.
QJsonObject DirectMessagesArea::channelJson(const Channel &channel, const QString &viewer) const
{
    const auto *users = _backend.area<UsersArea>();
    QJsonArray people;
    for (const auto &id : channel.participants) {
        // Starts with nulls and fills in what the users area knows, so a member it has no record
        // of still appears, without a name. The online flag is fixed at false.
        QJsonObject person{{u"user_id"_s, id},
                           {u"display_name"_s, QJsonValue()},
                           {u"avatar_url"_s, QJsonValue()},
                           {u"is_online"_s, false}};
        if (users) {
            if (const auto it = users->people.constFind(id); it != users->people.cend()) {
                // The trim removes the joining space when either the first or the last name is
                // empty.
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
                     {u"unread_count"_s, channel.unread.value(viewer)},
                     {u"created_at"_s, isoUtc(channel.createdAtMs)}};
    // An empty channel leaves out last_message and last_message_at altogether instead of sending
    // nulls.
    if (!channel.messages.isEmpty()) {
        const auto &last = channel.messages.last();
        json.insert(u"last_message"_s, QJsonObject{{u"content"_s, last.value(u"content"_s)},
                                                   {u"sender_id"_s, last.value(u"sender_id"_s)}});
        json.insert(u"last_message_at"_s, last.value(u"created_at"_s));
    }
    return json;
}

void DirectMessagesArea::_registerMessageRoutes()
{
    auto &http = _backend.http();
    // The caller's channel, or the answer that refuses it.
    const auto memberChannel = [this](const Request &r, Response *refusal) -> Channel * {
        // Returns a pointer to the stored channel, so changes made through it last. An unknown
        // channel is answered with 404 before membership is tested, and a non-member gets 403.
        const auto who = _backend.authorize(r, refusal);
        if (!who)
            return nullptr;
        auto it = channels.find(r.params.value(u"channelId"_s));
        if (it == channels.end()) {
            *refusal = Response::error(404, u"Channel not found"_s);
            return nullptr;
        }
        if (!it->participants.contains(who->userId)) {
            *refusal = Response::error(403, u"You are not a member of this channel"_s);
            return nullptr;
        }
        return &*it;
    };
    // The channel's message named in the path, for a member of the channel.
    const auto memberMessage = [memberChannel](const Request &r, Channel **channel,
                                               Response *refusal) -> QJsonObject * {
        *channel = memberChannel(r, refusal);
        if (!*channel)
            return nullptr;
        const auto id = r.params.value(u"messageId"_s);
        // Points at the stored message itself, which is how the edit and reaction routes change it
        // in place. The pointer must not be kept while messages are added to the channel, as the
        // list may move them.
        for (auto &m : (*channel)->messages) {
            if (m.value(u"message_id"_s).toString() == id)
                return &m;
        }
        *refusal = Response::error(404, u"Message not found"_s);
        return nullptr;
    };

    http.route("GET", u"/dm/channel/{channelId}/messages"_s, [this, memberChannel](const Request &r) {
        Response refusal;
        auto *channel = memberChannel(r, &refusal);
        if (!channel)
            return refusal;
        // Reading the messages is what marks the channel as read for this caller. The caller is
        // looked up again because memberChannel returns only the channel.
        if (const auto who = _backend.authorize(r, &refusal))
            channel->unread.remove(who->userId);
        QJsonArray list;
        // Messages are stored oldest first and sent newest first, in a single page, so next_token
        // is null.
        for (auto it = channel->messages.crbegin(); it != channel->messages.crend(); ++it)
            list.append(*it);
        return Response::json(QJsonObject{{u"messages"_s, list}, {u"next_token"_s, QJsonValue()}});
    });

    http.route("PUT", u"/dm/channel/{channelId}/message/{messageId}"_s, [this, memberMessage](const Request &r) {
        Response refusal;
        Channel *channel = nullptr;
        auto *message = memberMessage(r, &channel, &refusal);
        if (!message)
            return refusal;
        // The same request has already passed authorize inside memberMessage. This call only
        // fetches the caller's id.
        const auto who = _backend.authorize(r, nullptr);
        if (message->value(u"sender_id"_s).toString() != who->userId)
            return Response::error(403, u"You can only edit your own messages"_s);
        const auto body = r.jsonBody();
        const auto content = body.value(u"content"_s);
        if (!content.isString() || content.toString().isEmpty())
            return Response::error(400, u"content is required"_s);
        if (content.toString().size() > FieldLimits::kMessageChars)
            return tooLong(u"content"_s, FieldLimits::kMessageChars);
        // The edit names the edited time it saw, exactly as it was sent.
        const auto expected = body.value(u"expected_last_edited_at"_s);
        const auto current = message->value(u"edited_at"_s);
        // Before the first edit neither side is a string, so a missing or null expected time
        // matches. Comparing isString as well keeps an empty text from passing as "never edited".
        // If two people's edits start from the same time, the first changes it and the second gets
        // 409.
        if (expected.toString() != current.toString() || expected.isString() != current.isString())
            return Response::error(409, u"This message was edited in the meantime"_s);
        // Only the content and the edited time change. With created_at untouched, an edit does not
        // move the channel up in the list.
        message->insert(u"content"_s, content);
        // Microseconds, as the real backend writes them.
        message->insert(u"edited_at"_s, isoUtc(Clock::instance().nowMs()).chopped(1) + u"123Z"_s);
        const auto edited = *message;
        // Pushed after both values are set, so the frame carries the new text together with its
        // LastEditedTimestamp.
        _push(*channel, edited, u"UPDATE_CHANNEL_MESSAGE"_s);
        return Response::json(edited);
    });

    http.route("POST", u"/dm/channel/{channelId}/message/{messageId}/reaction"_s,
               [this, memberMessage](const Request &r) {
                   Response refusal;
                   Channel *channel = nullptr;
                   auto *message = memberMessage(r, &channel, &refusal);
                   if (!message)
                       return refusal;
                   const auto emoji = r.jsonBody().value(u"emoji"_s).toString();
                   if (emoji.isEmpty())
                       return Response::error(400, u"emoji is required"_s);
                   if (emoji.size() > FieldLimits::kReactionChars)
                       return tooLong(u"emoji"_s, FieldLimits::kReactionChars);
                   const auto who = _backend.authorize(r, nullptr)->userId;
                   // This is a copy of the array. Nothing reaches the message until it is inserted
                   // again below.
                   auto reactions = message->value(u"reactions"_s).toArray();
                   if (const auto refusal = reactionRefusal(reactions, emoji, who))
                       return *refusal;
                   bool found = false;
                   for (qsizetype i = 0; i < reactions.size(); ++i) {
                       auto reaction = reactions[i].toObject();
                       if (reaction.value(u"emoji"_s).toString() != emoji)
                           continue;
                       found = true;
                       auto users = reaction.value(u"user_ids"_s).toArray();
                       // Someone already on the emoji is not added twice. The request still
                       // succeeds, and the members are still told of a change.
                       if (!users.contains(who))
                           users.append(who);
                       reaction.insert(u"user_ids"_s, users);
                       // The reaction is a copy too, so it has to be written back into its place
                       // in the array.
                       reactions[i] = reaction;
                   }
                   // A new emoji goes to the end, so reactions keep the order in which they were
                   // first used.
                   if (!found)
                       reactions.append(QJsonObject{{u"emoji"_s, emoji}, {u"user_ids"_s, QJsonArray{who}}});
                   message->insert(u"reactions"_s, reactions);
                   _pushReactions(*channel, message->value(u"message_id"_s).toString(), who);
                   return Response::json(QJsonObject{{u"success"_s, true}});
               });

    http.route("DELETE", u"/dm/channel/{channelId}/message/{messageId}/reaction/{emoji}"_s,
               [this, memberMessage](const Request &r) {
                   Response refusal;
                   Channel *channel = nullptr;
                   auto *message = memberMessage(r, &channel, &refusal);
                   if (!message)
                       return refusal;
                   const auto who = _backend.authorize(r, nullptr)->userId;
                   const auto emoji = r.params.value(u"emoji"_s);
                   // Builds the list anew instead of removing entries while walking it. Other
                   // emoji are carried over unchanged and in the same order.
                   QJsonArray kept;
                   for (const auto &value : message->value(u"reactions"_s).toArray()) {
                       auto reaction = value.toObject();
                       if (reaction.value(u"emoji"_s).toString() == emoji) {
                           auto users = reaction.value(u"user_ids"_s).toArray();
                           // Walks backwards, because removeAt shifts the later entries and a
                           // forward walk would skip one.
                           for (qsizetype i = users.size() - 1; i >= 0; --i) {
                               if (users[i].toString() == who)
                                   users.removeAt(i);
                           }
                           // An emoji nobody is left on disappears, which also frees its place
                           // under the limit of different reactions per message.
                           if (users.isEmpty())
                               continue;
                           reaction.insert(u"user_ids"_s, users);
                       }
                       kept.append(reaction);
                   }
                   message->insert(u"reactions"_s, kept);
                   // Also sent when the caller had no such reaction, as removing one that is not
                   // there counts as a success.
                   _pushReactions(*channel, message->value(u"message_id"_s).toString(), who);
                   return Response::json(QJsonObject{{u"success"_s, true}});
               });
}

void DirectMessagesArea::_registerMediaRoutes()
{
    auto &http = _backend.http();
    // Serves both the image and the audio route, which differ only in the prefix of the storage
    // key.
    const auto uploadAddress = [this](const Request &r, const QString &kind) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // An unknown channel and one the caller is not in get the same 403, so the answer does not
        // show whether the channel exists.
        const auto channel = channels.constFind(body.value(u"channel_id"_s).toString());
        if (channel == channels.cend() || !channel->participants.contains(who->userId))
            return Response::error(403, u"You are not a member of this channel"_s);
        if (!body.value(u"content_type"_s).isString())
            return Response::error(400, u"content_type is required"_s);
        // Charged when an address is handed out, whether or not a file follows. Requests refused
        // above cost nothing.
        if (!_uploads.take(who->userId, Clock::instance().nowMs()))
            return Response::error(429, u"Too many uploads. Please try again later."_s);
        // The upload address is the public one with an expiry and a signature
        // over both: only this answer's holder may store these bytes, once.
        const auto key = kind + u'-' + newId();
        // The later PUT carries no token, so this entry is how the storage route knows whose quota
        // to charge.
        _uploadOwners.insert(key, who->userId);
        // Whole seconds, rounded down, because the storage route compares it with the current time
        // in seconds.
        const auto expires = QString::number((Clock::instance().nowMs() + kUploadLifetimeMs) / 1000);
        QUrlQuery query;
        query.addQueryItem(u"expires"_s, expires);
        query.addQueryItem(u"signature"_s, QString::fromLatin1(uploadSignature(key, expires)));
        const auto publicUrl = _backend.origin() + u"/dm/storage/"_s + key;
        return Response::json(QJsonObject{{u"upload_url"_s, publicUrl + u'?' + query.toString(QUrl::FullyEncoded)},
                                          {u"public_url"_s, publicUrl}});
    };
    http.route("POST", u"/dm/image/upload-url"_s,
               [uploadAddress](const Request &r) { return uploadAddress(r, u"image"_s); });
    http.route("POST", u"/dm/audio/upload-url"_s, [uploadAddress](const Request &r) {
        // The duration has to be a number, but its value is not used afterwards.
        if (!r.jsonBody().value(u"duration_seconds"_s).isDouble())
            return Response::error(400, u"duration_seconds is required"_s);
        return uploadAddress(r, u"audio"_s);
    });
    // The storage takes no bearer token, as presigned storage does: the
    // address's signature and expiry stand for it. A stored file never
    // changes, which also makes an address good for one upload.
    http.route("PUT", u"/dm/storage/{key}"_s, [this](const Request &r) {
        const auto key = r.params.value(u"key"_s);
        const auto expires = r.query.queryItemValue(u"expires"_s);
        const auto signature = r.query.queryItemValue(u"signature"_s).toLatin1();
        // Comes first, so the expiry and the key tested below are ones that were really handed
        // out.
        if (signature.isEmpty() || signature != uploadSignature(key, expires))
            return Response::error(403, u"Signature does not match"_s);
        // The second named in the address still counts: an upload at exactly that time passes, and
        // one a second later is refused.
        if (Clock::instance().nowMs() / 1000 > expires.toLongLong())
            return Response::error(403, u"Request has expired"_s);
        if (storage.contains(key))
            return Response::error(403, u"This file is already stored"_s);
        if (r.body.size() > FieldLimits::kDmMediaBytes)
            return Response::error(413, u"A file has at most %1 bytes"_s.arg(FieldLimits::kDmMediaBytes));
        if (r.header("content-type").isEmpty())
            return Response::error(400, u"Content-Type is required"_s);
        // Scripted refusals come after the other request checks, so the counter goes down only for
        // uploads that had passed up to here.
        if (refuseStorageUploads > 0) {
            --refuseStorageUploads;
            return Response::error(403, u"Request has expired"_s);
        }
        const auto owner = _uploadOwners.value(key);
        // Filling the room exactly is allowed: with 80 bytes stored and a limit of 100, a file of
        // 20 fits and one of 21 is refused.
        if (_storedBytes.value(owner) + r.body.size() > storedBytesPerPerson)
            return Response::error(413, u"You have no room left for files"_s);
        // Done only once the file is accepted, so an upload refused above can be tried again with
        // the same address while it lasts.
        _uploadOwners.remove(key);
        _storedBytes[owner] += r.body.size();
        storage.insert(key, r.body);
        return Response::text({}, 200);
    });
    http.route("GET", u"/dm/storage/{key}"_s, [this](const Request &r) {
        const auto it = storage.constFind(r.params.value(u"key"_s));
        if (it == storage.cend())
            return Response::error(404, u"Not found"_s);
        // The type is the same for all files. The Content-Type sent with the upload has to be
        // present but is not kept.
        return Response::text(*it, 200, "application/octet-stream");
    });
    http.route("POST", u"/dm/audio/transcribe"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        // The address only has to be text. The audio is not looked up, and the transcript is the
        // same for any note.
        if (!r.jsonBody().value(u"audio_url"_s).isString())
            return Response::error(400, u"audio_url is required"_s);
        // A switch, not a counter: requests fail for as long as it is set.
        if (failTranscription)
            return Response::error(500, u"Transcription unavailable"_s);
        return Response::json(QJsonObject{{u"transcript"_s, kCannedTranscript}});
    });
}

// Opens a new channel and fills it directly, without post: nothing is pushed, no unread count
// rises and Sam does not reply. Texts, ids and senders depend on the index alone, so a test can
// predict them; only the times follow the clock.
DirectMessagesArea::Channel &DirectMessagesArea::seedLongThread(const QString &a, const QString &b, int count)
{
    auto &channel = _seedChannel(a, b);
    const auto now = Clock::instance().nowMs();
    channel.messages.reserve(count);
    static const QStringList lines{u"Sounds good!"_s, u"What are you up to this weekend?"_s,
                                   u"I finally tried that coffee place you told me about, and honestly it was even "
                                   "better than you said. We should go together next time."_s,
                                   u"Haha yes"_s, u"Talk soon 👋"_s};
    for (int i = 0; i < count; ++i) {
        // Runs of one to four messages from each side.
        const auto &sender = (i / (1 + i % 4)) % 2 == 0 ? a : b;
        // Messages lie 61 seconds apart and the newest is 61 seconds old, so stored order and time
        // order agree.
        const auto created = now - qint64(count - i) * 61'000;
        QJsonObject message{{u"message_id"_s, u"long-%1"_s.arg(i)},
                            {u"channel_id"_s, channel.channelId},
                            {u"sender_id"_s, sender},
                            {u"content"_s, u"%1 (#%2)"_s.arg(lines.at(i % lines.size())).arg(i)},
                            {u"created_at"_s, isoUtc(created)},
                            {u"status"_s, u"sent"_s},
                            {u"metadata"_s, QJsonValue()}};
        // Messages 0, 17, 34 and so on count as edited 30 seconds after they were written, which
        // is before the next message was sent.
        if (i % 17 == 0)
            message.insert(u"edited_at"_s, isoUtc(created + 30'000));
        if (i % 23 == 0)
            message.insert(u"reactions"_s,
                           QJsonArray{QJsonObject{{u"emoji"_s, u"👍"_s}, {u"user_ids"_s, QJsonArray{a, b}}}});
        channel.messages.append(message);
    }
    return channel;
}

// Adds messages from one person to an existing channel, again without post. The ids restart at 0
// on each call, so use it once per channel, or lookups by message id would find the earlier one.
void DirectMessagesArea::seedMonologue(Channel &channel, const QString &from, int count, int spacingMs)
{
    const auto now = Clock::instance().nowMs();
    channel.messages.reserve(channel.messages.size() + count);
    for (int i = 0; i < count; ++i) {
        // With a count of 3 and a spacing of 1000, the messages are 3, 2 and 1 seconds old. They
        // go to the end of the list without sorting, so messages already there should be older
        // than the first of these. The qint64 keeps the product from overflowing an int in long
        // threads.
        const auto created = now - qint64(count - i) * spacingMs;
        channel.messages.append(QJsonObject{{u"message_id"_s, u"%1-%2"_s.arg(channel.channelId).arg(i)},
                                            {u"channel_id"_s, channel.channelId},
                                            {u"sender_id"_s, from},
                                            {u"content"_s, u"Are you there? (%1)"_s.arg(i)},
                                            {u"created_at"_s, isoUtc(created)},
                                            {u"status"_s, u"sent"_s},
                                            {u"metadata"_s, QJsonValue()}});
    }
}

} // namespace tovana::standin
