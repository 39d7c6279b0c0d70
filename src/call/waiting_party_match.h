#pragma once

#include "group_match_member.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;
class ClockTimer;
class MatchAnswerApi;

// Declines a match in the room, without waiting for the answer.
void declineMatch(MatchAnswerApi &api, const QString &roomId, const QString &token);

// What the party path knows of its waiting screen.
struct WaitingPartyOptions
{
    QString token;
    bool mockMode = false;
    // "make_friends" (with a countdown and a response limit) or "bible_study".
    bool isMeetChristians = false;
    std::optional<int> groupSize;
    // The room the party was matched into, when the lobby handed it over.
    std::optional<QString> roomId;
};

// The waiting screen's party path: the match preview with the group's
// members (the ringtone's beat, a countdown for "make_friends" to a
// deadline every member shares: the backend's offer time and 20 s), the
// person's accept, the wait for the others and their answers polled every
// two seconds, declines. It reports each turn by a signal; the screen's
// state machine follows them.
class WaitingPartyMatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the waiting screen's controller")
    Q_PROPERTY(QVariantList groupMembers READ membersVariant NOTIFY membersChanged)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY membersChanged)
    Q_PROPERTY(QString partyProgressText READ progressText NOTIFY membersChanged)
    Q_PROPERTY(int acceptedCount READ acceptedCount NOTIFY countsChanged)
    Q_PROPERTY(int totalParticipantCount READ totalParticipantCount NOTIFY countsChanged)
    Q_PROPERTY(bool hasAccepted READ hasAccepted NOTIFY hasAcceptedChanged)
    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY countdownSecondsChanged)
public:
    static constexpr qint64 kPollMs = 2000;
    static constexpr qint64 kResponseMs = 25'000;
    static constexpr qint64 kRingtoneMs = 800;
    static constexpr int kCountdownSeconds = 20;
    // However far this machine's clock is from the backend's, the person
    // gets at least this long to answer.
    static constexpr qint64 kLeastCountdownMs = 5000;

    WaitingPartyMatch(WaitingPartyOptions options, AppServices &services, MatchAnswerApi &api,
                      QObject *parent = nullptr);

    // The party was matched: the preview opens.
    void begin(const QVariantMap &details);
    // The person's accept in the preview.
    void accept();
    // The person declines (skip, cancel, no answer in time).
    void sendDecline();
    // Every timer stops.
    void stop();
    // The screen is going: nothing more is reported.
    void dispose();
    void resetCountdown();

    [[nodiscard]] const QList<GroupMatchMember> &members() const { return _members; }
    [[nodiscard]] QVariantList membersVariant() const;
    [[nodiscard]] int gridColumns() const { return GroupMatchMember::columns(int(_members.size())); }
    [[nodiscard]] int acceptedCount() const { return _acceptedCount; }
    [[nodiscard]] int totalParticipantCount() const { return _totalParticipantCount; }
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] bool hasAccepted() const { return _hasAccepted; }
    [[nodiscard]] int countdownSeconds() const { return _countdownSeconds; }
    [[nodiscard]] bool isRingtoneRunning() const;
    [[nodiscard]] bool isPreviewOpen() const { return _phase == Phase::preview; }
    [[nodiscard]] std::optional<QString> roomId() const;

Q_SIGNALS:
    void membersChanged();
    void countsChanged();
    void hasAcceptedChanged();
    void countdownSecondsChanged();
    // The preview is open.
    void previewOpened();
    // The person accepted; the others are awaited.
    void waitingForOthers();
    // Everyone accepted: at once on the person's accept (revealed), or while
    // waiting (handed over after a moment).
    void acceptedOnAccept();
    void confirmedWhileWaiting();
    // Back to the party, with a notice when there is one.
    void returnToPartyRequested(const QString &notice);
    void tracked(const QString &event, const QVariantMap &properties);

private:
    enum class Phase { idle, preview, waiting, done };

    void _initMembers(const QVariantMap &details);
    void _updateFromAnswer(const QJsonObject &answer);
    void _startPreviewPolling(const QString &roomId);
    QCoro::Task<> _previewTick(QString roomId);
    void _startConfirmationPolling(const QString &roomId);
    QCoro::Task<> _confirmationTick(QString roomId);
    QCoro::Task<> _accept();
    // The countdown to _deadlineMs: shown in whole seconds, the group
    // declined when it runs out.
    void _runCountdown();
    QCoro::Task<> _countToOfferDeadline(QString roomId);
    void _autoSkip();
    void _sendDecline();
    void _finish(const QString &notice);
    ClockTimer *_periodic(qint64 ms);
    static void _cancel(QPointer<ClockTimer> &timer);

    const WaitingPartyOptions _options;
    AppServices &_services;
    MatchAnswerApi &_api;
    Phase _phase = Phase::idle;
    bool _stopped = false;
    std::optional<QString> _matchRoomId;
    QList<GroupMatchMember> _members;
    int _acceptedCount = 0;
    int _totalParticipantCount = 0;
    bool _hasAccepted = false;
    int _countdownSeconds = kCountdownSeconds;
    qint64 _deadlineMs = 0;
    QPointer<ClockTimer> _countdownTimer;
    QPointer<ClockTimer> _ringtoneTimer;
    QPointer<ClockTimer> _previewPollTimer;
    QPointer<ClockTimer> _confirmationPollTimer;
    QPointer<ClockTimer> _responseTimer;
};

} // namespace tovana
