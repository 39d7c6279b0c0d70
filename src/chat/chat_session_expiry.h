#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

class AnswerStreamController;
class AppServices;
class ChatComposer;
class ChatSessionContext;

// What the chat screen does when no token can be had for a send: the message
// waits as the person's draft (kept per person), they are told why once, are
// signed out and go to sign-in. The draft comes back into the composer when
// their chat screen opens again.
class ChatSessionExpiry : public QObject
{
    Q_OBJECT
public:
    ChatSessionExpiry(AppServices &services, ChatSessionContext &context, ChatComposer &composer,
                      AnswerStreamController &answers, QObject *parent = nullptr);

    // message is what could not be sent (empty: the composer's text);
    // bubbleId its bubble, 0 when the send stopped before it had one.
    void expire(QString message, quint64 bubbleId);
    // The session ended elsewhere (another request's token was refused): the
    // words in the composer wait as the person's draft.
    void keepDraft();
    // Puts the person's waiting draft into the open composer, once.
    void restoreDraft(const QString &userId);

private:
    QCoro::Task<> endSession();

    AppServices &_services;
    ChatSessionContext &_context;
    ChatComposer &_composer;
    AnswerStreamController &_answers;
    bool _expired = false; // told once; the screen closes for sign-in
};

} // namespace tovana
