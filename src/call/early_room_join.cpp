/*
 * Joins a call's room before its page exists and holds the running controller for that page.
 * Starting fills a single process-wide slot, and the join begins in the constructor; messages that
 * arrive meanwhile are queued. The page takes the object by room id, then takes the API and the
 * controller from it, and last asks for the queued messages, which needs the listener given with
 * the controller. A join that is not taken is left on a timeout, on the next start, when the
 * services end or when the application quits.
 */
#include "early_room_join.h"

#include "call_ending.h"
#include "video_chat_api.h"

#include "foundation/app_services.h"
#include "foundation/meta_sdk_service.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/detach.h"
#include "platform/meeting_platform.h"

#include <QCoreApplication>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcVideoRoom)

namespace {
// The slot owns its join, so resetting it destroys the join and thereby leaves the room.
std::unique_ptr<EarlyRoomJoin> &pending()
{
    static std::unique_ptr<EarlyRoomJoin> join;
    return join;
}
} // namespace

VideoRoomOptions videoRoomOptionsFrom(const QVariantMap &arguments)
{
    const auto call = CallEndingOptions::fromArguments(arguments);
    VideoRoomOptions options;
    options.roomId = call.roomId;
    options.token = call.token;
    options.isGroupRoom = call.isGroupRoom;
    options.isDMCall = call.isDMCall;
    options.isAudioOnly = arguments.value(u"isAudioOnly"_s).toBool();
    const auto count = arguments.value(u"participantCount"_s);
    // A missing or null count means two people, while a given value is used as it is: an explicit
    // 0 stays 0.
    options.participantCount = count.isValid() && !count.isNull() ? count.toInt() : 2;
    // 1800 seconds is half an hour, and both flags are needed for it; other calls keep the default
    // duration of the options.
    if (call.isBibleStudy && call.isGroupRoom)
        options.callDurationSeconds = 1800;
    return options;
}

void EarlyRoomJoin::start(const QVariantMap &arguments, AppServices &services)
{
    // Runs before the new arguments are checked, so an earlier join is given up even when this
    // call starts none.
    discard();
    const auto options = videoRoomOptionsFrom(arguments);
    if (!options.roomId || !options.token || options.isGroupRoom)
        return;
    // Not after the application: a room still held when it quits is left first.
    static const bool leavesOnQuit = QCoreApplication::instance()
                                     && QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                                         [] { discard(); });
    // The static's initialiser runs once, so repeated starts do not stack up quit handlers.
    Q_UNUSED(leavesOnQuit);
    pending().reset(new EarlyRoomJoin(*options.roomId, arguments, services));
}

std::unique_ptr<EarlyRoomJoin> EarlyRoomJoin::take(const QString &roomId)
{
    // A request for another room leaves the waiting join where it is. A successful take empties
    // the slot, so later discards no longer reach the join.
    if (!pending() || pending()->_roomId != roomId)
        return nullptr;
    return std::move(pending());
}

void EarlyRoomJoin::discard()
{
    if (pending())
        qCDebug(lcVideoRoom) << "🚪 VideoRoomController: Leaving a room joined ahead that no page took";
    // The controller leaves the meeting as it goes.
    pending().reset();
}

bool EarlyRoomJoin::isPending()
{
    return pending() != nullptr;
}

EarlyRoomJoin::EarlyRoomJoin(const QString &roomId, const QVariantMap &arguments, AppServices &services)
    : _roomId(roomId)
    , _api(std::make_unique<VideoChatApi>(&services.toastHub(), &services.clock()))
{
    // Passing this object as the listener sends early messages to handleDataMessage until a page
    // takes over.
    _controller = std::make_unique<VideoRoomController>(VideoRoomServices{*_api, MeetingPlatform::instance(),
                                                                          Connectivity::instance(), services.clock(),
                                                                          MetaSdkService::instance()},
                                                        videoRoomOptionsFrom(arguments), this);
    // Whatever it holds of its root goes with the root: it is left then,
    // while the meeting and the clock are still there.
    QObject::connect(&services, &AppServices::ending, this, [this] {
        // Still in the slot, it is destroyed through its owner; already released by the timeout,
        // it is deleted at once instead of waiting for the event loop. A join that was taken
        // matches neither case and is left to its new owner.
        if (pending().get() == this) {
            qCDebug(lcVideoRoom) << "🚪 VideoRoomController: The root the room was joined in ends; leaving it";
            pending().reset();
        } else if (_leaving) {
            delete this;
        }
    });
    _unclaimed = services.clock().singleShot(kUnclaimedMs, this, [this] {
        // Not from within its own timer: the join goes on the next turn.
        if (pending().get() == this) {
            qCDebug(lcVideoRoom) << "🚪 VideoRoomController: No page took the room joined ahead; leaving it";
            // After the release below no owner is left, and this flag is how the services' ending
            // recognises a join that only awaits its deferred deletion.
            _leaving = true;
            pending().release()->deleteLater();
        }
    });
    qCDebug(lcVideoRoom) << "🎥 VideoRoomController: Joining the room ahead of the call page";
    // A constructor cannot await, so the join runs on by itself while the caller continues.
    detach(_controller->initializeChime(), lcVideoRoom());
}

EarlyRoomJoin::~EarlyRoomJoin()
{
    if (_unclaimed)
        _unclaimed->stop();
    // Not taken: the room is left before the service it asks goes.
    _controller.reset();
}

// The controller was built on this API, so whoever takes the controller has to take this as well
// and keep it at least as long.
std::unique_ptr<VideoChatApi> EarlyRoomJoin::takeApi()
{
    return std::move(_api);
}

std::unique_ptr<VideoRoomController> EarlyRoomJoin::takeController(InCallMessageListener *onDataMessage)
{
    if (_unclaimed)
        _unclaimed->stop();
    if (!_controller)
        return nullptr;
    // From here new messages go straight to the page, while the queued ones wait for
    // deliverHeldMessages; calling that late would let newer messages overtake older ones.
    _taker = onDataMessage;
    _controller->setMessageListener(onDataMessage);
    return std::move(_controller);
}

void EarlyRoomJoin::deliverHeldMessages()
{
    if (!_taker)
        return;
    // The queue is emptied before the first delivery, so a second call, even from within a
    // handler, repeats nothing.
    const auto held = std::exchange(_held, {});
    for (const auto &message : held)
        _taker->handleDataMessage(message.type, message.data, message.sender);
}

void EarlyRoomJoin::handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderExternalUserId)
{
    // Once the queue is full, the oldest messages stay and further ones are dropped.
    if (_held.size() < kMaxHeldMessages)
        _held.append({type, data, senderExternalUserId});
}

} // namespace tovana
