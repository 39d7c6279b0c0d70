/*
 * Checks how the conversation held by ChatHomeState becomes rows of ChatMessageListModel and then
 * items on the chat page. Data enters either as bubbles passed to replaceMessages() or as scripted
 * HTTP replies that send() triggers; the tests pump the event loop until the state has caught up,
 * then read model rows or look up QML items by object name. Model tests mostly use a state of
 * their own, while tests that send messages or load the page go through open(), which fills the
 * fixture's _state. Since init() and cleanup() run around each test, a test starts from fresh
 * services and must script its replies before it sends.
 */
#include "chat/answer_stream_controller.h"
#include "chat/chat_home_state.h"
#include "chat/chat_message_list_model.h"
#include "chat/report_pop_up_controller.h"
#include "chat/session_management_service.h"
#include "chat_screen_fixture.h"
#include "contrast_probe.h"
#include "design/tv_snack_bar.h"
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "platform/service_parts.h"
#include "qml_load_helper.h"
#include "routes_chat.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/analytics_sink.h"
#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/connectivity.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"
#include "platform/microphone_permission.h"
#include "voice/sentence_reveal_controller.h"
#include "voice/tts_service.h"
#include "voice/voice_recording_service.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using tovana::standin::Chunk;
using tovana::standin::Response;

namespace {

// A person's bubble carries a timestamp and no status. The timestamp grows with the id, so higher
// ids are later: id 3 lies 180'000 after the base. That gives rows distinct, repeatable times
// without reading the clock.
ChatDisplayMessagesResponse person(quint64 id, const QString &text)
{
    ChatDisplayMessagesResponse b;
    b.bubbleId = id;
    b.messageText = text;
    b.timestamp = 1'760'000'000'000.0 + double(id) * 60'000;
    return b;
}

// The reply goes into responseText and messageText stays empty, which is what sets an answer apart
// from person(). responseText is assigned even when text is empty, so a failed or waiting answer
// holds an empty reply, not an unset one. Success is the default because most callers want a
// finished answer.
ChatDisplayMessagesResponse answer(quint64 id, const QString &text, const QString &status = u"success"_s)
{
    ChatDisplayMessagesResponse b;
    b.bubbleId = id;
    b.messageText = QString();
    b.responseText = text;
    b.status = status;
    b.hasAnimated = true;
    return b;
}

// Builds one server-sent event: an optional event line, a data line, and the blank line that ends
// the frame. The JSON has to be compact, because a line break inside it would cut the data line
// short. A token "hi" becomes data: {"token":"hi"} followed by two newlines.
QByteArray sse(const QJsonObject &object, const QByteArray &event = {})
{
    QByteArray out;
    if (!event.isEmpty())
        out += "event: " + event + "\n";
    return out + "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
}

// The phase is named twice, as the event name and as the type inside the JSON. The title also
// serves as the description, so one string is enough for a test.
QByteArray phaseLine(const QString &phase, const QString &status, const QString &title)
{
    return sse(QJsonObject{{u"type"_s, u"phase"_s},
                           {u"phase"_s, phase},
                           {u"status"_s, status},
                           {u"title"_s, title},
                           {u"description"_s, title}},
               "phase");
}

// Token frames carry no event line, so they arrive as the default event type and are told apart
// from phases by their JSON.
QByteArray tokenLine(const QString &text)
{
    return sse(QJsonObject{{u"token"_s, text}});
}

// Exactly three sentences. playConversation() waits for three revealed sentences, so shortening
// this text would leave it waiting in vain; aRetriedAnswerMakesRoomForItself() also cuts it into
// growing prefixes.
const QString kSkyAnswer =
    u"The sky looks blue because air scatters short, blue light far more than red. "
    "Sunlight holds every colour, but on its way through the atmosphere the blue part bounces around "
    "and reaches your eyes from all directions. "
    "At sunset the light crosses much more air, so the blue is scattered away and the reds remain."_s;

// isVisible() is the effective value: an item inside a hidden parent counts as hidden although its
// own flag is set. Items that exist in the tree but are not shown are therefore left out. Being
// scrolled out of view makes no difference here.
int visibleCount(const QList<QQuickItem *> &items)
{
    return int(std::count_if(items.cbegin(), items.cend(), [](QQuickItem *i) { return i->isVisible(); }));
}

} // namespace

// Qt Test runs the private slots and takes slots ending in _data as the tables for their
// namesakes. The helpers above the slots are plain methods, so they are not run as tests. The
// state, services and backend they use are inherited from the fixture.
class TestConversationView : public QObject, public ChatScreenFixture
{
    Q_OBJECT

    ChatHomeState &open()
    {
        // The fixture keeps ownership, so the returned reference holds until _state is replaced or
        // torn down. initialize() is awaited, which means callers get a state that is ready for
        // send().
        _state = std::make_unique<ChatHomeState>();
        await(_state->initialize(ChatHomeState::Arguments{{}, {}, {}, {}}));
        _state->setNarrationEnabled(false);
        return *_state;
    }

    // Works on _state, so open() has to come first. Awaiting the send does not mean the answer is
    // finished; callers pump afterwards until the bubble has the status they need.
    void send(const QString &text)
    {
        _state->setInputText(text);
        await(_state->sendCurrentMessage(u"send_button"_s));
    }

    // Must run before the send() it is meant for. With keepOpen the stream stays unfinished after
    // its last chunk, which holds the answer in its processing state for as long as the test looks
    // at it.
    void scriptStream(QList<Chunk> chunks, bool keepOpen = false)
    {
        Response r;
        r.status = 200;
        r.withHeader("Content-Type", "text/event-stream");
        r.chunks = std::move(chunks);
        r.keepStreamOpen = keepOpen;
        (**_backend).http().script("POST", u"/talkToTovana/stream/v3"_s, r);
    }

