// A participant of a room as the meeting service reports it.
#pragma once
#include <QDateTime>
#include <QString>
#include <optional>
namespace tovana {
struct VideoParticipant {
    QString userId; std::optional<QString> username; std::optional<QString> avatarUrl; QDateTime joinedAt;
    std::optional<QString> chimeAttendeeId; bool isHost = false; bool isMuted = false; bool isVideoEnabled = true; bool isVerified = false;
};
}
