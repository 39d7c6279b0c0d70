#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

class AppServices;
class CallRoster;
class ChatFeature;
class ChimeInCallMessenger;
class ChimeService;
class CoachCapture;
class IcebreakerFeature;
class IcebreakerService;
class InCallDispatcher;
class PhotoFeature;
class ReportBlockFeature;
class TovanaCoachService;
class VideoRoomController;

// What the in-call features know of their call.
struct InCallFeatureOptions
{
    QString roomId;
    QString token;
    QString matchedUserId;
    QString partnerName;
    bool isRealMode = false;
    bool isDMCall = false;
};

// The features of one running call: the chat, the photo, the shared deck,
// reporting and blocking, and the coach. Each reads who is in the call from
// the screen's roster and hears its messages from the dispatcher; each sends
// through the meeting once it exists (before that, and in a practice call,
// every step happens locally).
class InCallFeatures : public QObject
{
    Q_OBJECT
public:
    InCallFeatures(AppServices &services, const InCallFeatureOptions &options, CallRoster &roster,
                   VideoRoomController &controller, QObject *parent = nullptr);
    ~InCallFeatures() override;

    // Routes the dispatcher's signals to the features.
    void listenTo(InCallDispatcher &dispatcher);
    // The features send through this meeting from now on.
    void attachMeeting(ChimeService *meeting);
    // The page went: nothing more is sent.
    void detachMeeting();
    void setLocalUser(const QString &userId, const QString &name);
    // The coach listens while its panel is shown.
    void setCoachShown(bool shown);
    QCoro::Task<> dispose();

    [[nodiscard]] ChatFeature *chat() const { return _chat; }
    [[nodiscard]] PhotoFeature *photo() const { return _photo; }
    [[nodiscard]] IcebreakerFeature *icebreaker() const { return _icebreaker; }
    [[nodiscard]] ReportBlockFeature *reportBlock() const { return _reportBlock; }
    [[nodiscard]] TovanaCoachService *coach() const { return _coach; }

Q_SIGNALS:
    // A blocked partner ends the call for good.
    void endCallRequested();

private:
    QString _roomId;
    std::unique_ptr<IcebreakerService> _icebreakerService;
    std::unique_ptr<CoachCapture> _coachCapture;
    std::unique_ptr<ChimeInCallMessenger> _messenger;
    ChatFeature *_chat = nullptr;               // child
    PhotoFeature *_photo = nullptr;             // child
    IcebreakerFeature *_icebreaker = nullptr;   // child
    ReportBlockFeature *_reportBlock = nullptr; // child
    TovanaCoachService *_coach = nullptr;       // child
};

} // namespace tovana
