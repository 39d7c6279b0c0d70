/*
 * Folds past rooms into history rows and supplies sample rooms that can be mixed in. collapse()
 * goes over the rooms once, gathers one-to-one meetings by partner id, keeps group rooms apart,
 * then joins both lists and sorts them by start. Start and length come from the same two helpers
 * for both kinds of row. The samples are ordinary rooms, so they take the same path through
 * collapse() as the others.
 */
#include "match_history_item.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

QDateTime roomStart(const VideoRoom &room)
{
    return room.startedAt.value_or(room.createdAt);
}

qint64 roomDurationSeconds(const VideoRoom &room)
{
    if (!room.endedAt)
        return 0;
    // Integer division drops the fraction: 61,900 ms count as 61 seconds.
    return roomStart(room).msecsTo(*room.endedAt) / 1000;
}

QString minutesSecondsText(qint64 seconds)
{
    // 4505 seconds give 75 minutes and 4505 % 60 = 5, so "75m 5s"; 45 seconds hold no whole minute
    // and read "45s".
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return QString::number(seconds) + u's';
    return QString::number(minutes) + u"m "_s + QString::number(seconds % 60) + u's';
}

QString MatchHistoryItem::durationString() const
{
    return minutesSecondsText(totalDurationSeconds);
}

QString groupRoomTitle(const QString &roomType)
{
    if (roomType == u"BIBLE_STUDY"_s)
        return u"Bible Study"_s;
    if (roomType == u"PARTY"_s)
        return u"Party"_s;
    if (roomType == u"INTEREST_BASED"_s)
        return u"Interest Group"_s;
    // The comparisons are case-sensitive, and a type not matched above, an empty one included,
    // ends here.
    return u"Group Chat"_s;
}

QList<MatchHistoryItem> MatchHistoryItem::collapse(const QList<VideoRoom> &rooms, const QString &userId)
{
    QList<MatchHistoryItem> oneToOne;
    // Maps a partner's id to an index in oneToOne. An index stays valid when the list grows and
    // moves its items; a pointer would not.
    QHash<QString, qsizetype> byPartner;
    QList<MatchHistoryItem> groups;
    for (const auto &room : rooms) {
        QList<VideoParticipant> others;
        for (const auto &person : room.participants.value_or(QList<VideoParticipant>{})) {
            if (person.userId != userId)
                others.append(person);
        }
        // A room without participants, or with only the person in it, makes no row.
        if (others.isEmpty())
            continue;
        // The number of others counts as well as the type: an INTEREST_BASED room with one other
        // participant is folded as one-to-one. A ONE_ON_ONE or RANDOM room that names several
        // others goes by the first alone.
        const bool single = room.roomType == u"ONE_ON_ONE"_s || room.roomType == u"RANDOM"_s || others.size() == 1;
        if (!single) {
            MatchHistoryItem group;
            group.partner = others.first();
            group.participants = others;
            group.isGroup = true;
            group.roomType = room.roomType;
            group.latestRoom = room;
            group.startTime = roomStart(room);
            group.totalDurationSeconds = roomDurationSeconds(room);
            group.matchCount = 1;
            group.rooms = {room};
            groups.append(group);
            continue;
        }
        const auto &partner = others.first();
        const auto found = byPartner.constFind(partner.userId);
        if (found == byPartner.cend()) {
            MatchHistoryItem item;
            item.partner = partner;
            item.participants = {partner};
            item.roomType = room.roomType;
            item.latestRoom = room;
            item.startTime = roomStart(room);
            item.totalDurationSeconds = roomDurationSeconds(room);
            item.matchCount = 1;
            item.rooms = {room};
            // The size before the append is the index the new item gets: 0 for the first partner,
            // 1 for the second.
            byPartner.insert(partner.userId, oneToOne.size());
            oneToOne.append(item);
            continue;
        }
        // The reference holds because nothing is appended to oneToOne while it is in use.
        auto &item = oneToOne[*found];
        item.rooms.append(room);
        item.matchCount += 1;
        // Meetings of 900 and 300 seconds add up to 1200, shown as "20m 0s".
        item.totalDurationSeconds += roomDurationSeconds(room);
        item.roomType = room.roomType;
        // Does not rely on the order of the rooms: starts at 10:00, 12:00 and 11:00 leave the
        // 12:00 room as the latest. With equal starts the room folded first stays.
        if (item.startTime < roomStart(room)) {
            item.latestRoom = room;
            item.startTime = roomStart(room);
        }
    }
    // One-to-one rows stand before groups here and the sort is stable, so at equal starts the
    // one-to-one row comes first.
    auto all = oneToOne + groups;
    std::stable_sort(all.begin(), all.end(),
                     [](const MatchHistoryItem &a, const MatchHistoryItem &b) { return a.startTime > b.startTime; });
    return all;
}

namespace {

struct SampleMatch
{
    const char *roomId;
    const char *roomType;
    int hoursAgo;
    int minutes;
    const char *partnerId;
    const char *partnerName;
    const char *avatar;
};

constexpr SampleMatch kSampleMatches[] = {
    {"mock-room-1", "ONE_ON_ONE", 3, 15, "mock-match-1", "Sofia", "https://i.pravatar.cc/150?img=47"},
    {"mock-room-2", "ONE_ON_ONE", 24, 22, "mock-match-2", "Marcus", "https://i.pravatar.cc/150?img=12"},
    {"mock-room-3", "ONE_ON_ONE", 48, 8, "mock-match-3", "Aiko", "https://i.pravatar.cc/150?img=32"},
    {"mock-room-4", "INTEREST_BASED", 96, 35, "mock-match-4", "Jordan", "https://i.pravatar.cc/150?img=8"},
};

} // namespace

QList<VideoRoom> sampleMatchRooms(const QString &userId, const QDateTime &now)
{
    QList<VideoRoom> rooms;
    for (const auto &sample : kSampleMatches) {
        VideoRoom room;
        room.roomId = QString::fromLatin1(sample.roomId);
        room.roomType = QString::fromLatin1(sample.roomType);
        room.status = u"ENDED"_s;
        // mock-room-1 starts 3 * 3600 = 10800 seconds before now and lasts 15 * 60 = 900, so it
        // ended two and three quarter hours ago.
        const auto start = now.addSecs(-qint64(sample.hoursAgo) * 3600);
        room.createdAt = start;
        room.startedAt = start;
        room.endedAt = start.addSecs(qint64(sample.minutes) * 60);
        if (room.roomType == u"INTEREST_BASED"_s)
            room.interestTags = QStringList{u"technology"_s, u"startups"_s};
        VideoParticipant me;
        me.userId = userId;
        me.username = u"Me"_s;
        me.joinedAt = start;
        VideoParticipant partner;
        partner.userId = QString::fromLatin1(sample.partnerId);
        partner.username = QString::fromUtf8(sample.partnerName);
        partner.avatarUrl = QString::fromLatin1(sample.avatar);
        partner.joinedAt = start;
        room.participants = QList<VideoParticipant>{me, partner};
        rooms.append(room);
    }
    return rooms;
}

QList<VideoRoom> withSampleRooms(QList<VideoRoom> rooms, const QString &userId, const QDateTime &now)
{
    QSet<QString> present;
    for (const auto &room : std::as_const(rooms))
        present.insert(room.roomId);
    const auto me = userId.isEmpty() ? u"mock-current-user"_s : userId;
    for (const auto &sample : sampleMatchRooms(me, now)) {
        // Matching by id means that a second call on the result adds nothing, and the earlier
        // samples keep their times.
        if (!present.contains(sample.roomId))
            rooms.append(sample);
    }
    return rooms;
}

} // namespace tovana
