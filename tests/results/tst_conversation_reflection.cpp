/*
 * Plays visits to a ConversationReflectionController against a test backend and a virtual clock,
 * and checks its phases, the feedback it posts and its closing words. The feedback test is
 * table-driven: a row lists steps such as "chip:went_deep", which are replayed on a card that
 * open() has already taken past its pause. The result is then read from the feedback list that the
 * backend recorded. Destroying the card is itself a step, the way a person leaves, so later checks
 * must cope with a card that is gone.
 */
#include "results/conversation_reflection_controller.h"

#include "foundation/preferences.h"
#include "platform/connectivity.h"
#include "routes_safety.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Sets the process-wide Connectivity for its own lifetime, so two fixtures must not overlap. A
// card from open() works on the services held here and has to be destroyed first; declaring it
// after the fixture ensures that.
struct ReflectionFixture
{
    ReflectionFixture()
        : connectivity(std::make_shared<FakeConnectivity>())
    {
        Connectivity::setInstance(connectivity);
        // Waits for the save to finish, so the demo account's token is already in the preferences
        // when a card starts.
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
    }
    ~ReflectionFixture() { Connectivity::setInstance(nullptr); }

    // Gives the caller a card that is ready for an answer. start() begins the pause, and moving
    // the clock by exactly kPrePauseMs ends it without any real waiting.
    std::unique_ptr<ConversationReflectionController> open()
    {
        auto card = std::make_unique<ConversationReflectionController>(services.root(), u"room-1"_s,
                                                                       backend->second().userId);
        card->start();
        services.clock().advance(ConversationReflectionController::kPrePauseMs);
        return card;
    }
    // Returns the backend's own list by reference, so a check repeated while pumping sees feedback
    // that arrives later.
    QList<QJsonObject> &sent() { return backend->area<standin::SafetyArea>()->feedback; }

    TestServices services;
    TestBackend backend;
    std::shared_ptr<FakeConnectivity> connectivity;
};

// Removes the partner id, which the test compares separately with the backend's second account, so
// that the rows can be literal text. QJsonObject keeps its keys sorted, which makes the compact
// form stable enough to compare byte for byte.
QByteArray compact(const QJsonObject &body)
{
    auto copy = body;
    copy.remove(u"partner_user_id"_s);
    return QJsonDocument(copy).toJson(QJsonDocument::Compact);
}

} // namespace

