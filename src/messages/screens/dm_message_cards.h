#pragma once

#include "clips/clip_request_answers.h"
#include "messages/dm_records.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovana {

class AppServices;

// The display fields of a structured message's card, or an empty map for a
// plain message. "kind" names the card: "call", "partyInvite",
// "partyDisbanded", "clipRequest", "clipStatus". Names come from the
// channel's participants by sender id, never from the message's JSON.
[[nodiscard]] QVariantMap dmCardFields(const DMMessage &message, const QList<DMParticipant> &participants,
                                       const QString &myUserId);

// Whether a card is drawn as the fact it claims; one that is not shows as a
// bubble of what its sender wrote. Any member can write any card, so a card
// stands only where this side can tell it holds:
// - a call: the two people of a one-to-one conversation, ended as a
//   caller's app writes it (missed, cancelled or timed out); a call's
//   length, or one still ringing, is only ever the sender's word;
// - a clip's answer: in a one-to-one conversation, answering a request for
//   that clip that the other person sent in this thread (`clipRequesters`:
//   clip id to whoever asked).
// Every other card stands (an invite is checked with the party itself).
[[nodiscard]] bool dmCardStands(const DMMessage &message, bool isGroup, const QHash<QString, QString> &clipRequesters);

// A party invite's intent as the lobby takes it: one of the three it knows,
// else "make_friends".
[[nodiscard]] QString knownPartyIntent(const QString &intent);
// "Fellowship • 2/4 members": the lobby's name for the party and its places.
[[nodiscard]] QString partyCardLine(const QString &label, qint64 memberCount, qint64 maxSize);

// Whether a clip's thumbnail may be loaded: https only, or plain http to
// this machine in a developer build (the stand-in).
[[nodiscard]] bool dmCardThumbnailAllowed(const QString &address, bool developerBuild);

// The cards' actions and the state they share in one conversation: the
// parties' statuses and the clips answered. A party's status is asked once
// when its first card shows, then again every kPartyRecheckMs while it is
// open, so a card never offers a party that has ended.
class DmConversationCards : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the conversation's controller")

    Q_PROPERTY(QStringList respondedClipIds READ respondedClipIds NOTIFY respondedClipsChanged)

public:
    // What the person reads when their answer to a clip request was not
    // recorded (the reason goes to the log).
    static inline const QString kClipAnswerFailed = ClipRequestAnswers::kAnswerFailed;
    static constexpr qint64 kPartyRecheckMs = 15000;

    DmConversationCards(AppServices &services, QObject *parent = nullptr);
    ~DmConversationCards() override;

    void setConversation(const DMChannel &channel, const QString &myUserId);
    // The clip answers found in the loaded thread.
    void noteMessages(const QList<DMMessage> &messages);

    [[nodiscard]] QStringList respondedClipIds() const;

    // "loading", "lobby", "expired" or the backend's status; the first call
    // for a party starts its one check.
    Q_INVOKABLE QString partyStatus(const QString &partyId);
    // After the party's check: its members now (-1 before), and whether the
    // person is one of them (their invite then opens the party again).
    Q_INVOKABLE int partyMemberCount(const QString &partyId) const;
    Q_INVOKABLE bool partyJoined(const QString &partyId) const;
    // The card's line with the members as they stand, or as sent.
    Q_INVOKABLE QString partyLine(const QString &partyId, const QString &label, int sentCount, int maxSize) const;
    Q_INVOKABLE bool clipAnswered(const QString &clipId) const;
    Q_INVOKABLE void acceptPartyInvite(const QString &partyId, const QString &intent);
    Q_INVOKABLE void declinePartyInvite(const QString &partyId, const QString &intent);
    // Only the person asked may answer: the card passes the request's sender.
    Q_INVOKABLE void answerClip(const QString &clipId, const QString &requesterId, bool approved);

signals:
    void partyStatusChanged(const QString &partyId);
    void respondedClipsChanged();
    void pageRequested(const QString &name, const QVariantMap &arguments);
    void errorRaised(const QString &text);

private:
    QCoro::Task<> _checkPartyStatus(QString partyId);
    void _recheckOpenParties();
    QCoro::Task<> _acceptPartyInvite(QString partyId, QString intent);

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tovana
