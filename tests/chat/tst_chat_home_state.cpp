/*
 * Checks the chat screen's state object from a typed message to the stored result: sending,
 * streaming, retry, resume, history paging, deletion, bookmarks and sign-in loss. A test seeds the
 * backend or scripts one answer for a path, opens the state, acts on it, and waits with pump()
 * until no bubble is still being answered. Results are read in three places: the bubble list, the
 * requests the backend recorded, and the toasts or preferences left behind. Scripts and seeded
 * threads must be in place before the call that uses them. Many tests empty the list after
 * opening, so that bubble indexes start at 0.
 */
#include "../foundation/log_capture.h"
#include "chat/chat_animation_manager.h"
#include "chat/chat_home_state.h"
#include "chat/chat_message_list_model.h"
#include "chat/session_management_service.h"
#include "chat_screen_fixture.h"
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "platform/service_parts.h"
#include "routes_chat.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "chat/chat_composer.h"
#include "foundation/adjust_analytics_service.h"
#include "foundation/api_base_service.h"
#include "foundation/env_config.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/navigation_requests.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/analytics_sink.h"
#include "platform/attribution_sink.h"
#include "platform/back_button_dispatcher.h"
#include "platform/connectivity.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"
#include "platform/microphone_permission.h"
#include "voice/progressive_text_reveal_manager.h"
#include "voice/sentence_reveal_controller.h"
#include "voice/tts_service.h"
#include "voice/voice_recording_service.h"

#include <QImage>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using tovana::standin::Chunk;
using tovana::standin::Response;

class TestChatHomeState : public QObject, public ChatScreenFixture
{
    Q_OBJECT

    QStringList statuses() const
    {
        // A bubble without a status is written as "-". A question followed by a failed answer
        // therefore reads "-", "failed".
        QStringList out;
        for (const auto &b : _state->bubbles())
            out.append(b.status.value_or(u"-"_s));
        return out;
    }

    bool settled() const
    {
        // An empty list counts as settled too. A test that waits for a send can rely on this just
        // because the answer's placeholder is already in the list when the send call completes.
        for (const auto &b : _state->bubbles()) {
            // The resume's waiting bubble stands until history replaces it.
            if (b.status == u"processing"_s && b.responseText != u"Loading conversation..."_s)
                return false;
        }
        return true;
    }

    // Completes when the message has been handed over, not when its answer is in. Callers that
    // need the answer wait for settled() afterwards.
    void typeAndSend(const QString &text)
    {
        _state->setInputText(text);
        await(_state->sendCurrentMessage(u"send_button"_s));
    }

    // Adds question and answer pairs to the person's stored thread. Pairs are 10 seconds apart and
    // an answer follows its question by one: with i = 1 the question is at start + 10 and the
    // answer at start + 11.
    void seedThread(int pairs, double startSeconds)
    {
        auto &thread = chat().threads[userId()];
        for (int i = 0; i < pairs; ++i) {
            thread.append(QJsonObject{{u"message_text"_s, u"question %1"_s.arg(i)},
                                      {u"sender"_s, u"user"_s},
                                      {u"timestamp"_s, startSeconds + i * 10},
                                      {u"message_id"_s, u"m-%1"_s.arg(i)},
                                      {u"session_id"_s, u"s-1"_s}});
            // Stored answers carry their thinking and response tags, as the backend keeps them, so
            // loading history has to split them. The bubble for pair 3 gets "answer 3" as text and
            // "hm" as thinking.
            thread.append(
                QJsonObject{{u"message_text"_s, u"<thinking>hm</thinking><response>answer %1</response>"_s.arg(i)},
                            {u"sender"_s, u"assistant"_s},
                            {u"timestamp"_s, startSeconds + i * 10 + 1},
                            {u"assistant_message_id"_s, u"a-%1"_s.arg(i)},
                            {u"session_id"_s, u"s-1"_s}});
        }
    }

private Q_SLOTS:
    void init()
    {
        setUp();
        // Installed after setUp(), which creates the services, and before a test opens a state
        // that may ask for it.
        ServiceParts(_services->root()).set<Connectivity>(std::make_shared<FakeConnectivity>());
    }

    void cleanup() { tearDown(); }

