#pragma once

#include "messages/dm_records.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tovana {

class AppServices;

// One conversation's answers to the clip requests in it: the clips the
// person answered (their own answers found in the thread, and those given
// here), and giving an answer: the consent on the clips backend first, then
// the answer written into the conversation.
class ClipRequestAnswers : public QObject
{
    Q_OBJECT
public:
    // What the person reads when their answer was not recorded (the reason
    // goes to the log).
    static inline const QString kAnswerFailed = QStringLiteral(
        "Couldn't send your answer about this clip. Please try again.");

    explicit ClipRequestAnswers(AppServices &services, QObject *parent = nullptr);

    void setConversation(const QString &channelId, const QString &myUserId);
    // The answers found in the loaded thread.
    void noteMessages(const QList<DMMessage> &messages);

    [[nodiscard]] QStringList respondedClipIds() const { return _responded.values(); }
    [[nodiscard]] bool answered(const QString &clipId) const { return _responded.contains(clipId); }
    // Only the person asked may answer: the card passes the request's sender.
    void answer(const QString &clipId, const QString &requesterId, bool approved);

signals:
    void respondedChanged();
    void errorRaised(const QString &text);

private:
    QCoro::Task<> _answer(QString clipId, bool approved);

    AppServices &_services;
    QString _channelId;
    QString _myUserId;
    QSet<QString> _responded;
    QSet<QString> _answering;
};

} // namespace tovana
