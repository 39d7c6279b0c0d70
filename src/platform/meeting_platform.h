#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

class QVideoSink;

namespace tovana {

// A camera tile of one attendee: a new id each time that attendee's video
// turns on, and the size of the picture it carries.
struct MeetingVideoTile
{
    int tileId = 0;
    QSize contentSize;

    friend bool operator==(const MeetingVideoTile &, const MeetingVideoTile &) = default;
};

struct MeetingAttendee
{
    QString attendeeId;
    QString externalUserId;
    bool muted = true;
    bool videoOn = false;
    std::optional<MeetingVideoTile> tile;
    qint64 entryTimeMs = 0;

    friend bool operator==(const MeetingAttendee &, const MeetingAttendee &) = default;
};

// One data message from another attendee. The sender's ids come from the
// meeting itself, never from the payload.
struct MeetingDataMessage
{
    QString senderAttendeeId;
    QString senderExternalUserId;
    QString payload;
};

// What the platform needs to enter one meeting as one attendee. The join
// token is a credential: it is never logged.
struct MeetingConfiguration
{
    QString meetingId;
    QString externalMeetingId;
    QString mediaRegion;
    QString audioHostUrl;
    QString audioFallbackUrl;
    QString signalingUrl;
    QString turnControlUrl;
    QString attendeeId;
    QString externalUserId;
    QString joinToken;
    // The local person's name as the app knows it (drawn on the camera's
    // stand-in pattern); empty when unknown.
    QString displayName;
    // A voice meeting (a party's lobby): sound both ways, no video made,
    // sent or received, and nothing captured while the microphone is off.
    bool soundOnly = false;
};

// A failure of the native side (a toggle or a join that could not be made).
class MeetingPlatformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class MeetingPlatform;

// A subscription to the attendee list: the latest list is delivered first
// (on the next turn of the event loop), then every change. Deleting the
// object ends the subscription.
class MeetingAttendeeSubscription : public QObject
{
    Q_OBJECT
public:
    explicit MeetingAttendeeSubscription(MeetingPlatform *platform, QObject *parent = nullptr);

Q_SIGNALS:
    void delivered(const QList<tovana::MeetingAttendee> &attendees);
};

// A subscription to received data messages: the latest message of the
// running meeting first, then each new one.
class MeetingMessageSubscription : public QObject
{
    Q_OBJECT
public:
    explicit MeetingMessageSubscription(MeetingPlatform *platform, QObject *parent = nullptr);

Q_SIGNALS:
    void delivered(const tovana::MeetingDataMessage &message);
};

// Our layer over the meeting media library: one meeting per process. The
// attendee list (local attendee included, in order of arrival), the local
// attendee id and the received messages are kept here; a backend publishes
// them through the protected helpers.
class MeetingPlatform : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~MeetingPlatform() override;

    static MeetingPlatform &instance();
    // Installs the process's meeting platform (tests, the app's composition);
    // nullptr restores the inert default.
    static void setInstance(std::shared_ptr<MeetingPlatform> platform);

    // Sets up the meeting and enters the local attendee into the list.
    virtual QCoro::Task<> configure(MeetingConfiguration configuration) = 0;
    // True when the meeting was joined; the meeting starts muted with the
    // camera off. Raises MeetingPlatformError when the native call fails.
    virtual QCoro::Task<bool> join() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> toggleLocalVideo() = 0;
    virtual QCoro::Task<> toggleMute() = 0;
    // Sent on the meeting's data topic "chat".
    virtual QCoro::Task<bool> sendDataMessage(QString payload) = 0;
    [[nodiscard]] virtual bool isMeetingActive() const = 0;

    // The local attendee's flags: camera off and muted without a local attendee.
    [[nodiscard]] bool localVideoState() const;
    [[nodiscard]] bool localMuteState() const;

    [[nodiscard]] const QList<MeetingAttendee> &attendees() const { return _attendees; }
    [[nodiscard]] QString localAttendeeId() const { return _localAttendeeId; }
    [[nodiscard]] std::optional<MeetingAttendee> attendee(const QString &attendeeId) const;
    [[nodiscard]] const std::optional<MeetingDataMessage> &latestMessage() const { return _latestMessage; }

    // Where a tile's (or, with localCamera, the own camera's) frames go.
    // Nothing draws frames here yet: answers false.
    virtual bool attachVideoSink(int tileId, bool localCamera, QVideoSink *sink);
    // A receive-only look into a meeting before taking part in it (the match
    // preview): enters the meeting without sending anything and shows the
    // first other attendee's video in sink. True once a frame was shown;
    // false, with the meeting left again, when none came in time. Not
    // available here: answers false.
    virtual QCoro::Task<bool> startReceiveOnlyPreview(MeetingConfiguration configuration, QVideoSink *sink);
    // Leaves the preview's meeting at once; nothing when none runs.
    virtual QCoro::Task<> stopReceiveOnlyPreview();
    // A meeting is near (someone is searching for a partner): makes now what
    // the first picture would otherwise wait for after the join, opening no
    // camera or microphone. Nothing here.
    virtual void prepareMedia() {}

    [[nodiscard]] MeetingAttendeeSubscription *subscribeAttendees(QObject *parent = nullptr);
    [[nodiscard]] MeetingMessageSubscription *subscribeMessages(QObject *parent = nullptr);

Q_SIGNALS:
    void attendeesChanged(const QList<tovana::MeetingAttendee> &attendees);
    void messageReceived(const tovana::MeetingDataMessage &message);
    // The joined meeting's connection broke (closed, or silent past its
    // time limit) without a leave: the meeting is no longer active and the
    // attendee list is kept as it was last known.
    void connectionLost();
    // Another attendee's connection broke: the roster that follows lists
    // them no more, but they did not leave.
    void attendeeDropped(const QString &attendeeId);

protected:
    void publishAttendees(QList<MeetingAttendee> attendees);
    void publishMessage(MeetingDataMessage message);
    void setLocalAttendeeId(const QString &attendeeId) { _localAttendeeId = attendeeId; }
    // A stopped meeting keeps nothing: no attendees, no message to replay.
    void resetMeetingState();

private:
    QList<MeetingAttendee> _attendees;
    QString _localAttendeeId;
    std::optional<MeetingDataMessage> _latestMessage;
};

// The default before the composition installs one: joins nothing.
class InertMeetingPlatform final : public MeetingPlatform
{
    Q_OBJECT
public:
    using MeetingPlatform::MeetingPlatform;
    QCoro::Task<> configure(MeetingConfiguration configuration) override;
    QCoro::Task<bool> join() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> toggleLocalVideo() override;
    QCoro::Task<> toggleMute() override;
    QCoro::Task<bool> sendDataMessage(QString payload) override;
    [[nodiscard]] bool isMeetingActive() const override { return false; }
};

} // namespace tovana

Q_DECLARE_METATYPE(tovana::MeetingAttendee)
Q_DECLARE_METATYPE(tovana::MeetingDataMessage)
