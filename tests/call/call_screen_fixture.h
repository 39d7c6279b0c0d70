/*
 * Builds what a call screen needs on a virtual clock, so a test can drive joining, attendee
 * changes and leaving in plain C++. The constructor settles the room options first, then hands the
 * same values to the controller and the ending, which also share the navigator, the roster and a
 * counted queue client. Tests then call join or runToEnd, which pump the clock until a coroutine
 * finishes, and read the outcome from the navigator's routes, the sent payloads and the queue
 * count.
 */
#pragma once

// One call screen's parts without a window: the connection controller on a
// scripted meeting (or the stand-in's relay), the roster, the ways out and
// the navigator, on a composition root with virtual time.
#include "call_ending.h"
#include "call_roster.h"
#include "video_chat_api.h"
#include "video_room_controller.h"

#include "test_services.h"
#include "video_fixture.h"

#include "foundation/meta_sdk_service.h"
#include "foundation/preferences.h"
#include "matchmaking/matchmaking_service.h"
#include "platform/app_events_sink.h"
#include "platform/scripted_meeting_platform.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"
#include "shell/app_navigator.h"

namespace tovana::test {

class NullListener final : public InCallMessageListener
{
public:
    void handleDataMessage(const QString &, const QJsonObject &, const QString &) override {}
};

// The app-wide queue client, counting what reaches it.
class CountingQueueApi final : public MatchmakingApi
{
public:
    explicit CountingQueueApi(MatchmakingApi &inner)
        : _inner(inner)
    {
    }
    QCoro::Task<std::optional<MatchmakingStatus>> joinMatchmaking(MatchmakingJoinRequest request) override
    {
        // Counted when called, not when finished: this is no coroutine itself, so a task that
        // fails or is never awaited still adds one.
        ++calls;
        return _inner.joinMatchmaking(std::move(request));
    }
    QCoro::Task<std::optional<MatchmakingStatus>> getMatchmakingStatus(QString token) override
    {
        ++calls;
        return _inner.getMatchmakingStatus(std::move(token));
    }
    QCoro::Task<bool> leaveMatchmaking(std::optional<QString> queueSessionId, QString reason, QString token) override
    {
        ++calls;
        return _inner.leaveMatchmaking(std::move(queueSessionId), std::move(reason), std::move(token));
    }
    // One total across the three methods: a join, two status polls and a leave make 4.
    int calls = 0;

private:
    MatchmakingApi &_inner;
};

inline MeetingAttendee remoteAttendee(const QString &id, const QString &userId)
{
    MeetingAttendee a;
    a.attendeeId = id;
    a.externalUserId = userId;
    return a;
}

// The composition root comes first, so that the fixture's clock is the root's.
struct CallRootFirst
{
    CallRootFirst() { services.startAnalytics(); }
    TestServices services;
};

// CallRootFirst must stay the first base, since bases are built in the order listed.
struct CallScreenFixture : CallRootFirst, VideoFixture
{
    // realMode: a room on the stand-in with the demo account's token.
    explicit CallScreenFixture(bool realMode, CallEndingOptions options = {},
                               std::shared_ptr<MeetingPlatform> meeting = std::make_shared<ScriptedMeetingPlatform>())
        : platform(std::move(meeting))
    {
        MetaSdkService::resetForTesting();
        backend->area<standin::VideoMatchmakingArea>()->scriptedPartnerAfterMs = -1;
        if (realMode) {
            roomId = backend->area<standin::VideoRoomsArea>()->createRoom(
                options.isGroupRoom ? QStringLiteral("group") : QStringLiteral("1on1"),
                {backend->demo().userId, backend->second().userId});
            // A room or token given by the caller wins; roomId still names the room created above,
            // so the two can differ.
            options.roomId = options.roomId.value_or(roomId);
            options.token = options.token.value_or(backend->demoToken());
        }
        // Only a missing list is filled in; an empty one passed by the caller stays empty.
        if (!options.interests)
            options.interests = QStringList{QStringLiteral("make_friends")};
        // Copied after the defaults are filled in, so controller and ending agree on room and
        // token.
        VideoRoomOptions roomOptions;
        roomOptions.roomId = options.roomId;
        roomOptions.token = options.token;
        roomOptions.isGroupRoom = options.isGroupRoom;
        roomOptions.isDMCall = options.isDMCall;
        controller = std::make_unique<VideoRoomController>(
            VideoRoomServices{api, *platform, *connectivity, *clock, MetaSdkService::instance()}, roomOptions,
            &listener);
        navigator.attach(QStringLiteral("ConnectHomeScreenV2"));
        navigator.push(QStringLiteral("VideoRoomScreenV2"));
        ending = std::make_unique<CallEnding>(
            CallEndingServices{api, queueApi, *clock, services.root().preferences(), services.root().settingsStore(),
                               services.root().productAnalytics(), navigator, &services.root().toastHub()},
            options, controller.get(), &roster);
        // Asks the options, not the realMode argument, because the caller may have put a room in
        // them.
        if (!options.isRealMode())
            roster.useSample(2);
    }
    ~CallScreenFixture()
    {
        // The ending holds a raw pointer to the controller, so it goes first; the SDK singleton
        // the controller was given is reset last.
        ending.reset();
        controller.reset();
        MetaSdkService::resetForTesting();
    }

    // Unchecked cast: valid only when the meeting passed in is a ScriptedMeetingPlatform, which
    // sentOfType relies on too.
    ScriptedMeetingPlatform &scripted() { return static_cast<ScriptedMeetingPlatform &>(*platform); }
    void join()
    {
        // A failed QVERIFY returns from join alone, so the calling test runs on unless it checks
        // for the failure.
        TaskProbe<void> probe(controller->initializeChime());
        QVERIFY(pumpUntil(*clock, [&] { return probe.done(); }));
        QVERIFY(!controller->errorMessage());
    }
    // Follows the meeting's attendees into the roster, as the screen does.
    void followAttendees()
    {
        // Nothing is copied until the next change signal, and a second call would add a second
        // connection.
        QObject::connect(controller->chimeService(), &ChimeService::changed, &roster,
                         [this] { roster.updateFromAttendees(platform->attendees(), platform->localAttendeeId()); });
    }
    // Drops the task's result and allows a limit of 60000 in place of pumpUntil's default.
    template<typename T>
    void runToEnd(QCoro::Task<T> task)
    {
        TaskProbe<T> probe(std::move(task));
        QVERIFY(pumpUntil(
            *clock, [&] { return probe.done(); }, 60'000));
    }
    [[nodiscard]] QVariantMap topArguments() const { return navigator.routes().constLast().arguments; }
    [[nodiscard]] int sentOfType(const QString &type) const
    {
        int n = 0;
        // Matches compact JSON text, with no space after the colon, and counts a payload once
        // however often the type occurs in it.
        for (const auto &p : const_cast<CallScreenFixture *>(this)->scripted().sentPayloads)
            n += p.contains(QStringLiteral("\"type\":\"%1\"").arg(type)) ? 1 : 0;
        return n;
    }

    std::shared_ptr<MeetingPlatform> platform;
    VideoChatApi api{nullptr, &*clock};
    VideoChatApi appApi{nullptr, &*clock};
    // Wraps appApi by reference, so it must be declared after it; calls made directly on api are
    // not counted.
    CountingQueueApi queueApi{appApi};
    NullListener listener;
    AppNavigator navigator{nullptr};
    CallRoster roster;
    QString roomId;
    std::unique_ptr<VideoRoomController> controller;
    std::unique_ptr<CallEnding> ending;
};

} // namespace tovana::test
