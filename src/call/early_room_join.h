#pragma once

#include "in_call_message.h"
#include "video_room_controller.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

namespace tovana {

class AppServices;
class ClockTimer;
class VideoChatApi;

// The call's arguments (as the call page gets them) as its connection
// needs them.
[[nodiscard]] VideoRoomOptions videoRoomOptionsFrom(const QVariantMap &arguments);

// A one-on-one call's room, joined before its page is built: once the
// waiting screen knows the call will happen it starts the join here, so the
// meeting's connection and the first picture come while the page is being
// made, and the page takes the running room over. One per process; a room
// no page took is left again after kUnclaimedMs, or as soon as the root it
// was started with begins to end (AppServices::ending): it holds that root's
// clock, toasts and meeting.
class EarlyRoomJoin : public QObject, public InCallMessageListener
{
    Q_OBJECT
public:
    static constexpr qint64 kUnclaimedMs = 15'000;
    // The data messages kept for the page, at most, until it takes the room.
    static constexpr int kMaxHeldMessages = 32;

    // Starts joining the room these call arguments name (a real call, not a
    // group's), in place of any earlier one not taken.
    static void start(const QVariantMap &arguments, AppServices &services);
    // The running join for this room, now the caller's; none when there is
    // none for it.
    [[nodiscard]] static std::unique_ptr<EarlyRoomJoin> take(const QString &roomId);
    // Leaves a join nobody took (the page did not come).
    static void discard();
    [[nodiscard]] static bool isPending();

    ~EarlyRoomJoin() override;

    // Hands the room over: the controller tells `onDataMessage` of the
    // meeting's data messages from now on.
    [[nodiscard]] std::unique_ptr<VideoChatApi> takeApi();
    [[nodiscard]] std::unique_ptr<VideoRoomController> takeController(InCallMessageListener *onDataMessage);
    // The messages that came before the hand-over, to the new listener, once
    // it is ready to hear them.
    void deliverHeldMessages();

    void handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderExternalUserId) override;

private:
    EarlyRoomJoin(const QString &roomId, const QVariantMap &arguments, AppServices &services);

    struct Held
    {
        QString type;
        QJsonObject data;
        QString sender;
    };
    QString _roomId;
    std::unique_ptr<VideoChatApi> _api;
    std::unique_ptr<VideoRoomController> _controller;
    QList<Held> _held;
    InCallMessageListener *_taker = nullptr;
    QPointer<ClockTimer> _unclaimed;
    // Out of the slot and deleted on the next turn, unless its root ends first.
    bool _leaving = false;
};

} // namespace tovana
