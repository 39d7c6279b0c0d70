#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <QCoroTask>

namespace tovana {

class AppServices;
class ClockTimer;
class MatchAnswerApi;

// Shows the partner's live video while their decision is pending. Without
// one, a peep fails to start and the wait goes on.
class PeepViewer
{
public:
    virtual ~PeepViewer() = default;
    // False when the viewer could not start.
    virtual QCoro::Task<bool> start(QJsonObject chimeCredentials) = 0;
    virtual QCoro::Task<> stop() = 0;
};

// The waiting screen's one-to-one path: a found match accepted on the
// person's behalf, then, until the partner answers, their answer polled
// every two seconds (and their camera shown once they peeped), for at most
// kResponseMs. It reports each turn by a signal; the screen's state machine
// follows them.
class WaitingPairMatch : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 2000;
    static constexpr qint64 kResponseMs = 25'000;

    WaitingPairMatch(QString token, AppServices &services, MatchAnswerApi &api, PeepViewer *peepViewer,
                     QObject *parent = nullptr);

    // Accepts the match in this room; reports both accepted at once or
    // starts waiting for the partner.
    QCoro::Task<> accept(QString roomId);
    // The wait ends (the queue reported the answer, a skip, a cancel).
    void stop();
    // Stops a running peep (and gives the meeting a moment to let go).
    QCoro::Task<> stopPeep();
    // A new search: the next match may peep again.
    void reset();
    void dispose();

    [[nodiscard]] bool isAccepting() const { return _accepting; }
    [[nodiscard]] bool isPeepActive() const { return _peepActive; }

Q_SIGNALS:
    void bothAccepted();
    void waitingForPartner();
    // The partner's answer, from the poll or the time limit.
    void partnerAccepted();
    void partnerDeclined();
    void noResponse();
    // The partner's camera takes the screen's place of the self-view.
    void peepStarting();
    void tracked(const QString &event, const QVariantMap &properties);

private:
    QCoro::Task<> _poll(QString roomId);
    QCoro::Task<> _subscribeToPeep(QString roomId);
    void _endWait();

    const QString _token;
    AppServices &_services;
    MatchAnswerApi &_api;
    PeepViewer *_peepViewer;
    bool _disposed = false;
    bool _accepting = false;
    bool _waiting = false;
    bool _peepSubscribed = false;
    bool _peepActive = false;
    QPointer<ClockTimer> _pollTimer;
    QPointer<ClockTimer> _responseTimer;
};

} // namespace tovana
