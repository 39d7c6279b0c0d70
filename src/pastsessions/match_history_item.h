#pragma once

#include "call/video_room.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tovana {

// One row of the match history, folded from past rooms: one per one-to-one
// partner however often they met, one per group room. Built only by
// collapse().
struct MatchHistoryItem
{
    // The one-to-one partner, or a group room's first other participant.
    VideoParticipant partner;
    // One-to-one: the partner alone; group: everybody but the person, in
    // the room's order.
    QList<VideoParticipant> participants;
    bool isGroup = false;
    // For a one-to-one item, the type of the room folded in last.
    QString roomType;
    // The room with the latest start among rooms.
    VideoRoom latestRoom;
    QDateTime startTime;
    qint64 totalDurationSeconds = 0;
    int matchCount = 0;
    // The rooms folded in, in history order.
    QList<VideoRoom> rooms;

    // "45s", "1m 0s", "75m 5s": whole minutes and the rest in seconds,
    // hours not split off.
    [[nodiscard]] QString durationString() const;

    // The rows for the rooms in history order and the person's id (empty
    // when unknown), newest first; equal starts keep their order.
    [[nodiscard]] static QList<MatchHistoryItem> collapse(const QList<VideoRoom> &rooms, const QString &userId);
};

// A room's start: started_at, else created_at.
[[nodiscard]] QDateTime roomStart(const VideoRoom &room);
// ended_at minus the start in whole seconds; 0 without an end.
[[nodiscard]] qint64 roomDurationSeconds(const VideoRoom &room);
// Whole minutes and the rest: "45s", "1m 0s", "75m 5s".
[[nodiscard]] QString minutesSecondsText(qint64 seconds);
// "Bible Study", "Party", "Interest Group" or "Group Chat".
[[nodiscard]] QString groupRoomTitle(const QString &roomType);

// The four sample rooms a test account sees, relative to now; the person
// is "Me" under the given id.
[[nodiscard]] QList<VideoRoom> sampleMatchRooms(const QString &userId, const QDateTime &now);
// The rooms with every sample room whose id is not there yet appended.
[[nodiscard]] QList<VideoRoom> withSampleRooms(QList<VideoRoom> rooms, const QString &userId, const QDateTime &now);

} // namespace tovana

Q_DECLARE_METATYPE(tovana::MatchHistoryItem)