    void blankInputIsBlocked()
    {
        auto &state = open();
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        typeAndSend(u"   "_s);
        // Neither a question nor a placeholder is added: the check comes before the list is
        // touched. The blocked attempt is still tracked.
        QVERIFY(state.bubbles().isEmpty());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toString(), u"Please enter a message"_s);
        QCOMPARE(tracked(u"send_button_blocked"_s), 1);
        QVERIFY(chat().messages.isEmpty());
    }

    void firstSendCreatesSessionAndStreamsIntoPlaceholder()
    {
        auto &state = open();
        // Opened without a session. Sending creates one, and it is known by the time the send call
        // completes, before the answer has arrived.
        QVERIFY(state.sessionId().isEmpty());
        typeAndSend(u"  hello there  "_s);
        QVERIFY(!state.sessionId().isEmpty());
        QVERIFY(state.inputText().isEmpty());
        QVERIFY(pump([&] { return settled(); }));

        QCOMPARE(state.bubbles().size(), 2);
        QCOMPARE(*state.bubbles().at(0).messageText, u"  hello there  "_s); // sent as typed
        const auto &answer = state.bubbles().at(1);
        QCOMPARE(*answer.status, u"success"_s);
        QVERIFY(answer.responseText->startsWith(u"Hello!"_s));
        // The thinking part must not leak into the visible text; it is kept in thinkingText,
        // checked next.
        QVERIFY(!answer.responseText->contains(u"thinking"_s));
        QVERIFY(!answer.thinkingText.value_or(QString()).isEmpty());
        QCOMPARE(chat().messages.size(), 1);
        // The message has to carry the session just created; otherwise it would belong to no
        // conversation the screen knows.
        QCOMPARE(chat().messages.first().value(u"session_id"_s).toString(), state.sessionId());

        // Repeated phases collapse to their latest report.
        const auto phases = state.agentPhases(answer.bubbleId);
        // One entry per phase remains. "understanding" keeps its first place in the list while its
        // status moves on to "completed".
        QCOMPARE(phases.size(), 2);
        QCOMPARE(phases.at(0).value(u"phase"_s).toString(), u"understanding"_s);
        QCOMPARE(phases.at(0).value(u"status"_s).toString(), u"completed"_s);
        QVERIFY(state.agentPhases(state.bubbles().at(0).bubbleId).isEmpty());
        // The answer arrived, so nothing is left to resume.
        QVERIFY(!Preferences::instance().getLastApiRequest());
    }

    void pictureOnlySendsImageMarker()
    {
        QTemporaryDir dir;
        const auto source = dir.filePath(u"big.png"_s);
        // Wider than the limit on purpose. Scaling 3000 to 1920 is a factor of 0.64, which takes
        // the height from 1000 to 640 and keeps the proportions.
        QImage big(3000, 1000, QImage::Format_RGB32);
        big.fill(Qt::blue);
        QVERIFY(big.save(source));

        auto &state = open();
        QVERIFY(state.takePickedImage(source));
        // Picking a picture opens the text bar, so the person can see it and add words.
        QVERIFY(state.isTextInputMode());
        const QImage prepared(state.pendingImagePath());
        QCOMPARE(prepared.width(), 1920);
        QCOMPARE(prepared.height(), 640);

        // Enter alone never sends a picture; the send button does.
        QVERIFY(!state.handleEditorKey(Qt::Key_Return, Qt::NoModifier));
        typeAndSend(QString());
        QVERIFY(pump([&] { return settled(); }));
        // The bubble needs some text even when none was typed, so the marker takes its place; the
        // picture itself travels in the request's image field.
        QCOMPARE(*state.bubbles().at(0).messageText, u"[Image]"_s);
        QVERIFY(state.bubbles().at(0).imagePath.has_value());
        QVERIFY(!chat().messages.first().value(u"image"_s).toString().isEmpty());
        // Cleared on sending, or the same picture would go out with the next message as well.
        QVERIFY(state.pendingImagePath().isEmpty());
    }

    void enterKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("keyDown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sends");
        QTest::newRow("return") << int(Qt::Key_Return) << 0 << true << u"hi"_s << true;
        // The keypad's Enter arrives with a modifier set. This row makes sure it is not treated
        // like Shift, which blocks sending.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << u"hi"_s << true;
        QTest::newRow("shift+return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << u"hi"_s << false;
        QTest::newRow("key up") << int(Qt::Key_Return) << 0 << false << u"hi"_s << false;
        QTest::newRow("other key") << int(Qt::Key_A) << 0 << true << u"hi"_s << false;
        QTest::newRow("blank text") << int(Qt::Key_Return) << 0 << true << u"  "_s << false;
    }

    void enterKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, keyDown);
        QFETCH(QString, text);
        QFETCH(bool, sends);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        // A session without stored messages shows one waiting bubble, so the count is compared
        // with this start value instead of with zero.
        const auto before = state.bubbles().size();
        state.setInputText(text);
        // The return value says whether the key was taken for sending. Where it is false, the
        // editor is left to handle the key itself.
        QCOMPARE(state.handleEditorKey(key, modifiers, keyDown), sends);
        QVERIFY(pump([&] { return settled(); }));
        // A send adds the question and the placeholder for its answer, hence two; a key that does
        // not send adds nothing.
        QCOMPARE(state.bubbles().size(), before + (sends ? 2 : 0));
    }

    void failedStartThenRetryFillsThatBubble()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        (**_backend).http().script("POST", u"/talkToTovana/stream/v3"_s, Response::error(400, u"nope"_s));
        typeAndSend(u"hello one"_s);
        QVERIFY(pump([&] { return settled(); }));
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"failed"_s}));
        // The person sees a fixed sentence. The server's own text, "nope", does not reach the
        // bubble.
        QCOMPARE(*state.bubbles().at(1).responseText, u"Connection error. Please try again."_s);

        // The scripted refusal was used up by the first message, so this one gets the backend's
        // normal answer.
        typeAndSend(u"tell me about sleep"_s);
        QVERIFY(pump([&] { return settled(); }));
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"failed"_s, u"-"_s, u"success"_s}));
        const auto secondAnswer = *state.bubbles().at(3).responseText;

        // The index is that of the failed answer; the text to resend comes from the question in
        // front of it. The answer's bubble is reused, so the list keeps its four entries.
        state.retryMessage(1);
        QCOMPARE(*state.bubbles().at(1).status, u"processing"_s);
        QVERIFY(pump([&] { return settled(); }));
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"success"_s, u"-"_s, u"success"_s}));
        QVERIFY(state.bubbles().at(1).responseText->startsWith(u"Hello!"_s));
        // The retried answer belongs to row 1 although row 3 is newer. Writing to the last bubble
        // instead would overwrite this text.
        QCOMPARE(*state.bubbles().at(3).responseText, secondAnswer);
        QCOMPARE(chat().messages.last().value(u"message"_s).toString(), u"hello one"_s);
    }

    // An answer whose stream ends before its end marker (the backend went
    // away) fails with a retry, keeping whatever text had arrived.
    void answerCutOffMidStream_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("content");
        // The thinking tokens come first and are complete, so just the two pieces after them count
        // as kept text: "Hello, " and "how are".
        QTest::newRow("after some text") << QList<QByteArray>{"data: {\"token\":\"<thinking>\"}\n",
                                                              "data: {\"token\":\"hm\"}\n",
                                                              "data: {\"token\":\"</thinking>\"}\n",
                                                              "data: {\"token\":\"Hello, \"}\n",
                                                              "data: {\"token\":\"how are\"}\n"}
                                         << u"Hello, how are"_s << u"cutOff"_s;
        // A phase report is not answer text. With nothing to keep, the row is drawn as a plain
        // failure and not as a cut-off answer.
        QTest::newRow("before any text") << QList<QByteArray>{"event: phase\ndata: {\"phase\":\"understanding\"}\n"}
                                         << QString() << u"failed"_s;
    }

    void answerCutOffMidStream()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, kept);
        QFETCH(QString, content);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        // No end marker is sent and no length announced, so the connection closes normally. The
        // missing marker is the sole sign that the answer is incomplete.
        Response cut;
        cut.status = 200;
        cut.withHeader("Content-Type", "text/event-stream");
        for (const auto &piece : pieces)
            cut.chunks.append(Chunk{piece, 0});
        (**_backend).http().script("POST", u"/talkToTovana/stream/v3"_s, cut);
        typeAndSend(u"hello there"_s);
        QVERIFY(pump([&] { return settled(); }));
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"failed"_s}));
        QCOMPARE(state.bubbles().at(1).responseText.value_or(QString()), kept);

        ChatMessageListModel model;
        model.setState(&state);
        QCOMPARE(model.row(1).assistantContent, content);
        QVERIFY(model.row(1).showsRetry);

        // A retry replaces the partial text: the new answer starts afresh with "Hello!" and is not
        // appended to what was kept.
        state.retryMessage(1);
        QVERIFY(pump([&] { return settled(); }));
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"success"_s}));
        QVERIFY(state.bubbles().at(1).responseText->startsWith(u"Hello!"_s));
        // The same model object is read again, so it has to follow the state's changes without
        // being attached anew.
        QCOMPARE(model.row(1).assistantContent, u"rendered"_s);
    }

    // The backend refuses the stored token (its signing key changed): one
    // forced refresh through the identity service, and the message goes again.
    void refusedTokenIsRefreshedAndTheMessageSentAgain()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        // Read before the key changes, so the first request can be shown to have used this token.
        const auto stale = state.authToken();
        (**_backend).tokens().rotateKey();
        // Made after the key change and therefore accepted. It must differ from the old token for
        // the two header checks to mean anything.
        const auto fresh = (**_backend).demoToken();
        (*_identity)->refreshedIdToken = fresh;

        typeAndSend(u"hello after a restart"_s);
        QVERIFY(pump([&] { return settled(); }));
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"success"_s}));
        QCOMPARE((*_identity)->forcedFetchCount, 1);
        const auto sent = (**_backend).http().requestsTo(u"/talkToTovana/stream/v3"_s);
        // Both attempts are visible here, the refused one first. chat().messages at the end counts
        // just the accepted messages.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).header("authorization"), (u"Bearer "_s + stale).toLatin1());
        QCOMPARE(sent.at(1).header("authorization"), (u"Bearer "_s + fresh).toLatin1());
        // The new token is written back to the preferences too; otherwise the next start would
        // begin with the refused one again.
        QCOMPARE(await(Preferences::instance().getToken()).value_or(QString()), fresh);
        QCOMPARE(state.authToken(), fresh); // the next send starts with it

        typeAndSend(u"hello again"_s);
        QVERIFY(pump([&] { return settled(); }));
        // Unchanged after a second message, so the refresh was done once and not for each send.
        QCOMPARE((*_identity)->forcedFetchCount, 1);
        QCOMPARE(chat().messages.size(), 2);
    }

    // No new token to be had: the person is told, sent to sign-in, and finds
    // the message back in the composer when the chat opens again.
    void expiredSessionKeepsTheMessageAndAsksForSignIn_data()
    {
        QTest::addColumn<QString>("session");
        QTest::newRow("refused on the stream") << u"s-1"_s;
        // With no session the first request is the one that creates it, so the refusal comes
        // before any streaming begins.
        QTest::newRow("refused on the session creation") << QString();
    }

    void expiredSessionKeepsTheMessageAndAsksForSignIn()
    {
        QFETCH(QString, session);
        // The redirect flag belongs to the whole process. It is cleared before and after, so that
        // no other test's sign-in request influences this one.
        ApiBaseService::clearAuthRedirectInProgress();
        auto &state = open(session);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        (**_backend).tokens().rotateKey();
        (*_identity)->signedIn = false; // the identity service lost the session as well

        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        QSignalSpy signInAsked(&NavigationRequests::instance(), &NavigationRequests::signInRequested);
        typeAndSend(u"words I do not want to lose"_s);
        // Being settled is not enough: without the second condition the checks could run before
        // the sign-in request has been made.
        QVERIFY(pump([&] { return settled() && signInAsked.size() == 1; }));
        QCOMPARE(toasts.last().at(0).toString(), u"Session expired. Please login again."_s);
        QCOMPARE(state.inputText(), u"words I do not want to lose"_s);
        // Checked for the streaming case alone, where a placeholder for the answer had been added
        // before the refusal.
        if (!session.isEmpty())
            QCOMPARE(*state.bubbles().last().status, u"failed"_s);
        QVERIFY(!Preferences::instance().getLastApiRequest()); // nothing is resent behind the person's back
        QCOMPARE((*_identity)->signOutCount, 1); // the sign-in screen must not take the dead session for a live one
        QVERIFY(chat().messages.isEmpty());

        // Signed in again: the chat screen opens with the message waiting.
        state.dispose();
        // The first screen is closed and destroyed before the next one opens, so the text found
        // later must have been kept outside of it.
        _state.reset();
        (**_backend).tokens().rotateKey();
        (*_identity)->signedIn = true;
        (*_identity)->idToken = (**_backend).demoToken();
        // The key was changed once more, so the saved token has to be replaced by one signed with
        // the new key.
        signIn((*_identity)->idToken);
        auto &again = open(session);
        QVERIFY(pump([&] { return !again.isLoadingHistory(); }));
        QCOMPARE(again.inputText(), u"words I do not want to lose"_s);
        // The restored words would be hidden with the text bar closed, so it opens along with
        // them.
        QVERIFY(again.isTextInputMode());
        ApiBaseService::clearAuthRedirectInProgress();
    }

    // The session ends on some other request (its token refused, no new one
    // to be had): the words typed and not sent wait for the same person's
    // next chat screen, and for no one else's.
    void wordsTypedWhenTheSessionEndsElsewhereWaitForTheSamePerson()
    {
        auto &state = open();
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.setInputText(u"half a thought"_s);
        // Stands for a refusal on some unrelated request: the chat screen learns of it just
        // through this shared signal and has to put its unsent text aside.
        NavigationRequests::instance().requestSignIn();
        state.dispose();
        _state.reset();

        // Someone else signs in on this computer: their chat opens empty.
        (*_identity)->idToken = (**_backend).secondToken();
        // Token and user id are changed together, since the kept text is tied to a person and both
        // values say who is signed in.
        await(Preferences::instance().saveUserToken((**_backend).secondToken()));
        await(Preferences::instance().saveUserId((**_backend).second().userId));
        auto &other = open();
        QVERIFY(pump([&] { return !other.isLoadingHistory(); }));
        QVERIFY(other.inputText().isEmpty());
        other.dispose();
        _state.reset();

        (*_identity)->idToken = (**_backend).demoToken();
        // Back to the first person. The text must have survived the other person's visit, not
        // merely have been hidden from it.
        signIn((**_backend).demoToken());
        auto &again = open();
        QVERIFY(pump([&] { return !again.isLoadingHistory(); }));
        QCOMPARE(again.inputText(), u"half a thought"_s);
    }

    // A person's words are content, not diagnostics: with every debug line
    // on, neither the message nor the answer reaches the log.
    void messagesAreNeverLogged()
    {
        QLoggingCategory::setFilterRules(u"tovana.*=true"_s);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        // Capturing starts once the screen is loaded, so the lines checked are those of sending,
        // answering and reloading.
        LogCapture capture;
        typeAndSend(u"my private thoughts about sleep"_s);
        QVERIFY(pump([&] { return settled(); }));
        QCOMPARE(state.bubbles().last().status.value_or(QString()), u"success"_s);
        // Takes the same words along a second path: they now come back from the backend and are
        // parsed as history.
        await(state.getChatHistory(false)); // the thread now holds both
        // The rules apply to the whole process, so they are reset before the loop, where a failing
        // check would leave the test early.
        QLoggingCategory::setFilterRules({});
        // An empty capture would let the loop below pass without having looked at anything.
        QVERIFY(!capture.lines().isEmpty());
        for (const auto &line : capture.lines()) {
            QVERIFY2(!line.contains(u"private thoughts"_s), qPrintable(line));
            QVERIFY2(!line.contains(u"wind-down"_s), qPrintable(line)); // the answer
        }
    }

    // One answer at a time: a message sent, spoken or retried while an answer
    // streams does not cut that answer off. The typed text waits in the field
    // (the send button is off), a spoken one goes once the answer is in.
    void aSendWhileAnAnswerStreamsWaitsForIt_data()
    {
        QTest::addColumn<bool>("spoken");
        QTest::newRow("typed") << false;
        QTest::newRow("spoken") << true;
    }
    void aSendWhileAnAnswerStreamsWaitsForIt()
    {
        QFETCH(bool, spoken);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        // The first answer streams for a while.
        Response slow;
        slow.status = 200;
        slow.withHeader("Content-Type", "text/event-stream");
        // The first piece arrives at once and the second is held back for 1500 ms. That gap is
        // when the second message and the retry are tried.
        slow.chunks = {Chunk{"data: {\"token\":\"Partial\"}\n\n", 0},
                       Chunk{"data: {\"token\":\" and whole.\"}\n\n", 1500}, Chunk{"data: [DONE]\n\n", 0}};
        (**_backend).http().script("POST", u"/talkToTovana/stream/v3"_s, slow);
        QSignalSpy answering(&state, &ChatHomeState::isAnsweringChanged);
        typeAndSend(u"first"_s);
        // The second message must come while the answer is partly in, so the test waits for
        // exactly this text.
        QVERIFY(pump([&] { return state.bubbles().at(1).responseText == u"Partial"_s; }));
        QVERIFY(state.isAnswering());

        if (spoken) {
            // Spoken text is sent by itself after the composer's delay. Advancing by that delay
            // makes the automatic send fall due in the middle of the stream.
            state.onTranscriptionComplete(u"hello second"_s);
            (*_clock)->advance(ChatComposer::kAutoSendDelayMs);
        } else {
            typeAndSend(u"hello second"_s);
        }
        // A retry of the answer that is still streaming must be ignored too. The unchanged bubble
        // count and the waiting text below cover both attempts.
        state.retryMessage(1);
        QCOMPARE(state.bubbles().size(), 2);
        QCOMPARE(state.inputText(), u"hello second"_s);
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"processing"_s}));

        QVERIFY(pump([&] { return state.bubbles().at(1).status == u"success"_s; }));
        QCOMPARE(*state.bubbles().at(1).responseText, u"Partial and whole."_s);
        // At least two changes, on and off. A spoken message may already have begun the next
        // answer, which adds another, so no exact number is asked for.
        QVERIFY(answering.size() >= 2);
        // Typed text needs a second press of the send button, while spoken text leaves by itself
        // when the answer is in.
        if (!spoken) {
            QVERIFY(!state.isAnswering());
            typeAndSend(state.inputText());
        }
        // settled() alone can be true between the two answers; asking for four bubbles makes the
        // wait cover the second exchange.
        QVERIFY(pump([&] { return state.bubbles().size() == 4 && settled(); }));
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"success"_s, u"-"_s, u"success"_s}));
        QCOMPARE(*state.bubbles().at(2).messageText, u"hello second"_s);
        QVERIFY(state.bubbles().at(3).responseText->startsWith(u"Hello!"_s));
        QVERIFY(state.inputText().isEmpty());
        // The scripted first answer is not recorded; the second message went once.
        QCOMPARE(chat().messages.size(), 1);
        QCOMPARE(chat().messages.last().value(u"message"_s).toString(), u"hello second"_s);
    }

    void phaseEventsAreValidated()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        Response r;
        r.status = 200;
        r.withHeader("Content-Type", "text/event-stream");
        // The three events test different gaps: a phase that is a number, a phase with just a
        // name, and one with just a status.
        r.chunks = {Chunk{"event: phase\ndata: {\"type\":\"phase\",\"phase\":5}\n\n", 0},
                    Chunk{"event: phase\ndata: {\"type\":\"phase\",\"phase\":\"search\"}\n\n", 0},
                    Chunk{"event: phase\ndata: {\"type\":\"phase\",\"status\":\"running\"}\n\n", 0},
                    Chunk{"data: {\"token\":\"Done.\"}\n\n", 0}, Chunk{"data: [DONE]\n\n", 0}};
        (**_backend).http().script("POST", u"/talkToTovana/stream/v3"_s, r);
        typeAndSend(u"go"_s);
        QVERIFY(pump([&] { return settled(); }));
        const auto phases = state.agentPhases(state.bubbles().at(1).bubbleId);
        // The numeric phase is dropped, so "search" becomes the first entry. The event without a
        // name is kept and still gets a title that is text, so the display has something to show.
        QCOMPARE(phases.size(), 2);
        QCOMPARE(phases.at(0).value(u"title"_s).toString(), u"search"_s);
        QVERIFY(phases.at(1).value(u"title"_s).isString());
        // Bad phase events must not spoil the answer: the token after them still arrives as usual.
        QCOMPARE(*state.bubbles().at(1).responseText, u"Done."_s);
    }

    void resume_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("session");
        QTest::addColumn<int>("indexOffset"); // relative to the bubble count
        QTest::addColumn<bool>("resent");
        QTest::newRow("29 min, index = count") << qint64(29 * 60'000) << u"s-1"_s << 0 << true;
        // This row and the next enclose the age limit: 30 minutes and 59 seconds is still
        // accepted, 31 minutes is not.
        QTest::newRow("30m59s still used") << qint64(30 * 60'000 + 59'000) << u"s-1"_s << 0 << true;
        QTest::newRow("31 min dropped") << qint64(31 * 60'000) << u"s-1"_s << 0 << false;
        QTest::newRow("other session") << qint64(60'000) << u"s-2"_s << 0 << false;
        // One seeded pair gives two bubbles. An index of 2 points to the next free place and is
        // accepted; 2 + 2 = 4 leaves a gap, so the record does not fit this list.
        QTest::newRow("index beyond list") << qint64(60'000) << u"s-1"_s << 2 << false;
    }

    void resume()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, session);
        QFETCH(int, indexOffset);
        QFETCH(bool, resent);
        seedThread(1, 1'700'000'000);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        const int count = int(state.bubbles().size());
        // Saved at the current virtual time. The clock is then moved on by ageMs, which gives the
        // record its age without waiting.
        Preferences::instance().saveLastApiRequest(session, u"hello again"_s, QString::number(count + indexOffset));
        (*_clock)->setNow((*_clock)->nowMs() + ageMs);

        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        await(state.checkForPendingRequests());
        QVERIFY(pump([&] { return settled(); }));
        QCOMPARE(chat().messages.size(), resent ? 1 : 0);
        // One bubble is added, not two: the resumed bubble carries the question and receives the
        // answer as well.
        QCOMPARE(state.bubbles().size(), count + (resent ? 1 : 0));
        if (resent) {
            QCOMPARE(toasts.first().at(0).toString(), u"Resuming previous conversation..."_s);
            QCOMPARE(*state.bubbles().last().messageText, u"hello again"_s);
            QCOMPARE(*state.bubbles().last().status, u"success"_s);
        } else {
            // A record that cannot be used is also removed, so it is not examined again at the
            // next start.
            QVERIFY(!Preferences::instance().getLastApiRequest());
        }
    }

    void resumeResendsInterruptedPlaceholder()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        (**_backend).http().script("POST", u"/talkToTovana/stream/v3"_s, Response::error(400, u"nope"_s));
        typeAndSend(u"hello interrupted"_s);
        QVERIFY(pump([&] { return settled(); }));
        // This record is what the next step works from; without it the resume would have nothing
        // to send.
        QVERIFY(Preferences::instance().getLastApiRequest()); // a failure keeps the record

        await(state.checkForPendingRequests());
        QVERIFY(pump([&] { return settled(); }));
        // The failed placeholder is filled in place. Its index lies inside the list, unlike in the
        // resume rows above, so no bubble is added.
        QCOMPARE(statuses(), (QStringList{u"-"_s, u"success"_s}));
        // The refused first try was answered by the script and not recorded, leaving the resent
        // message as the single entry.
        QCOMPARE(chat().messages.size(), 1);
    }

    void historyPagesInOrder()
    {
        // With the three items added below, the thread holds 17. The first page takes the newest
        // 10 and the second the remaining 7.
        seedThread(7, 1'700'000'000); // 14 items
        // Two items at one time are ordered by id as text.
        chat().threads[userId()].append(QJsonObject{{u"message_text"_s, u"nine"_s},
                                                    {u"sender"_s, u"user"_s},
                                                    {u"timestamp"_s, 1'700'000'500.0},
                                                    {u"message_id"_s, u"x-9"_s}});
        chat().threads[userId()].append(QJsonObject{{u"message_text"_s, u"ten"_s},
                                                    {u"sender"_s, u"user"_s},
                                                    {u"timestamp"_s, 1'700'000'500.0},
                                                    {u"message_id"_s, u"x-10"_s}});
        chat().threads[userId()].append(
            QJsonObject{{u"message_text"_s, u"sys"_s}, {u"sender"_s, u"system"_s}, {u"timestamp"_s, 1'700'000'600.0}});
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory() && state.paginationEnabled(); }));
        QCOMPARE(state.bubbles().size(), 9); // 10 items, the system one dropped
        // Compared as text, "x-10" comes before "x-9" because 1 sorts before 9, so "ten" stands
        // first although it was stored second.
        QCOMPARE(*state.bubbles().at(7).messageText, u"ten"_s);
        QCOMPARE(*state.bubbles().at(8).messageText, u"nine"_s);
        QVERIFY(state.hasMoreHistory());
        const auto newestIds = state.bubbles().last().bubbleId;
        // The page is made of the three added items and the last seven seeded ones. Counting from
        // 0, the seventh seeded item is the answer of pair 3, so the page starts with an answer
        // whose question is on the older page.
        QCOMPARE(*state.bubbles().at(0).responseText, u"answer 3"_s);
        QCOMPARE(*state.bubbles().at(0).thinkingText, u"hm"_s);

        // A position this close to the top asks for the older page. The second call must not start
        // another load, or the same page would be added twice.
        state.onScrolled(30, 2000);
        state.onScrolled(20, 2000); // a page is already loading
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        // The 9 bubbles already shown plus the 7 older ones. Nothing is left after that, so
        // hasMoreHistory() turns false.
        QCOMPARE(state.bubbles().size(), 16);
        QVERIFY(!state.hasMoreHistory());
        QCOMPARE(*state.bubbles().first().messageText, u"question 0"_s);
        // The newest bubble keeps its id when older ones are put in front; other state is attached
        // to bubbles through this id.
        QCOMPARE(state.bubbles().last().bubbleId, newestIds);
        for (int i = 1; i < 16; ++i)
            QVERIFY(state.bubbles().at(i - 1).timestamp <= state.bubbles().at(i).timestamp);
        QVERIFY(state.userScrolledUp());
    }

    // The screen runs its animation manager: started with it, holding the
    // back button and the list's scrolling, and let go when it closes.
    void animationManagerLivesWithTheScreen()
    {
        auto &dispatcher = BackButtonDispatcher::instance();
        // Other handlers may be registered already, so the checks compare with this count: one
        // more while open, the same again once closed.
        const int before = dispatcher.count();
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        auto *manager = state.animationManager();
        QVERIFY(manager && manager->isInitialized());
        QCOMPARE(dispatcher.count(), before + 1);

        ChatMessageListModel model;
        model.setState(&state);
        model.viewScrolled(400, 900);
        // The position falls from 400 to 300 although the extent grows, which is read as the
        // person scrolling up. It is reported through the model, the way the list would do it.
        model.viewScrolled(300, 1000);
        QVERIFY(state.userScrolledUp());

        state.dispose();
        // The pointer is still valid here: dispose() ends the manager's work, while the state that
        // owns it has not been destroyed.
        QVERIFY(manager->isDisposed());
        QCOMPARE(dispatcher.count(), before);
    }

    // Older pages go in front of the list; an answer half revealed at the
    // end must stay half revealed, and on its own bubble.
    void pagingInOlderHistoryKeepsRevealsOnTheirBubbles()
    {
        seedThread(7, 1'700'000'000);
        const auto latest = u"Stars shine at night. The moon reflects the sun. Planets wander slowly."_s;
        // Replaces the text of the newest answer. Three sentences are needed so that one visible
        // sentence differs from a complete answer.
        chat().threads[userId()].last()[u"message_text"_s] = u"<response>%1</response>"_s.arg(latest);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory() && state.paginationEnabled(); }));
        (*_clock)->advance(ChatHomeState::kRevealLoadedDelayMs);
        // Lets the reveal of the loaded answers, just made due by the clock, finish before the
        // test sets up its own.
        pump([] { return false; }, 20);
        const int before = int(state.bubbles().size());
        const quint64 latestId = state.bubbles().last().bubbleId;
        // The first page holds 10 bubbles, so this is index 7. Ahead of the page stand four older
        // items, making it item 11 of the thread, the answer of pair 5.
        const quint64 olderId = state.bubbles().at(before - 3).bubbleId; // "answer 5"
        QCOMPARE(*state.bubbles().last().responseText, latest);

        // The latest answer is being revealed in both ways.
        auto &progressive = ProgressiveTextRevealManager::instance();
        const auto sentences = QStringList{u"Stars shine at night."_s, u"The moon reflects the sun."_s,
                                           u"Planets wander slowly."_s};
        // Puts the bubble back to its first sentence, since loading may already have shown it in
        // full.
        progressive.initializeSentences(latestId, sentences);
        state.sentenceReveal()->startReveal(latestId, latest, true);
        QCOMPARE(state.sentenceReveal()->getVisibleSentenceCount(latestId), 1);
        QCOMPARE(progressive.getVisibleSentenceCount(latestId), 1);
        QCOMPARE(progressive.getVisibleSentenceCount(olderId), 1);

        state.onScrolled(30, 2000);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        (*_clock)->advance(ChatHomeState::kRevealLoadedDelayMs);
        pump([] { return false; }, 20);
        const int after = int(state.bubbles().size());
        // Guards the test: if no older bubbles had been put in front, no position would have moved
        // and the checks below would be empty.
        QVERIFY(after > before);

        // Same bubbles, same reveal state, whatever their new positions.
        QCOMPARE(state.bubbles().last().bubbleId, latestId);
        // Loading a page triggers a reveal of loaded answers. It must skip the bubble already in
        // progress, or this would jump from 1 to 3.
        QCOMPARE(state.sentenceReveal()->getVisibleSentenceCount(latestId), 1);
        QCOMPARE(progressive.getVisibleSentenceCount(latestId), 1);
        QCOMPARE(progressive.getVisibleSentenceCount(olderId), 1);
        // Compares the sentences themselves: a count of 1 alone would not show that the older
        // bubble still has its own text.
        QCOMPARE(*progressive.getSentences(olderId), QStringList{u"answer 5"_s});
        // The paged-in answers are shown whole.
        const quint64 pagedId = state.bubbles().at(1).bubbleId; // "answer 0"
        QCOMPARE(*state.bubbles().at(1).responseText, u"answer 0"_s);
        QCOMPARE(progressive.getVisibleSentenceCount(pagedId), 1);
        QVERIFY(!state.sentenceReveal()->isRevealActive(pagedId));

        // Drawn: only the last row shows the latest answer, one sentence of it.
        ChatMessageListModel model;
        model.setState(&state);
        QCOMPARE(model.row(after - 1).renderMode, u"RevealedSentences"_s);
        QCOMPARE(model.row(after - 1).visibleCount, 1);
        QVERIFY(model.row(after - 1).sentences.join(u' ').contains(u"Stars"_s));
        // The rows above the last one are searched for the newest answer's text, which would
        // appear there if reveal state had stayed at an old position.
        for (int i = 0; i < after - 1; ++i) {
            const auto &row = model.row(i);
            QVERIFY2(!row.renderText.contains(u"Stars"_s) && !row.sentences.join(u' ').contains(u"Stars"_s),
                     qPrintable(u"row %1"_s.arg(i)));
        }
    }

    // The overlay of an opening session waits on a request without a time
    // limit: it goes once the first page is in, and the person can stop
    // waiting before that.
    void sessionLoadingOverlayEnds_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("when the page is in") << false;
        QTest::newRow("cancelled while waiting") << true;
    }

    void sessionLoadingOverlayEnds()
    {
        QFETCH(bool, cancel);
        seedThread(1, 1'700'000'000);
        // An empty page held back for 600 ms keeps the loading state visible long enough to be
        // examined.
        Response slow = Response::json(QJsonObject{{u"messages"_s, QJsonArray{}}});
        slow.delayMs = 600;
        (**_backend).http().script("GET", u"/getConversationThread"_s, slow);
        _state = std::make_unique<ChatHomeState>();
        auto &state = *_state;
        // Started by hand through a probe and not with open(), because the test has to look at the
        // screen while initialize() is still running.
        TaskProbe<void> start(state.initialize(ChatHomeState::Arguments{u"s-1"_s, {}, {}, {}}));
        QVERIFY(state.sessionLoadingShown());
        // 100 ms of the 600 ms delay pass, so the request has been sent and its answer is still
        // outstanding.
        pump([] { return false; }, 100);
        QVERIFY(state.isLoadingHistory());
        QVERIFY(state.sessionLoadingShown());
        if (cancel) {
            // Just the overlay is dismissed. The load goes on, and the wait below still expects
            // start-up to complete.
            state.cancelSessionLoading();
            QVERIFY(!state.sessionLoadingShown());
        }
        QVERIFY(pump([&] { return start.done(); }));
        QVERIFY(!state.sessionLoadingShown());
    }

    void emptyThreadShowsWaitingThenGreeting()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        QCOMPARE(state.bubbles().size(), 1);
        // Opening a session treats an empty thread as an answer that may still be on its way, so
        // it waits instead of greeting.
        QCOMPARE(*state.bubbles().first().responseText, u"Loading conversation..."_s);
        QVERIFY(!state.hasMoreHistory());
        // A later first-page load that is not a resume greets instead.
        await(state.getChatHistory(false));
        QCOMPARE(state.bubbles().size(), 1);
        QCOMPARE(*state.bubbles().first().responseText, u"Hi, I'm Tovana. How are you feeling today?"_s);
    }

    void failedPages()
    {
        // Fourteen items are more than one page of ten, so a cursor to older history exists after
        // opening.
        seedThread(7, 1'700'000'000);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        const auto cursor = state.historyCursor();
        QVERIFY(cursor.has_value());

        // A failed older page changes nothing and keeps the cursor.
        (**_backend).http().script("GET", u"/getConversationThread"_s, Response::error(400, u"bad"_s));
        const auto shown = state.bubbles().size();
        await(state.loadMoreHistory());
        QCOMPARE(state.bubbles().size(), shown);
        // With the cursor unchanged, a later attempt asks for the same page again and no history
        // is skipped.
        QCOMPARE(state.historyCursor(), cursor);

        // A failed first page outside a resume leaves only the greeting.
        (**_backend).http().script("GET", u"/getConversationThread"_s, Response::error(400, u"bad"_s));
        await(state.getChatHistory(false));
        // The bubbles shown before are gone: a first page replaces the list, so its failure must
        // leave something to look at.
        QCOMPARE(state.bubbles().size(), 1);
        QCOMPARE(*state.bubbles().first().responseText, u"Hi, I'm Tovana. How are you feeling today?"_s);
    }

    void deleteRestoresOnFailure_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("deleted") << false;
        QTest::newRow("restored") << true;
    }

    void deleteRestoresOnFailure()
    {
        QFETCH(bool, fails);
        seedThread(2, 1'700'000'000);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        QCOMPARE(state.bubbles().size(), 4);
        // Row 1 is the answer of pair 0, stored as "a-0". The id is taken before deleting, to find
        // the bubble again afterwards.
        const auto id = state.bubbles().at(1).bubbleId;
        if (fails)
            (**_backend).http().script("DELETE", u"/deleteMessage"_s, Response::error(400, u"cannot"_s));
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        await(state.deleteMessage(1));
        QCOMPARE(state.bubbles().size(), fails ? 4 : 3);
        // A restored bubble returns to its old row with its old id, as if it had not been touched;
        // a deleted one is no longer found.
        QCOMPARE(state.indexOfBubble(id), fails ? 1 : -1);
        if (fails) {
            // The mark set during the request has to be cleared, or the restored bubble would go
            // on looking as if it were being deleted.
            QVERIFY(!state.bubbles().at(1).isDeleting);
            QCOMPARE(toasts.last().at(0).toString(), u"Failed to delete message"_s);
        } else {
            const auto body = chat().deleteRequests.last();
            QCOMPARE(body.value(u"message_id"_s).toString(), u"a-0"_s);
            QCOMPARE(body.value(u"sender"_s).toString(), u"assistant"_s);
            // The time travels as text and keeps its decimal: the start of 1700000000 plus one
            // second for the answer becomes "1700000001.0".
            QCOMPARE(body.value(u"timestamp"_s).toString(), u"1700000001.0"_s);
            QCOMPARE(chat().threads[userId()].size(), 3);
        }
    }

    void deleteWithoutSessionArgumentKeepsBubble()
    {
        auto &state = open();
        typeAndSend(u"hello"_s);
        QVERIFY(pump([&] { return settled(); }));
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        // The send has created a session by now, but the screen was opened without one and
        // deletion goes by that, so it is refused and the bubble stays.
        await(state.deleteMessage(0));
        QCOMPARE(state.bubbles().size(), 2);
        QCOMPARE(toasts.last().at(0).toString(), u"Unable to delete message"_s);
    }

    void bookmarkBodies()
    {
        seedThread(1, 1'700'000'000);
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        typeAndSend(u"hello"_s);
        QVERIFY(pump([&] { return settled(); }));
        // One loaded pair followed by one sent pair: rows 0 and 1 come from history, rows 2 and 3
        // were made on this screen.
        QCOMPARE(state.bubbles().size(), 4);

        await(state.handleSaveAction(1, true)); // loaded answer: by id
        QCOMPARE(chat().saveRequests.last().value(u"message_id"_s).toString(), u"a-0"_s);
        QCOMPARE(chat().saveRequests.last().value(u"message_type"_s).toString(), u"assistant"_s);
        QCOMPARE(chat().saveRequests.last().value(u"user_id"_s).toString(), userId());
        QVERIFY(state.bubbles().at(1).isSaved);

        await(state.handleSaveAction(2, true)); // sent here: by time stamp
        const auto byTime = chat().saveRequests.last();
        // A message sent here has no stored id on its bubble, so the body must leave the field out
        // and not send it empty.
        QVERIFY(!byTime.contains(u"message_id"_s));
        QCOMPARE(byTime.value(u"message_type"_s).toString(), u"user"_s);
        QCOMPARE(byTime.value(u"timestamp"_s).toDouble(), *state.bubbles().at(2).timestamp);

        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        const auto before = chat().saveRequests.size();
        // A freshly streamed answer offers no way for the backend to find it, so no request goes
        // out and the person is asked to try later.
        await(state.handleSaveAction(3, true)); // streamed answer: neither
        QCOMPARE(chat().saveRequests.size(), before);
        QCOMPARE(toasts.last().at(0).toString(), u"Message details missing; try again later"_s);
        QVERIFY(!state.bubbles().at(3).isSaved);
    }

    void guestDetection_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("guest");
        QTest::newRow("no token") << QString() << true;
        // The token is compared as a whole: a real one that happens to contain "mock" must not
        // turn its owner into a guest.
        QTest::newRow("token containing mock") << u"eyJhbGciOi.mock.sig"_s << false;
        // The development token exists in developer builds alone, so in other builds this row is
        // left out.
        if (EnvConfig::isDeveloperBuild())
            QTest::newRow("development token") << EnvConfig::mockLoginToken() << true;
    }

    void guestDetection()
    {
        QFETCH(QString, token);
        QFETCH(bool, guest);
        (*_identity)->signedIn = false; // the stored token decides
        signIn(token);
        auto &state = open();
        QCOMPARE(state.isGuest(), guest);
    }

    void milestones_data()
    {
        QTest::addColumn<qint64>("signupAgoMs");
        QTest::addColumn<int>("retentionEvents");
        // These are 167 and 168 hours, on either side of the full week that triggers the retention
        // event.
        QTest::newRow("6d23h") << qint64((6 * 24 + 23) * 3'600'000LL) << 0;
        QTest::newRow("7d") << qint64(7 * 24 * 3'600'000LL) << 1;
    }

    void milestones()
    {
        QFETCH(qint64, signupAgoMs);
        QFETCH(int, retentionEvents);
        // Set before the service is reset and initialised, so that its events go to this recorder.
        auto attribution = std::make_shared<RecordingAttributionSink>();
        AttributionSink::setInstance(attribution);
        AdjustAnalyticsService::resetForTesting();
        await(AdjustAnalyticsService::instance().initialize());
        auto &prefs = Preferences::instance();
        // The ISO format drops milliseconds, which can only move the sign-up earlier. The
        // seven-day row therefore cannot fall just short of the limit.
        prefs.setString(
            u"signup_date"_s,
            QDateTime::fromMSecsSinceEpoch((*_clock)->nowMs() - signupAgoMs, Qt::UTC).toString(Qt::ISODate));
        prefs.setInt(u"total_sessions"_s, 3);

        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        for (int i = 0; i < 10; ++i) {
            typeAndSend(u"hello %1"_s.arg(i));
            // The next message may go out only after this answer is in; a send during an answer
            // would be held back and the total would miss 10.
            QVERIFY(pump([&] { return settled(); }));
        }
        QCOMPARE(prefs.getInt(u"total_messages"_s).value_or(0), 10);
        // Ten messages still give one event of each kind: a milestone is reported when it is
        // reached and not again after that.
        QCOMPARE(tracked(u"user_activated"_s), 1);
        QCOMPARE(tracked(u"user_engaged"_s), 1);
        QCOMPARE(int(attribution->events.size()), retentionEvents);
        if (retentionEvents)
            QCOMPARE(attribution->events.first().token, AdjustAnalyticsService::weekRetentionEventToken());
    }

    void spacerHeight_data()
    {
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("inset");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<double>("expected");
        QTest::newRow("no keyboard") << 300.0 << 0.0 << false << 430.0;
        QTest::newRow("keyboard") << 300.0 << 300.0 << true << 180.0;
        // Content of 2000 is far more than the 800 passed as the first argument, so no free space
        // is left. The result stops at a minimum of 50, or 100 with the keyboard, and does not go
        // negative.
        QTest::newRow("tall content") << 2000.0 << 0.0 << false << 50.0;
        QTest::newRow("tall content, keyboard") << 2000.0 << 300.0 << true << 100.0;
    }

    void spacerHeight()
    {
        QFETCH(double, content);
        QFETCH(double, inset);
        QFETCH(bool, keyboard);
        QFETCH(double, expected);
        QCOMPARE(ChatHomeState::calculateSpacerHeight(800, content, 24, inset, keyboard), expected);
    }

    // No text-to-speech key: the first answer to be read aloud says why it is
    // not, once; turning the speaker off and on again says it again.
    void readAloudWithoutAKeySaysSo()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        // Counts the toasts that begin with this notice, so that other messages shown along the
        // way do not disturb the numbers.
        const auto told = [&] {
            int n = 0;
            for (const auto &args : toasts)
                n += args.at(0).toString().startsWith(u"Read-aloud is unavailable: no text-to-speech key"_s);
            return n;
        };
        typeAndSend(u"hello"_s);
        QVERIFY(pump([&] { return settled() && told() == 1; }));
        QVERIFY(toasts.last().at(0).toString().contains(u"ELEVENLABS_API_KEY"_s));
        typeAndSend(u"and again"_s);
        QVERIFY(pump([&] { return settled(); }));
        (*_clock)->advance(5000);
        // Still one after a second answer and five more seconds: the notice is not repeated for
        // each answer.
        QCOMPARE(told(), 1);
        // Two calls switch narration off and on again, which ends in the same setting but allows
        // the notice to be shown once more.
        state.toggleNarration();
        state.toggleNarration();
        typeAndSend(u"once more"_s);
        QVERIFY(pump([&] { return settled() && told() == 2; }));
    }

    void transcriptionIsAppendedAndSentOnce()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        state.replaceMessages({});
        state.setInputText(u"hello"_s);
        // Speech is added to what was typed, joined by a space, and the automatic send is
        // scheduled at the same moment.
        state.onTranscriptionComplete(u"there"_s);
        QCOMPARE(state.inputText(), u"hello there"_s);
        (*_clock)->advance(299);
        // At 299 ms nothing has gone yet. The pump below lets the clock reach 300, and exactly one
        // message follows.
        QVERIFY(state.bubbles().isEmpty());
        QVERIFY(pump([&] { return state.bubbles().size() == 2 && settled(); }));
        QCOMPARE(chat().messages.size(), 1);

        // Cleared within the delay: nothing goes.
        state.onTranscriptionComplete(u"again"_s);
        // The delayed send looks at the input when it falls due. Emptying the field is thus enough
        // to stop it, and waiting 400 ms passes the point where it would have gone.
        state.setInputText(QString());
        (*_clock)->advance(400);
        QCOMPARE(chat().messages.size(), 1);
    }
};

// A core application is enough here, since the state and the list model are tested without a
// window. The .moc include belongs to the class defined above in this source file.
QTEST_GUILESS_MAIN(TestChatHomeState)
#include "tst_chat_home_state.moc"
