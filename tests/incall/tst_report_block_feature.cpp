// Reporting and blocking during a call, against the stand-in: what reaches
// the safety and user backends, what the person is told, and the call's end
// after a block.
#include "report_block_feature.h"

#include "manual_clock.h"
#include "roster_fixture.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// A feature in a call with "Robin" in room-9, talking to a test backend. Tests read the outcome in
// three places: the notices, the requests that reached the backend, and the signal asking for the
// call to end.
struct Call
{
    TestServices services;
    TestBackend backend;
    ReportBlockFeature feature{services.root()};
    QSignalSpy notices{&services.root().toastHub(), &ToastHub::snackBarRequested};
    QSignalSpy ended{&feature, &ReportBlockFeature::endCallRequested};

    // Without signing in, neither token nor user id is stored, but partner and room are still set,
    // so a failure can only come from the missing sign-in.
    explicit Call(bool signedIn = true)
    {
        if (signedIn) {
            TaskProbe<void> token(services.root().preferences().saveUserToken(backend->demoToken()));
            TaskProbe<void> id(services.root().preferences().saveUserId(backend->demo().userId));
            // QVERIFY leaves its enclosing function on failure. Inside the lambda it leaves only
            // the lambda, so the failure is recorded and the constructor still sets partner and
            // room.
            [&] { QVERIFY(token.wait() && id.wait()); }();
        }
        feature.setPartner(backend->second().userId, u"Robin"_s);
        feature.setRoomId(u"room-9"_s);
    }

    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const auto &n : notices)
            texts << n.at(0).toString();
        return texts;
    }
    // Returns as soon as at least n notices exist, so it cannot notice extras by itself; tests
    // that care compare the full list of texts afterwards. It waits in real time and leaves the
    // manual clock where it is.
    bool waitForNotices(int n)
    {
        return QTest::qWaitFor([&] { return notices.size() >= n; }, TOVANA_TEST_WAIT_MS);
    }
    // Gives an empty object when nothing was sent to the path. Values read from it are then empty,
    // so the comparison fails with a readable message instead of reading past an empty list.
    QJsonObject lastBody(const QString &path)
    {
        const auto requests = backend.http().requestsTo(path);
        return requests.isEmpty() ? QJsonObject() : requests.last().jsonBody();
    }
};

} // namespace