class TestConversationReflection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Tries the pause on both sides of its end: one millisecond short it still holds, and the last
    // millisecond brings the question.
    void questionFollowsThePause()
    {
        ReflectionFixture f;
        ConversationReflectionController card(f.services.root(), u"room-1"_s, u"p"_s);
        card.start();
        QCOMPARE(card.phaseName(), u"prePause"_s);
        f.services.clock().advance(ConversationReflectionController::kPrePauseMs - 1);
        QCOMPARE(card.phaseName(), u"prePause"_s);
        f.services.clock().advance(1);
        QCOMPARE(card.phaseName(), u"question"_s);
        card.answerWith(u"perhaps"_s);
        QCOMPARE(card.chipHeading(), u"What would help?"_s);
        QCOMPARE(card.chips().size(), 3);
    }

    // Every way through the card, with the one body it sends (keys sorted,
    // partner left out) and the thank-you it ends on.
    void feedbackBodies_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("body"); // empty: nothing is sent
        QTest::addColumn<QString>("thanks");
        // Shared by the bodies below. In sorted order this key falls after "attributions",
        // "concerns" and "details" and before "is_final", so it is spliced in at that point.
        const QByteArray tail = R"("feedback_schema_version":2,)";
        QTest::newRow("chip")
            << QStringList{u"answer:yes"_s, u"chip:went_deep"_s}
            << QByteArray(R"({"attributions":["went_deep"],)" + tail
                          + R"("is_final":true,"response":"yes","room_id":"room-1","submission_stage":"final"})")
            << u"Thanks for your feedback"_s;
        QTest::newRow("skip")
            << QStringList{u"answer:perhaps"_s, u"skip"_s}
            << QByteArray(R"({"attributions":[],)" + tail
                          + R"("is_final":true,"response":"perhaps","room_id":"room-1","submission_stage":"final"})")
            << u"Thanks for your feedback"_s;
        // An answer already given is not lost on leaving: it goes out with is_final false and the
        // stage "primary". The thank-you is empty because the card no longer exists.
        QTest::newRow("leave at the chips")
            << QStringList{u"answer:no"_s, u"leave"_s}
            << QByteArray(R"({"attributions":[],)" + tail
                          + R"("is_final":false,"response":"no","room_id":"room-1","submission_stage":"primary"})")
            << QString();
        QTest::newRow("leave before answering") << QStringList{u"leave"_s} << QByteArray() << QString();
        // Harassment is toggled on and then off again, which leaves spam and
        // age_misrepresentation. The spaces around the details are trimmed before sending.
        QTest::newRow("safety report")
            << QStringList{u"answer:no"_s,
                           u"chip:felt_unsafe"_s,
                           u"concern:harassment"_s,
                           u"concern:spam"_s,
                           u"concern:harassment"_s,
                           u"concern:age_misrepresentation"_s,
                           u"report:  it was bad  "_s}
            << QByteArray(R"({"attributions":["felt_unsafe"],"concerns":["spam","age_misrepresentation"],)"
                          R"("details":"it was bad",)"
                          + tail + R"("is_final":true,"response":"no","room_id":"room-1","submission_stage":"final"})")
            << u"Thanks for helping keep Tovana safe"_s;
        // A report needs at least one concern, so the card stays unsubmitted. It is still alive
        // when the checks run, and its unsent "no" therefore does not go out as a leave would send
        // it.
        QTest::newRow("report without concerns does nothing")
            << QStringList{u"answer:no"_s, u"chip:felt_unsafe"_s, u"report:x"_s} << QByteArray() << QString();
        // The concerns chosen before going back are not what was sent.
        QTest::newRow("back from safety, then a chip")
            << QStringList{u"answer:no"_s, u"chip:felt_unsafe"_s, u"concern:spam"_s, u"back"_s, u"chip:felt_forced"_s}
            << QByteArray(R"({"attributions":["felt_forced"],)" + tail
                          + R"("is_final":true,"response":"no","room_id":"room-1","submission_stage":"final"})")
            << u"Thanks for your feedback"_s;
        // Leaving here keeps the concern picked so far, but marks the body as not final.
        QTest::newRow("leave in the safety view")
            << QStringList{u"answer:no"_s, u"chip:felt_unsafe"_s, u"concern:harassment"_s, u"leave"_s}
            << QByteArray(R"({"attributions":["felt_unsafe"],"concerns":["harassment"],)" + tail
                          + R"("is_final":false,"response":"no","room_id":"room-1","submission_stage":"primary"})")
            << QString();
        // The skip has already sent the final body. Leaving must not add a second one, which the
        // size check in the test would catch.
        QTest::newRow("leave after the final one")
            << QStringList{u"answer:yes"_s, u"skip"_s, u"leave"_s}
            << QByteArray(R"({"attributions":[],)" + tail
                          + R"("is_final":true,"response":"yes","room_id":"room-1","submission_stage":"final"})")
            << QString();
    }
    // Replays the steps of a row as calls on the card, then compares what the backend received and
    // what the card says at the end.
    void feedbackBodies()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, body);
        QFETCH(QString, thanks);
        ReflectionFixture f;
        auto card = f.open();
        QString thankYou;
        for (const auto &step : steps) {
            const auto verb = step.section(u':', 0, 0);
            // Takes everything after the first colon, so "report:  it was bad  " keeps its outer
            // spaces for the card to trim. A step without a colon, such as "skip", gets an empty
            // value.
            const auto value = step.section(u':', 1);
            if (verb == u"answer"_s)
                card->answerWith(value);
            else if (verb == u"chip"_s)
                card->tapChip(value);
            else if (verb == u"skip"_s)
                card->skip();
            else if (verb == u"concern"_s)
                card->toggleConcern(value);
            else if (verb == u"back"_s)
                card->backToChips();
            else if (verb == u"report"_s)
                card->submitSafetyConcern(value);
            else if (verb == u"leave"_s)
                card.reset();
        }
        // After a "leave" step the pointer is null, so the text stays empty. It also stays empty
        // for a card that never reached the submitted phase.
        if (card && card->phase() == ConversationReflectionController::Phase::submitted)
            thankYou = card->thankYouText();
        if (body.isEmpty()) {
            // There is no event to wait for when nothing should happen, so unwanted feedback is
            // given time to arrive before the list is checked.
            pumpIdle();
            QVERIFY(f.sent().isEmpty());
        } else {
            QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.sent().isEmpty(); }));
            // Pumps on after the first body, so that a duplicate would be counted too.
            pumpIdle();
            QCOMPARE(f.sent().size(), 1);
            QCOMPARE(compact(f.sent().first()), body);
            QCOMPARE(f.sent().first().value(u"partner_user_id"_s).toString(), f.backend->second().userId);
        }
        QCOMPARE(thankYou, thanks);
    }
};

// The card's controller needs no window, so the test runs without a GUI application. The moc
// include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestConversationReflection)
#include "tst_conversation_reflection.moc"