    // A person's question with a revealed answer, a failed answer and an
    // answer still being written with a phase running.
    static int visibleSpinners(QQuickItem *item)
    {
        // QML gives the class of a component defined in a .qml file a generated suffix, so the
        // name is matched by its beginning. The walk goes on below a match and below hidden items;
        // children of a hidden item report themselves hidden and add nothing.
        int count = item->isVisible() && QByteArray(item->metaObject()->className()).startsWith("TvSpinner") ? 1 : 0;
        for (auto *child : item->childItems())
            count += visibleSpinners(child);
        return count;
    }

    // Leaves six bubbles: question and answer at 0 and 1, question and failed answer at 2 and 3,
    // question and waiting answer at 4 and 5. Each reply is scripted just before its own send(),
    // and each step waits for the previous one, so the replies cannot be matched to the wrong
    // question.
    void playConversation(ChatHomeState &state)
    {
        scriptStream({Chunk{phaseLine(u"understanding"_s, u"running"_s, u"Understanding"_s), 0},
                      Chunk{phaseLine(u"understanding"_s, u"completed"_s, u"Understanding"_s), 0},
                      Chunk{tokenLine(kSkyAnswer), 0}, Chunk{"data: [DONE]\n\n", 0}});
        send(u"Why is the sky blue?"_s);
        QVERIFY(pump([&] { return state.bubbles().size() == 2 && state.bubbles().at(1).status == u"success"_s; }));
        // Success comes before the reveal is through, since sentences appear one after another.
        // Waiting for all three means the page is later loaded over a fully revealed answer.
        QVERIFY(
            pump([&] { return state.sentenceReveal()->getVisibleSentenceCount(state.bubbles().at(1).bubbleId) >= 3; }));

        (**_backend).http().script("POST", u"/talkToTovana/stream/v3"_s, Response::error(400, u"nope"_s));
        send(u"Does that work on Mars too?"_s);
        QVERIFY(pump([&] { return state.bubbles().size() == 4 && state.bubbles().at(3).status == u"failed"_s; }));

        scriptStream({Chunk{phaseLine(u"search"_s, u"running"_s, u"Looking it up"_s), 0}}, true);
        send(u"And what colour is a sunset there?"_s);
        // A recorded phase proves that the frame was read. The lookup at index 5 relies on send()
        // having added both the question and its placeholder by the time it returns. The stream is
        // still open, so the status checked next has to be processing.
        QVERIFY(pump([&] { return !state.agentPhases(state.bubbles().at(5).bubbleId).isEmpty(); }));
        QCOMPARE(state.bubbles().at(5).status, std::optional<QString>(u"processing"_s));
    }

    // The chat page over this state at this size, not starting a session.
    static QQuickItem *loadPage(QmlLoadHelper &helper, ChatHomeState &state, int width, int height)
    {
        // Gives null when the page fails to load or its root is not an item, so callers check the
        // result and print the helper's warnings. The page lives no longer than the helper, and
        // the state has to outlive both.
        return qobject_cast<QQuickItem *>(helper.loadType(u"Tovana.Chat"_s, u"ChatHomeScreen"_s,
                                                          {{u"chatState"_s, QVariant::fromValue(&state)},
                                                           {u"startOnLoad"_s, false},
                                                           {u"width"_s, width},
                                                           {u"height"_s, height}}));
    }

    // Loads the chat page over a reply that can be rated, and opens the
    // rating popup on it.
    void openRatingPopup(ChatHomeState &state, QmlLoadHelper &helper, QQuickItem *&page, QObject *&popup)
    {
        auto rated = answer(7, u"Try a short walk."_s);
        rated.assistantMessageId = u"a-7"_s;
        state.replaceMessages({person(6, u"I feel stuck"_s), rated});
        page = loadPage(helper, state, 800, 600);
        QVERIFY2(page, qPrintable(helper.warnings().join(u'\n')));
        // The action is addressed by bubble id, here 7, and not by the row, which is 1.
        // retryMessage() differs: it takes the position in the list.
        state.chooseMessageAction(7, u"report_response"_s);
        // The popup appears some time after the action, so the lookup is part of the retried
        // condition: each try searches again and stores what it finds. popup is set for the caller
        // once this passes.
        QTRY_VERIFY((popup = page->findChild<QObject *>(u"reportPopUp"_s)) && popup->property("opened").toBool());
    }

private Q_SLOTS:
    void init()
    {
        // setUp() goes first because the services have to exist before a part of them can be
        // replaced. The fake connectivity keeps the tests independent of the machine's real
        // network state. Qt Test calls init() before each data row too.
        setUp();
        ServiceParts(_services->root()).set<Connectivity>(std::make_shared<FakeConnectivity>());
    }

    // Qt Test runs this after a failed test as well, so a failure does not carry its state into
    // the next one.
    void cleanup() { tearDown(); }

    // --- the list model ---------------------------------------------------