class TestReportBlockFeature : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The backend's set of types is smaller than the list a person sees: "Fake profile" and
    // "Other" both travel as "other".
    void reportsCarryTheReasonAndTheCallGoesOn_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("wire");
        QTest::newRow("inappropriate") << u"Inappropriate behavior"_s << u"inappropriate"_s;
        QTest::newRow("harassment") << u"Harassment or bullying"_s << u"harassment"_s;
        QTest::newRow("spam") << u"Spam or scam"_s << u"spam"_s;
        QTest::newRow("fake profile") << u"Fake profile"_s << u"other"_s;
        QTest::newRow("other") << u"Other"_s << u"other"_s;
    }
    void reportsCarryTheReasonAndTheCallGoesOn()
    {
        QFETCH(QString, reason);
        Call call;
        call.feature.submitReport(call.backend->second().userId, reason);
        // The first notice announces the attempt and the second its result, so two are needed
        // before the request body can be read.
        QVERIFY(call.waitForNotices(2));
        QCOMPARE(call.noticeTexts(), (QStringList{u"Submitting report..."_s, u"Report submitted. Thank you."_s}));
        const QJsonObject body = call.lastBody(u"/safety/report"_s);
        QTEST(body.value(u"report_type"_s).toString(), "wire");
        // The description carries the label the person chose, which keeps "Fake profile"
        // distinguishable although its type is only "other".
        QCOMPARE(body.value(u"description"_s).toString(), reason);
        QCOMPARE(body.value(u"reported_user_id"_s).toString(), call.backend->second().userId);
        QCOMPARE(body.value(u"room_id"_s).toString(), u"room-9"_s);
        // Reporting, unlike blocking, must leave the call running.
        QCOMPARE(call.ended.size(), 0);
    }

    void aReportWithoutTokenOrPartnerIsNotSent_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("partnerKnown");
        QTest::newRow("no token") << false << true;
        QTest::newRow("no partner") << true << false;
    }
    void aReportWithoutTokenOrPartnerIsNotSent()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, partnerKnown);
        Call call(signedIn);
        // The empty id is passed although the fixture has set a partner: the feature goes by the
        // id it is given and does not fall back on the stored one.
        call.feature.submitReport(partnerKnown ? call.backend->second().userId : QString(), u"Other"_s);
        QVERIFY(call.waitForNotices(1));
        // The check comes before anything is announced, so "Submitting report..." is absent from
        // the list.
        QCOMPARE(call.noticeTexts(), QStringList{u"Unable to submit report. Please try again."_s});
        QVERIFY(call.backend.http().requestsTo(u"/safety/report"_s).isEmpty());
    }

    void aRefusedReportShowsTheBackendsWords()
    {
        Call call;
        // The backend turns down a report about the person who sends it, which makes this a simple
        // way to get a real refusal.
        call.feature.submitReport(call.backend->demo().userId, u"Other"_s); // oneself
        QVERIFY(call.waitForNotices(2));
        // Index 1 is the outcome after the first notice. Its wording comes from the backend, so
        // the test asks only for an error with some text.
        QCOMPARE(call.notices.at(1).at(1).value<ToastHub::Type>(), ToastHub::Type::Error);
        QVERIFY(!call.noticeTexts().at(1).isEmpty());
    }

    // Anyone one meets in a call can be blocked, the stand-in's scripted
    // partner of matched calls too.
    void aBlockEndsTheCallHalfASecondLater_data()
    {
        QTest::addColumn<bool>("scriptedPartner");
        QTest::newRow("a person") << false;
        QTest::newRow("the scripted partner") << true;
    }
    void aBlockEndsTheCallHalfASecondLater()
    {
        QFETCH(bool, scriptedPartner);
        Call call;
        const QString target = scriptedPartner ? standin::VideoMatchmakingArea::kScriptedPartnerId
                                               : call.backend->second().userId;
        // Replaces the fixture's partner so that the name in the notice belongs to the person
        // being blocked in both rows.
        call.feature.setPartner(target, u"Robin"_s);
        call.feature.blockUser(target);
        QVERIFY(call.waitForNotices(1));
        QCOMPARE(call.noticeTexts(), QStringList{u"Robin has been blocked"_s});
        // The backend keeps blocks under the id of the person who blocks, so the entry is looked
        // up by the signed-in user and must contain the target.
        QVERIFY(call.backend->area<standin::UsersArea>()->blocked.value(call.backend->demo().userId).contains(target));
        QCOMPARE(call.lastBody(u"/blockUser"_s).value(u"user_id"_s).toString(), call.backend->demo().userId);
        // The delay runs on the manual clock, which has not moved while waiting for the notice:
        // nothing at 499 ms, the end of the call at 500 ms.
        call.services.clock().advance(499);
        QCOMPARE(call.ended.size(), 0);
        call.services.clock().advance(1);
        QCOMPARE(call.ended.size(), 1);
    }

    // Three different causes, a refusal by the backend, a missing token and an empty id, lead to
    // the same notice, and in none of them may the call end.
    void aBlockThatCannotGoThroughSaysSoAndKeepsTheCall_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("target");
        QTest::newRow("refused") << true << u"nobody-known"_s;
        QTest::newRow("no token") << false << u"someone"_s;
        QTest::newRow("no partner id") << true << QString();
    }
    void aBlockThatCannotGoThroughSaysSoAndKeepsTheCall()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, target);
        Call call(signedIn);
        call.feature.setPartner(target, u"Robin"_s);
        call.feature.blockUser(target);
        QVERIFY(call.waitForNotices(1));
        QCOMPARE(call.noticeTexts(),
                 QStringList{u"Couldn't block Robin. Check your connection and try again from Options."_s});
        // Ten times the delay after a successful block, so an end that was wrongly scheduled would
        // have shown by now.
        call.services.clock().advance(5000);
        QCOMPARE(call.ended.size(), 0);
    }

    void inAGroupEveryoneElseIsATarget()
    {
        Call call;
        CallRoster roster;
        // "u1=Ana" sets an id with a name, "u2" an id alone, which then appears under the fallback
        // name "Partner".
        fillRoster(roster, {u"u1=Ana"_s, u"u2"_s});
        call.feature.setRoster(&roster);
        const QVariantList targets = call.feature.targets();
        // Only the two others are listed, in roster order, so nobody can report or block
        // themselves from here.
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets.at(0).toMap().value(u"name"_s).toString(), u"Ana"_s);
        QCOMPARE(targets.at(1).toMap().value(u"name"_s).toString(), u"Partner"_s);
    }

    void theOptionsSheetFlag()
    {
        Call call;
        QSignalSpy changed(&call.feature, &ReportBlockFeature::isModalOpenChanged);
        call.feature.showUtilityModal();
        QVERIFY(call.feature.isModalOpen());
        call.feature.closeUtilityModal();
        QVERIFY(!call.feature.isModalOpen());
        // One signal for opening and one for closing; a repeated or missing signal would change
        // the count.
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_MAIN(TestReportBlockFeature)
#include "tst_report_block_feature.moc"
