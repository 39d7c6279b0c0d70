// The answer stream on its own: reports of a stream that a later request
// replaced never reach the bubbles, while the current stream's do.
#include "chat/answer_stream_controller.h"
#include "chat/chat_conversation.h"
#include "chat/chat_session_context.h"
#include "chat/chat_session_creator.h"
#include "chat_screen_fixture.h"
#include "platform/service_parts.h"

#include "platform/connectivity.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// An answer bubble as it looks before its stream has reported anything: text present but empty,
// status processing.
ChatDisplayMessagesResponse waiting()
{
    ChatDisplayMessagesResponse b;
    b.messageText = QString();
    b.responseText = QString();
    b.status = u"processing"_s;
    return b;
}

} // namespace

// QObject has to be the first base, because moc requires it; the fixture comes second and is
// driven from init() and cleanup().
class TestAnswerStreamController : public QObject, public ChatScreenFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        setUp();
        // Only possible after setUp(), which creates the root, and done before a test builds its
        // controller on that root.
        ServiceParts(_services->root()).set<Connectivity>(std::make_shared<FakeConnectivity>());
    }
    void cleanup() { tearDown(); }

    void staleReportsAreDropped_data()
    {
        // The string picks the signal that emitOn sends, so each kind of report gets its own fresh
        // run.
        QTest::addColumn<QString>("report");
        QTest::newRow("text") << u"text"_s;
        QTest::newRow("thinking") << u"thinking"_s;
        QTest::newRow("phase") << u"phase"_s;
        QTest::newRow("completed") << u"completed"_s;
        QTest::newRow("failed") << u"failed"_s;
    }

    void staleReportsAreDropped()
    {
        QFETCH(QString, report);
        ChatSessionContext context(_services->root());
        context.setOnChatPage(true);
        ChatConversation conversation;
        ChatSessionCreator creator(context, conversation);
        // Declared last, so it is destroyed first, while the context, conversation and creator it
        // was given still exist.
        AnswerStreamController answers(_services->root(), context, conversation, creator);
        QSignalSpy ready(&answers, &AnswerStreamController::answerReady);
        QSignalSpy inPlace(&conversation, &ChatConversation::bubbleChanged);

        const auto first = conversation.append(waiting());
        const auto second = conversation.append(waiting());
        // Held until the end of the test: the replaced stream must still exist to send its late
        // report.
        auto old = answers.openStream(first);
        auto current = answers.openStream(second);
        // Opening the second stream is what makes the first one stale.
        QCOMPARE(answers.streamingBubbleId(), second);

        const auto emitOn = [&](ChatSSEManager *stream, quint64) {
            if (report == u"text"_s)
                Q_EMIT stream->textUpdated(u"Late words"_s);
            else if (report == u"thinking"_s)
                Q_EMIT stream->thinkingUpdated(u"late thought"_s);
            else if (report == u"phase"_s)
                Q_EMIT stream->phaseReceived(QJsonObject{{u"phase"_s, u"search"_s}, {u"status"_s, u"running"_s}});
            else if (report == u"completed"_s)
                Q_EMIT stream->completed(u"Late answer."_s, u"Late answer."_s, QString());
            else
                Q_EMIT stream->failed(StreamError{StreamError::Code::CutOff});
        };

        emitOn(old.get(), first);
        // Both bubbles are checked: a late report must neither reach its own old bubble nor spill
        // into the current one.
        for (const auto id : {first, second}) {
            const auto &bubble = conversation.at(conversation.indexOf(id));
            QCOMPARE(bubble.status, std::optional<QString>(u"processing"_s));
            // The "?" separates a missing text from an empty one. A bubble that lost its text
            // would give "?" and fail here.
            QCOMPARE(bubble.responseText.value_or(u"?"_s), QString());
            // Unset and empty both mean that no thought arrived.
            QVERIFY(!bubble.thinkingText.has_value() || bubble.thinkingText->isEmpty());
            QVERIFY(conversation.phases(id).isEmpty());
        }
        QCOMPARE(answers.currentStreamingText(), QString());
        // A late completion or failure must not end the current stream either, which would set
        // this id back to 0.
        QCOMPARE(answers.streamingBubbleId(), second);
        QCOMPARE(ready.size(), 0);
        // No change signal at all, so not even a redraw with the same content was asked for.
        QCOMPARE(inPlace.size(), 0);

        // The same report of the current stream lands in its own bubble.
        emitOn(current.get(), second);
        const auto &bubble = conversation.at(conversation.indexOf(second));
        if (report == u"text"_s) {
            QCOMPARE(*bubble.responseText, u"Late words"_s);
        } else if (report == u"thinking"_s) {
            QCOMPARE(*bubble.thinkingText, u"late thought"_s);
        } else if (report == u"phase"_s) {
            // The phase is stored in the conversation under the bubble's id, not in the bubble's
            // text.
            QCOMPARE(conversation.phases(second).size(), 1);
        } else if (report == u"completed"_s) {
            QCOMPARE(*bubble.status, u"success"_s);
            QCOMPARE(ready.size(), 1);
            // The signal names the bubble whose answer is ready.
            QCOMPARE(ready.first().at(0).toULongLong(), second);
            // 0 stands for no answer being streamed.
            QCOMPARE(answers.streamingBubbleId(), quint64(0));
        } else {
            QCOMPARE(*bubble.status, u"failed"_s);
            QCOMPARE(answers.streamingBubbleId(), quint64(0));
        }
        // The first bubble stays as it was even after the second has finished or failed.
        QCOMPARE(conversation.at(conversation.indexOf(first)).status, std::optional<QString>(u"processing"_s));
    }

    // Retry takes the question above the failed answer; without one, or for
    // an answer that did not fail, nothing is sent.
    void retryNeedsAFailedAnswerUnderAQuestion()
    {
        ChatSessionContext context(_services->root());
        ChatConversation conversation;
        ChatSessionCreator creator(context, conversation);
        AnswerStreamController answers(_services->root(), context, conversation, creator);
        auto failed = waiting();
        failed.status = u"failed"_s;
        auto done = waiting();
        done.status = u"success"_s;
        done.responseText = u"Fine."_s;
        // Two answers and no question: the failed one is at index 0, the finished one at index 1.
        conversation.replace({failed, done});

        // Also a check: Qt Test fails the test if this message does not come. One call covers one
        // message, and only the first retry should write it.
        QTest::ignoreMessage(QtDebugMsg, "🔄 RETRY: Cannot retry - no user message found");
        // Index 0 failed but has no question above it, index 1 did not fail, and index 7 lies past
        // the end of the list.
        answers.retry(0);
        answers.retry(1);
        answers.retry(7);
        QCOMPARE(conversation.at(0).status, std::optional<QString>(u"failed"_s));
        QCOMPARE(conversation.at(1).status, std::optional<QString>(u"success"_s));
        // Looks at the backend itself: no message was sent to it.
        QVERIFY(chat().messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAnswerStreamController)
#include "tst_answer_stream_controller.moc"