    void rowsCarryTheirDecisions()
    {
        ChatHomeState state;
        // The order covers the run rule: the answer in row 0 has nothing before it and row 2
        // follows a person, so both open a run, while row 3 follows an answer and does not. Row 3
        // is also the last answer, which takes the latest flag away from row 0.
        state.replaceMessages({answer(1, u"Welcome back."_s), person(2, u"hi"_s), answer(3, u"Hello."_s),
                               answer(4, QString(), u"failed"_s)});
        ChatMessageListModel model;
        // Attached before setState(), so the tester watches the model from empty through its first
        // filling and checks that its signals and indexes agree with its rows.
        QAbstractItemModelTester tester(&model);
        model.setState(&state);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.row(0).opensAssistantRun, true);
        QCOMPARE(model.row(0).isLatestAssistant, false);
        QCOMPARE(model.row(1).showsTimeLabel, true);
        QVERIFY(!model.row(1).timeLabel.isEmpty());
        QCOMPARE(model.row(2).opensAssistantRun, true);
        QCOMPARE(model.row(3).opensAssistantRun, false); // second answer in a row
        QCOMPARE(model.row(3).isLatestAssistant, true);
        QCOMPARE(model.row(3).assistantContent, u"failed"_s);
        QCOMPARE(model.row(3).showsRetry, true);
        QCOMPARE(model.row(2).renderMode, u"PlainText"_s);
        QCOMPARE(model.row(2).renderText, u"Hello."_s);
        QCOMPARE(model.data(model.index(2), ChatMessageListModel::AnimateEntryRole).toBool(), true);
        // Takes the bubble id, not the row: id 3 sits in row 2, which is the row read before and
        // after. The entry flag holds until this call and does not depend on hasAnimated, which
        // answer() sets to true.
        model.markEntered(3);
        QCOMPARE(model.data(model.index(2), ChatMessageListModel::AnimateEntryRole).toBool(), false);
    }

    void onlyChangedRowsAreReported()
    {
        ChatHomeState state;
        state.replaceMessages({person(1, u"one"_s), answer(2, u"First."_s), person(3, u"two"_s)});
        ChatMessageListModel model;
        QAbstractItemModelTester tester(&model);
        model.setState(&state);
        // The spies are created after setState(), so the first filling is not counted and the
        // sizes below speak of later changes alone.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // A new placeholder: one insertion; the previous last bubble changes
        // (no longer last), the rest stays.
        state.conversation()->append(answer(4, QString(), u"processing"_s));
        QCOMPARE(inserted.size(), 1);
        // rowsInserted carries the parent, the first row and the last row, so argument 1 is the
        // first one. Three bubbles filled rows 0 to 2, and the new one lands in row 3. rowsRemoved
        // is read the same way further down.
        QCOMPARE(inserted.first().at(1).toInt(), 3);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.row(3).assistantContent, u"processing"_s);
        QVERIFY(!model.row(2).isLast);
        // The previous last bubble and the previous latest answer change.
        for (const auto &c : std::as_const(changed))
            QVERIFY(c.at(0).toModelIndex().row() == 1 || c.at(0).toModelIndex().row() == 2);
        QVERIFY(!changed.isEmpty());

        // Text streaming into a processing bubble changes nothing drawn.
        changed.clear();
        // update() takes the position in the list. The bubble's text does change, but its status
        // is still processing and the row goes on showing the processing line, so no dataChanged
        // may follow. Reporting it would redraw the row for each piece of streamed text.
        state.conversation()->update(3, [](auto &b) { b.responseText = u"The sky"_s; });
        QCOMPARE(changed.size(), 0);

        // The answer completes: that row alone.
        state.conversation()->update(3, [](auto &b) {
            b.responseText = u"The sky is blue. It scatters light."_s;
            b.status = u"success"_s;
        });
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 3);

        // The reveal of that answer: that row alone.
        changed.clear();
        state.sentenceReveal()->startReveal(state.bubbles()[3].bubbleId, *state.bubbles()[3].responseText, false);
        QVERIFY(!changed.isEmpty());
        for (const auto &c : std::as_const(changed))
            QCOMPARE(c.at(0).toModelIndex().row(), 3);
        // The reveal takes effect without pumping the event loop. The text has two sentences, and
        // the first is shown at once, hence a count of 1. The row switches from its plain text to
        // its sentences at the same moment.
        QCOMPARE(model.row(3).renderMode, u"RevealedSentences"_s);
        QCOMPARE(model.row(3).visibleCount, 1);
        state.sentenceReveal()->dispose();

        // A deleted bubble: one removal.
        state.conversation()->removeAt(1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.rowCount(), 3);
    }

    void aStreamTouchesItsOwnRowOnly()
    {
        ChatHomeState state;
        QList<ChatDisplayMessagesResponse> bubbles;
        // Odd ids are questions and even ids answers. With the two bubbles added below there are
        // 42, and the id is the row plus one, so the waiting answer with id 42 is row 41. The long
        // history makes a change that reaches other rows show up in the final loop.
        for (quint64 id = 1; id <= 40; ++id)
            bubbles.append(id % 2 ? person(id, u"question %1"_s.arg(id)) : answer(id, u"Answer %1."_s.arg(id)));
        bubbles.append(person(41, u"last question"_s));
        bubbles.append(answer(42, QString(), u"processing"_s));
        state.replaceMessages(bubbles);
        ChatMessageListModel model;
        QAbstractItemModelTester tester(&model);
        model.setState(&state);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy listChanged(&state, &ChatHomeState::messagesChanged);

        // The test emits the stream's signals itself, so no network reply takes part and each
        // assertion follows right after its signal, without pumping.
        auto reports = state.answerStream()->openStream(42);
        Q_EMIT reports->phaseReceived(QJsonObject{{u"type"_s, u"phase"_s},
                                                  {u"phase"_s, u"search"_s},
                                                  {u"status"_s, u"running"_s},
                                                  {u"title"_s, u"Looking it up"_s},
                                                  {u"description"_s, u"Looking it up"_s}});
        Q_EMIT reports->thinkingUpdated(u"considering"_s);
        Q_EMIT reports->textUpdated(u"The sky"_s);
        // Still waiting: the row shows its processing line and nothing else.
        QCOMPARE(model.row(41).assistantContent, u"processing"_s);
        QVERIFY(!model.row(41).phasesVisible);
        QCOMPARE(listChanged.size(), 0); // the list as a whole was not touched

        // Completion replaces the processing line with the given text. The phase received earlier
        // stays hidden afterwards too, and no row but 41 may have been reported since the spies
        // were attached.
        Q_EMIT reports->completed(u"The sky is blue."_s, u"The sky is blue."_s, QString());
        QCOMPARE(model.row(41).assistantContent, u"rendered"_s);
        QCOMPARE(model.row(41).renderText, u"The sky is blue."_s);
        QVERIFY(!model.row(41).phasesVisible);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(reset.size(), 0);
        for (const auto &c : std::as_const(changed))
            QCOMPARE(c.at(0).toModelIndex().row(), 41);
        state.dispose();
    }

    void aBubbleIsRedrawnWhenItsOwnPartsChange()
    {
        QTemporaryDir dir;
        const auto picture = dir.filePath(u"p.jpg"_s);
        ChatHomeState state;
        auto withPicture = person(1, u"[Image]"_s);
        withPicture.imagePath = picture; // not written yet
        state.replaceMessages({withPicture, answer(2, u"First."_s), person(3, u"two"_s)});
        ChatMessageListModel model;
        model.setState(&state);
        QVERIFY(!model.row(0).pictureReadable);
        const auto label = model.row(2).timeLabel;

        // The file is created and closed without any content, which is enough: pictureReadable is
        // about the file being readable, not about it holding an image that can be decoded.
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // One replaceMessages() changes a different part of each bubble while the ids stay the
        // same: the picture path, the reply text and the time. Comparing ids alone would miss all
        // three. The new path has no file, so the first picture stays unreadable until the path is
        // put back to the file now on disk.
        auto moved = state.bubbles();
        moved[0].imagePath = dir.filePath(u"elsewhere.jpg"_s);
        moved[1].responseText = u"Second."_s;
        moved[2].timestamp = *moved[2].timestamp + 3'600'000.0;
        state.replaceMessages(moved);
        QVERIFY(!model.row(0).pictureReadable);
        QCOMPARE(model.row(1).renderText, u"Second."_s);
        QVERIFY(model.row(2).timeLabel != label);
        moved[0].imagePath = picture;
        state.replaceMessages(moved);
        QVERIFY(model.row(0).pictureReadable);
    }

    // Bubbles handed in without an id get one each before any row is built,
    // so no two rows share an id.
    void unidentifiedBubblesGetIdsOfTheirOwn()
    {
        ChatHomeState state;
        ChatMessageListModel model;
        QAbstractItemModelTester tester(&model);
        model.setState(&state);
        // An id of 0 stands for no id. The model is attached while the list is empty, so the rows
        // arrive through this call and have to find their ids in place. Rows are addressed by id,
        // as in markEntered(), so two rows with the same one could not be told apart.
        state.replaceMessages({person(0, u"a"_s), person(0, u"b"_s)});
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.row(0).bubbleId != 0);
        QVERIFY(model.row(1).bubbleId != 0);
        QVERIFY(model.row(0).bubbleId != model.row(1).bubbleId);
    }

    // A running phase adds no second spinner to the waiting answer's
    // processing line.
    void aRunningPhaseAddsNoSecondSpinner()
    {
        auto &state = open();
        ChatMessageListModel model;
        model.setState(&state);
        scriptStream({Chunk{phaseLine(u"search"_s, u"running"_s, u"Looking it up"_s), 0}}, true);
        send(u"hello"_s);
        // The phase is known to the state by now, yet the row keeps phasesVisible false for as
        // long as its answer is processing. The open stream keeps the answer from finishing in
        // between.
        QVERIFY(pump([&] { return model.rowCount() == 2 && !state.agentPhases(model.row(1).bubbleId).isEmpty(); }));
        QCOMPARE(model.row(1).assistantContent, u"processing"_s);
        QVERIFY(!model.row(1).phasesVisible);
        QVERIFY(!model.row(0).phasesVisible);
    }

    void retryOfAFailedAnswerStreamsAgain()
    {
        auto &state = open();
        ChatMessageListModel model;
        model.setState(&state);
        (**_backend).http().script("POST", u"/talkToTovana/stream/v3"_s, Response::error(400, u"nope"_s));
        send(u"hello"_s);
        QVERIFY(pump([&] { return model.rowCount() == 2 && model.row(1).showsRetry; }));
        // Takes the answer's position; the question is found in the conversation, which is why
        // "hello" is expected to be sent again. The scripted 400 was used up by the first request,
        // so this one reaches the test backend's own answer, which records the message and
        // succeeds.
        state.retryMessage(1);
        QVERIFY(pump([&] { return state.bubbles().at(1).status == u"success"_s; }));
        QCOMPARE(chat().messages.size(), 1); // the scripted failure was not recorded
        QCOMPARE(chat().messages.last().value(u"message"_s).toString(), u"hello"_s);
        QVERIFY(!model.row(1).showsRetry);
    }

    void retryWithoutAQuestionOnlyLogs()
    {
        auto &state = open();
        state.replaceMessages({answer(900, QString(), u"failed"_s)});
        // Has to be set up before the retry. It does more than silence the line: Qt Test fails the
        // test if the message does not appear, so this also checks that the retry took the path
        // without a question.
        QTest::ignoreMessage(QtDebugMsg, "🔄 RETRY: Cannot retry - no user message found");
        state.retryMessage(0);
        QCOMPARE(state.bubbles().at(0).status, std::optional<QString>(u"failed"_s));
        QVERIFY(chat().messages.isEmpty());
    }

    void narrationSwitchOffStopsAtOnce()
    {
        auto &state = open();
        // open() leaves narration off, so it is turned on first to give the first toggle something
        // to stop. Each flag is read right after its toggle, without pumping, so a switch that
        // took effect later would fail.
        state.setNarrationEnabled(true);
        state.toggleNarration();
        QVERIFY(!state.isNarrationEnabled());
        state.toggleNarration();
        QVERIFY(state.isNarrationEnabled());
    }

    void starterPromptOpensTheTextInput()
    {
        auto &state = open();
        QSignalSpy focus(&state, &ChatHomeState::focusInputRequested);
        // The prompt is put into the input for the person to edit or send. Focus has to be asked
        // for exactly once, so the spy is attached before the call.
        state.startConversationWithPrompt();
        QVERIFY(state.isTextInputMode());
        QVERIFY(!state.inputText().isEmpty());
        QVERIFY(state.bubbles().isEmpty()); // not sent
        QCOMPARE(focus.size(), 1);
    }

    // --- the views ---------------------------------------------------------

    void componentsLoadCleanly_data()
    {
        // Each row names a component and its starting properties; a new component gets its load
        // check by adding a row here. Rows with an empty map check that the component loads on its
        // defaults.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("processing") << u"ChatProcessingIndicator"_s
                                    << QVariantMap{{u"statusText"_s, u"Loading conversation..."_s}};
        QTest::newRow("failed") << u"ChatFailedIndicator"_s
                                << QVariantMap{{u"statusText"_s, u"We had trouble loading that response."_s}};
        QTest::newRow("retry") << u"ChatRetryButton"_s << QVariantMap{};
        QTest::newRow("phases") << u"AgentPhasesWidget"_s << QVariantMap{{u"indicatorVisible"_s, true}};
        QTest::newRow("renderer, sentences")
            << u"ChatMessageRendererWidget"_s
            << QVariantMap{{u"width"_s, 320},
                           {u"renderMode"_s, u"RevealedSentences"_s},
                           {u"sentences"_s, QStringList{u"One **bold** step."_s, u"Two."_s, u"Three."_s}},
                           {u"visibleCount"_s, 2}};
        QTest::newRow("renderer, processing")
            << u"ChatMessageRendererWidget"_s << QVariantMap{{u"width"_s, 320}, {u"renderMode"_s, u"Processing"_s}};
        // The picture path points nowhere and pictureReadable is false. The row passes only if the
        // bubble leaves the path alone in that case, since trying to load the missing file would
        // produce a warning.
        QTest::newRow("user bubble") << u"UserBubble"_s
                                     << QVariantMap{{u"width"_s, 280},
                                                    {u"text"_s, u"hello"_s},
                                                    {u"imagePath"_s, u"/no/such/picture.jpg"_s},
                                                    {u"pictureReadable"_s, false},
                                                    {u"showsTimeLabel"_s, true},
                                                    {u"timeLabel"_s, u"09:41 am"_s}};
        QTest::newRow("assistant bubble")
            << u"AssistantBubble"_s
            << QVariantMap{{u"width"_s, 300}, {u"assistantContent"_s, u"failed"_s}, {u"showsRetry"_s, true}};
        QTest::newRow("loading overlay") << u"SessionLoadingOverlay"_s
                                         << QVariantMap{{u"width"_s, 400}, {u"height"_s, 600}, {u"active"_s, true}};
        QTest::newRow("info sheet") << u"TovanaInfoSheet"_s << QVariantMap{};
        QTest::newRow("action sheet") << u"MessageActionSheet"_s << QVariantMap{};
    }
    void componentsLoadCleanly()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.Chat"_s, type, properties);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        // Some warnings come after loading, from bindings, timers or images handled by the event
        // loop. The short wait gives them time to arrive before the second check.
        QTest::qWait(50);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    void rendererRevealsSentencesWithoutRedrawingShownOnes()
    {
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Chat"_s, u"ChatMessageRendererWidget"_s,
                            {{u"width"_s, 320},
                             {u"renderMode"_s, u"RevealedSentences"_s},
                             {u"sentences"_s, QStringList{u"One."_s, u"Two."_s, u"Three."_s, u"Four."_s, u"Five."_s}},
                             {u"visibleCount"_s, 2}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto sentences = [&] { return itemsByName(root, u"sentence"_s); };
        // Five sentences are given and two are visible. Two items are expected, not five with
        // three hidden, so a sentence's item is created when its turn comes.
        QCOMPARE(sentences().size(), 2);
        // A QPointer turns null when its item is destroyed. If raising the count from 2 to 3
        // rebuilt the whole list, there would still be three items, and this pointer is what would
        // reveal it.
        QPointer<QQuickItem> first = sentences().first();
        root->setProperty("visibleCount", 3);
        QCOMPARE(sentences().size(), 3);
        QVERIFY(first); // the shown sentence kept its item: no second fade
        QVERIFY(helper.warnings().isEmpty());
    }

    // A finished answer arrives as plain text and switches to its revealed
    // sentences once the reveal starts; the sentences and count land first.
    void rendererShowsSentencesWhenTheModeChangesLast()
    {
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(helper.loadType(
            u"Tovana.Chat"_s, u"ChatMessageRendererWidget"_s,
            {{u"width"_s, 320}, {u"renderMode"_s, u"PlainText"_s}, {u"renderText"_s, u"Hello there."_s}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        // The values are set one at a time while the renderer still shows plain text. When the
        // mode changes last, the sentence has to be built from what is already there, because
        // neither the list nor the count changes again to trigger it.
        root->setProperty("sentences", QStringList{u"Hello there."_s});
        root->setProperty("visibleCount", 1);
        root->setProperty("renderMode", u"RevealedSentences"_s);
        QCOMPARE(itemsByName(root, u"sentence"_s).size(), 1);
        QVERIFY(helper.warnings().isEmpty());
    }

    void pageLoadsEmptyWithItsController()
    {
        auto &state = open();
        QmlLoadHelper helper;
        auto *page = qobject_cast<QQuickItem *>(helper.loadType(u"Tovana.Chat"_s, u"ChatHomeScreen"_s,
                                                                {{u"chatState"_s, QVariant::fromValue(&state)},
                                                                 {u"startOnLoad"_s, false},
                                                                 {u"width"_s, 420},
                                                                 {u"height"_s, 760}},
                                                                u"chat_home_empty"_s));
        QVERIFY2(page, qPrintable(helper.warnings().join(u'\n')));
        auto *logo = page->findChild<QQuickItem *>(u"heroLogo"_s);
        QVERIFY(logo && logo->isVisible());
        QVERIFY(page->findChild<QQuickItem *>(u"sideMenuButton"_s));
        // Closing an input that is already closed must do nothing; the two toggles then open and
        // close it, so text input mode goes false, false, true, false. invokeMethod() also returns
        // false if the page does not have a function by that name.
        for (const char *fn : {"closeTextInputMode", "toggleTextInputMode", "toggleTextInputMode"})
            QVERIFY(QMetaObject::invokeMethod(page, fn));
        QVERIFY(!state.isTextInputMode());
        QVERIFY(page->findChild<QQuickItem *>(u"bottomBar"_s)->height() > 0);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    void pageShowsAConversation()
    {
        auto &state = open();
        playConversation(state);

        QmlLoadHelper helper;
        auto *page = loadPage(helper, state, 420, 860);
        QVERIFY2(page, qPrintable(helper.warnings().join(u'\n')));
        const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
        // Saving a picture is optional and asserts nothing. With the variable unset the block is
        // skipped, and the longer wait with it.
        if (!dir.isEmpty()) {
            QTest::qWait(1500); // the picture shows the entrances and fades settled
            QDir().mkpath(dir);
            helper.window()->grabWindow().save(dir + u"/chat_home_conversation.png"_s);
        }

        auto *list = page->findChild<QQuickItem *>(u"conversation"_s);
        QVERIFY(list && list->isVisible());
        // The six bubbles from playConversation(). Of its three answers one failed and one is
        // waiting, which accounts for the single retry button and the single processing line.
        QCOMPARE(list->property("count").toInt(), 6);
        QCOMPARE(visibleCount(itemsByName(page, u"retryButton"_s)), 1);
        QCOMPARE(visibleCount(itemsByName(page, u"processingIndicator"_s)), 1);
        // The waiting answer turns one spinner, beside its processing line,
        // though a phase of it is running.
        QCOMPARE(visibleSpinners(list), 1);
        // The menu stays within reach once the conversation has messages.
        auto *menu = page->findChild<QQuickItem *>(u"sideMenuButton"_s);
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(visibleCount(itemsByName(page, u"nameRow"_s)), 3);
        QCOMPARE(visibleCount(itemsByName(page, u"narrationSwitch"_s)), 1);
        QVERIFY(visibleCount(itemsByName(page, u"sentence"_s)) >= 2);

        // A long press on the person's first bubble opens the sheet with its
        // entries.
        QVERIFY(QMetaObject::invokeMethod(page, "showMessageActions", Q_ARG(QVariant, 0)));
        auto *sheet = page->findChild<QObject *>(u"messageActionSheet"_s);
        QVERIFY(sheet);
        // A popup reports opened once its entering transition has ended, so the entries and
        // positions read below are not taken while it is still on its way up.
        QTRY_VERIFY(sheet->property("opened").toBool());
        QStringList titles;
        for (const auto &e : sheet->property("entries").toList())
            titles.append(e.toMap().value(u"title"_s).toString());
        QCOMPARE(titles, (QStringList{u"Copy text"_s, u"Delete message"_s, u"Save message"_s}));
        // The sheet rose to the height of its rows: the last one is on screen.
        auto *sheetBody = sheet->property("contentItem").value<QQuickItem *>();
        QVERIFY(sheetBody);
        const auto rows = itemsByName(sheetBody, u"entry_add_bookmark"_s);
        auto *last = rows.isEmpty() ? nullptr : rows.constFirst();
        QVERIFY(last && last->isVisible());
        // The row's place in the window is measured only after it has stopped moving; during the
        // rise its lower edge could still lie below the window. The half pixel in the comparison
        // allows for rounding.
        QVERIFY(waitForItemToSettle(last));
        const auto bottom = last->mapToScene(QPointF(0, last->height())).y();
        QVERIFY2(bottom <= helper.window()->height() + 0.5, qPrintable(QString::number(bottom)));
        // Closed and opened again, it rises just as far.
        auto *sheetItem = sheetBody->parentItem();
        // The first opening gives the reference height for the two that follow. The sheet's own
        // item is the parent of its content, so it is the one measured.
        const auto risenTop = sheetItem->mapToScene(QPointF(0, 0)).y();
        for (int again = 0; again < 2; ++again) {
            QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
            // visible turns false when the leaving transition is over. Opening again before that
            // would catch the sheet half closed and not test a new rise.
            QTRY_VERIFY(!sheet->property("visible").toBool());
            QVERIFY(QMetaObject::invokeMethod(page, "showMessageActions", Q_ARG(QVariant, 0)));
            QTRY_VERIFY(sheet->property("opened").toBool());
            QVERIFY(waitForItemToSettle(sheetItem));
            const auto top = sheetItem->mapToScene(QPointF(0, 0)).y();
            QVERIFY2(qAbs(top - risenTop) < 0.5, qPrintable(u"%1 against %2 (sheet %3 high, window %4)"_s.arg(top)
                                                                .arg(risenTop)
                                                                .arg(sheetItem->height())
                                                                .arg(helper.window()->height())));
        }
        QVERIFY(helper.warnings().isEmpty());
    }

    // A retried answer in the middle of the conversation grows in place: the
    // rows under it move down with it at once (none is drawn over another),
    // and a person reading at the end keeps the end in view above the bar.
    void aRetriedAnswerMakesRoomForItself()
    {
        auto &state = open();
        // The same four ids and texts each time, apart from the second bubble. Replacing the list
        // with this reads as a change to one row in the middle, not as a new conversation.
        const auto conversation = [&](const QString &retried, const QString &status) {
            return QList<ChatDisplayMessagesResponse>{person(1, u"Why is the sky blue?"_s), answer(2, retried, status),
                                                      person(3, u"And at night?"_s), answer(4, u"It is dark then."_s)};
        };
        state.replaceMessages(conversation(QString(), u"failed"_s));
        QmlLoadHelper helper;
        auto *page = loadPage(helper, state, 800, 600);
        QVERIFY2(page, qPrintable(helper.warnings().join(u'\n')));
        auto *list = page->findChild<QQuickItem *>(u"conversation"_s);
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 4);
        QTest::qWait(1200); // the opening settles

        // The list's content item can hold children that are not rows, so a row is recognised by
        // its bubbleId property. Child order need not follow position, hence the sort from top to
        // bottom before neighbours are compared.
        const auto rows = [&] {
            QList<QQuickItem *> out;
            for (auto *child : list->property("contentItem").value<QQuickItem *>()->childItems()) {
                if (child->property("bubbleId").isValid() && child->isVisible())
                    out.append(child);
            }
            std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            return out;
        };
        QString retried;
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing makes step 4 give exactly the full length; steps 1 to 3
            // give about a quarter, a half and three quarters. The reply thus grows at each step,
            // as a streamed one would.
            retried = kSkyAnswer.left(kSkyAnswer.size() * step / 4);
            state.replaceMessages(conversation(retried, u"success"_s));
            // The list places its rows in its next layout pass.
            QVERIFY(QQuickTest::qWaitForPolish(helper.window()));
            const auto shown = rows();
            QCOMPARE(shown.size(), 4);
            // Four rows make three pairs of neighbours. The lower edge is worked out from
            // implicitHeight, the space the content asks for, so a row whose content has outgrown
            // the space given to it is caught as an overlap.
            for (int i = 0; i + 1 < shown.size(); ++i) {
                const qreal bottom = shown.at(i)->y() + shown.at(i)->property("implicitHeight").toReal();
                QVERIFY2(
                    bottom <= shown.at(i + 1)->y() + 0.5,
                    qPrintable(u"step %1: row %2 ends at %3, the next starts at %4"_s.arg(step).arg(i).arg(bottom).arg(
                        shown.at(i + 1)->y())));
            }
        }
        // The last row stays above the bottom bar.
        QTRY_VERIFY2(list->property("distanceToEnd").toReal() < 1,
                     qPrintable(list->property("distanceToEnd").toString()));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // A notice raised on the page floats above its bottom bar (the
    // microphone a key-missing notice is about), and the page gives that
    // room back when it goes.
    void noticesKeepClearOfTheBottomBar()
    {
        auto &state = open();
        // The snack bar is one instance shared by the whole process, so an inset left by an
        // earlier test would still be there. Starting from 0 makes the final comparison mean
        // something.
        TvSnackBar::instance().setBottomInset(0);
        {
            // The inner scope ends the helper, and the page with it, before the inset is read
            // again. Without it the page would still be holding its room at the last check.
            QmlLoadHelper helper;
            auto *page = loadPage(helper, state, 800, 600);
            QVERIFY2(page, qPrintable(helper.warnings().join(u'\n')));
            auto *bar = itemByName(page, u"bottomBar"_s);
            QVERIFY(bar);
            QTRY_VERIFY(bar->height() > 0);
            // Waits because the inset follows the bar's height, which is known only after layout.
            QTRY_COMPARE(TvSnackBar::instance().bottomInset(), bar->height());
        }
        QCOMPARE(TvSnackBar::instance().bottomInset(), 0.0);
    }

    // Rating a reply opens the popup over the page; a reason sent marks the
    // reply, which is then not offered for rating again.
    void ratingAReplyMarksItsBubble()
    {
        auto &state = open();
        QmlLoadHelper helper;
        QQuickItem *page = nullptr;
        QObject *popup = nullptr;
        openRatingPopup(state, helper, page, popup);
        // A failed QVERIFY inside a helper leaves the helper alone and not the test. Without this
        // check the test would go on with a null page or popup.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!state.isOnChatPage());
        auto *controller = page->findChild<QObject *>(u"reportController"_s);
        QVERIFY(QMetaObject::invokeMethod(controller, "chooseReason", Q_ARG(int, 4)));
        bool closing = false;
        // The result says whether the popup may close. The return argument has to match the
        // method's type exactly, or the call fails.
        QVERIFY(QMetaObject::invokeMethod(controller, "submit", Q_RETURN_ARG(bool, closing)));
        QVERIFY(closing);
        // The popup has to be gone as an object, not just hidden. The mark on the reply is waited
        // for separately, with pump(), since it follows from the request that was sent. The rated
        // reply is at index 1, behind the question.
        QTRY_VERIFY(!page->findChild<QObject *>(u"reportPopUp"_s));
        QVERIFY(pump([&] { return state.bubbles().at(1).isReported; }));
        QVERIFY(state.isOnChatPage());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Escape leaves the rating popup as Cancel does, from the popup and from
    // its text field: nothing is sent and the reply can be rated again.
    void escapeCancelsTheRating_data()
    {
        QTest::addColumn<bool>("fromField");
        QTest::newRow("popup") << false;
        QTest::newRow("field") << true;
    }
    void escapeCancelsTheRating()
    {
        QFETCH(bool, fromField);
        auto &state = open();
        QmlLoadHelper helper;
        QQuickItem *page = nullptr;
        QObject *popup = nullptr;
        openRatingPopup(state, helper, page, popup);
        if (QTest::currentTestFailed())
            return;
        auto *controller = page->findChild<ReportPopUpController *>(u"reportController"_s);
        QVERIFY(controller);
        QSignalSpy cancelled(controller, &ReportPopUpController::cancelled);
        // The key goes to whichever item has focus. With the editor focused, Escape reaches the
        // text field first, so this row shows that the field does not swallow it.
        if (fromField) {
            auto *field = itemByName(popup->property("contentItem").value<QQuickItem *>(), u"feedbackField"_s);
            QVERIFY(field);
            auto *editor = itemByName(field, u"dictationEditor"_s);
            QVERIFY(editor);
            editor->forceActiveFocus();
            QVERIFY(editor->hasActiveFocus());
        }
        QTest::keyClick(helper.window(), Qt::Key_Escape);
        QTRY_VERIFY(!page->findChild<QObject *>(u"reportPopUp"_s));
        // Exactly one signal: the key press and the closing that follows must not each count as a
        // cancel.
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(state.isOnChatPage());
        QVERIFY(!state.bubbles().at(1).isReported);
        // Searches the whole window and not just the page, so a popup that had merely been moved
        // out of the page's object tree would be found.
        QVERIFY(helper.window()->findChildren<QObject *>(u"reportPopUp"_s).isEmpty());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The menu button in the page's corner never lies over a message: on a
    // narrow window, where the column reaches under it, the conversation
    // starts below it.
    void menuButtonLeavesTheMessagesClear_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("800x600") << 800 << 600;
        QTest::newRow("1920x1080") << 1920 << 1080;
    }
    void menuButtonLeavesTheMessagesClear()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        auto &state = open();
        playConversation(state);

        QmlLoadHelper helper;
        auto *page = loadPage(helper, state, width, height);
        QVERIFY2(page, qPrintable(helper.warnings().join(u'\n')));
        auto *conversation = page->findChild<QQuickItem *>(u"conversation"_s);
        auto *button = page->findChild<QQuickItem *>(u"sideMenuButton"_s);
        QVERIFY(conversation && button);
        QTRY_VERIFY(visibleCount(itemsByName(page, u"bubbleCard"_s)) >= 3);
        // Read from the top of the conversation.
        conversation->setProperty("settling", false);
        conversation->setProperty("readsAtEnd", false);
        // The top of a list view is originY minus topMargin, not 0, and originY can shift as rows
        // are created. With an origin of 0 and a margin of 60 the position is -60. The two flags
        // are cleared first so that the list stays where it is put and is not held at its end.
        conversation->setProperty("contentY", conversation->property("originY").toReal()
                                                  - conversation->property("topMargin").toReal());
        for (auto *card : itemsByName(page, u"bubbleCard"_s))
            QVERIFY(waitForItemToSettle(card));
        const auto sceneBox = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const auto buttonBox = sceneBox(button);
        const auto shown = sceneBox(conversation);
        // The cards are looked up again, since scrolling and settling can create or drop rows
        // after an earlier search.
        for (auto *card : itemsByName(page, u"bubbleCard"_s)) {
            if (!card->isVisible())
                continue;
            // A card can reach past the list's edge, where it is not a message in view. Cutting
            // the box to the list's area leaves the part that counts; a card wholly outside
            // becomes an empty box, which intersects nothing.
            const auto box = sceneBox(card).intersected(shown);
            QVERIFY2(!box.intersects(buttonBox), qPrintable(u"a message at %1,%2 %3x%4 under the button"_s.arg(box.x())
                                                                .arg(box.y())
                                                                .arg(box.width())
                                                                .arg(box.height())));
        }
        QVERIFY(helper.warnings().isEmpty());
    }

    // On a wide window the conversation keeps a reading width in the middle,
    // and the bar under it lines up with it.
    void wideWindowKeepsAReadingColumn()
    {
        auto &state = open();
        playConversation(state);

        QmlLoadHelper helper;
        auto *page = loadPage(helper, state, 1920, 1080);
        QVERIFY2(page, qPrintable(helper.warnings().join(u'\n')));
        // The 760 wide column is centred in 1920: (1920 - 760) / 2 = 580, so it runs from 580 to
        // 1340. Changing the page's reading width means changing this box and the limits below
        // together.
        const QRectF column(580, 0, 760, 1080);
        const auto cards = itemsByName(page, u"bubbleCard"_s);
        QTRY_VERIFY(visibleCount(cards) >= 3);
        // A card that has just come in springs past its size before it rests.
        for (auto *card : cards)
            QVERIFY(waitForItemToSettle(card));
        for (auto *card : cards) {
            const auto box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            // A bubble may take up to 85 percent of the column, 760 * 0.85 = 646, plus half a
            // pixel for rounding.
            QVERIFY2(box.width() <= 760 * 0.85 + 0.5, qPrintable(QString::number(box.width())));
            QVERIFY2(box.left() >= column.left() && box.right() <= column.right(),
                     qPrintable(u"%1..%2"_s.arg(box.left()).arg(box.right())));
        }
        auto *bar = page->findChild<QQuickItem *>(u"bottomBar"_s);
        QVERIFY(bar);
        const auto barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        // Half of 1920, the same centre as the column. The bar may be wider than the column by 24
        // on either side, 808 in all.
        QCOMPARE(barBox.center().x(), 960.0);
        QVERIFY(barBox.width() <= 760 + 2 * 24);
        QVERIFY(helper.warnings().isEmpty());
    }
};

// Supplies main() with the application object that QML needs and runs the slots above. The include
// after it brings in the generated meta-object code, needed because the Q_OBJECT class is defined
// in a .cpp file; it has to come after the class.
QTEST_MAIN(TestConversationView)
#include "tst_conversation_view.moc"
