/*
 * Pins the wording of the waiting screen, down to the character, and the defaults a group match
 * member gets from poor JSON. Nearly all of it is table-driven: a data function lists inputs with
 * the expected text, and its partner makes one call per row. The functions under test take plain
 * values and return text or lists, so no clock, network or widget is involved and the rows can run
 * in any order.
 */
#include "call/waiting_text.h"
#include "matchmaking/group_match_member.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

class TestMatchmakingWaitingText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void elapsed_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // The casts are needed: Qt Test checks the type of a streamed value against its column,
        // and a bare 0 is an int, not a qint64.
        QTest::newRow("0") << qint64(0) << u"0s"_s;
        QTest::newRow("45") << qint64(45) << u"45s"_s;
        QTest::newRow("60") << qint64(60) << u"1m 0s"_s;
        // 125 s is two full minutes and 5 s over. The seconds part stays even when it is zero, as
        // the row for 60 shows.
        QTest::newRow("125") << qint64(125) << u"2m 5s"_s;
    }
    void elapsed()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(WaitingText::formatElapsedTime(seconds), text);
    }

    void estimatedWait_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("withEstimate");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("confidence");
        QTest::addColumn<qint64>("p50");
        QTest::addColumn<qint64>("p75");
        QTest::addColumn<bool>("hasWaitData");
        QTest::addColumn<qint64>("wait");
        QTest::addColumn<QString>("text"); // empty: no chip
        const auto early = u"Most matches happen in ~10\u201315s"_s;
        // At 11 s the early text wins over a confident estimate of ten minutes. The rows at 12 s
        // no longer get it, so these two values mark the edge.
        QTest::newRow("early beats estimate") << qint64(11) << true << u"model"_s << u"high"_s << qint64(600)
                                              << qint64(900) << true << qint64(0) << early;
        // A default estimate of low confidence gives no chip, and it does not fall back to the
        // wait of 40 s although wait data is present.
        QTest::newRow("default low") << qint64(12) << true << u"default"_s << u"low"_s << qint64(90) << qint64(90)
                                     << true << qint64(40) << QString();
        QTest::newRow("low long") << qint64(12) << true << u"model"_s << u"low"_s << qint64(61) << qint64(90) << false
                                  << qint64(0) << u"Taking longer than usual"_s;
        // With low confidence the chip depends on p50 alone: 61 in the row above is long enough
        // for the warning, 60 is not.
        QTest::newRow("low short") << qint64(12) << true << u"model"_s << u"low"_s << qint64(60) << qint64(90) << false
                                   << qint64(0) << QString();
        // 30 and 32 both round to 30s, so the range collapses to a single value instead of reading
        // ~30s to 30s.
        QTest::newRow("same band") << qint64(30) << true << u"model"_s << u"high"_s << qint64(30) << qint64(32) << false
                                   << qint64(0) << u"~30s wait"_s;
        // 90 s shows as 1 min although it is one and a half: below two minutes there is no
        // rounding up, as the row with 119 confirms.
        QTest::newRow("range") << qint64(30) << true << u"model"_s << u"medium"_s << qint64(30) << qint64(90) << false
                               << qint64(0) << u"~30s\u20131 min wait"_s;
        // From two minutes on, halves round up: 150 s is 2.5 and becomes 3, 210 s is 3.5 and
        // becomes 4.
        QTest::newRow("minutes rounded") << qint64(30) << true << u"model"_s << u"high"_s << qint64(150) << qint64(210)
                                         << false << qint64(0) << u"~3 min\u20134 min wait"_s;
        // Without an estimate the plain wait is used, in steps of 5 s. The result is held at 5 at
        // the low end, so a wait of 1 does not read as 0s.
        QTest::newRow("wait held at 5") << qint64(20) << false << QString() << QString() << qint64(0) << qint64(0)
                                        << true << qint64(1) << u"~5s wait"_s;
        // 58 would round to 60s; it is held at 55 so that the seconds form stops short of a full
        // minute.
        QTest::newRow("wait 58 held at 55") << qint64(20) << false << QString() << QString() << qint64(0) << qint64(0)
                                            << true << qint64(58) << u"~55s wait"_s;
        QTest::newRow("wait 23 to 25") << qint64(20) << false << QString() << QString() << qint64(0) << qint64(0)
                                       << true << qint64(23) << u"~25s wait"_s;
        QTest::newRow("wait 119") << qint64(20) << false << QString() << QString() << qint64(0) << qint64(0) << true
                                  << qint64(119) << u"~1 min wait"_s;
        QTest::newRow("wait 150 half up") << qint64(20) << false << QString() << QString() << qint64(0) << qint64(0)
                                          << true << qint64(150) << u"~3 min wait"_s;
        QTest::newRow("no wait data") << qint64(20) << false << QString() << QString() << qint64(0) << qint64(0)
                                      << false << qint64(40) << QString();
        // A wait of zero counts as nothing to show even when wait data is said to exist; it is not
        // lifted to 5s as a wait of 1 is.
        QTest::newRow("zero wait") << qint64(20) << false << QString() << QString() << qint64(0) << qint64(0) << true
                                   << qint64(0) << QString();
    }
    void estimatedWait()
    {
        QFETCH(qint64, elapsed);
        QFETCH(bool, withEstimate);
        QFETCH(QString, source);
        QFETCH(QString, confidence);
        QFETCH(qint64, p50);
        QFETCH(qint64, p75);
        QFETCH(bool, hasWaitData);
        QFETCH(qint64, wait);
        QFETCH(QString, text);
        std::optional<WaitEstimateInfo> estimate;
        if (withEstimate) {
            // The estimate is engaged only for rows that ask for one. The others pass nullopt,
            // which takes a different path from an estimate filled with zeros.
            estimate = WaitEstimateInfo{};
            estimate->estimateSource = source;
            estimate->confidence = confidence;
            estimate->p50Seconds = p50;
            estimate->p75Seconds = p75;
        }
        // value_or turns a missing chip into the empty string that the rows use for it.
        QCOMPARE(WaitingText::formatEstimatedWait(elapsed, estimate, hasWaitData, wait).value_or(QString()), text);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("first");
        QTest::newRow("two") << u"Alpha Beta"_s << u"Alpha B."_s << u"Alpha"_s;
        // The initial comes from the last word, so a middle name drops out.
        QTest::newRow("three") << u"Alpha Gamma Beta"_s << u"Alpha B."_s << u"Alpha"_s;
        QTest::newRow("one") << u"Alpha"_s << u"Alpha"_s << u"Alpha"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
        // The two functions treat padding differently: the display name ignores outer spaces,
        // while firstWord takes what stands before the first space, which here is nothing.
        QTest::newRow("padded") << u"  Alpha Beta  "_s << u"Alpha B."_s << QString();
        // Tags are ordinary characters to both functions: nothing is stripped or escaped, so
        // whatever shows the name must treat it as plain text.
        QTest::newRow("markup stays text") << u"<b>Al</b> Zed"_s << u"<b>Al</b> Z."_s << u"<b>Al</b>"_s;
    }
    void displayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, display);
        QFETCH(QString, first);
        QCOMPARE(WaitingText::formatDisplayName(name), display);
        QCOMPARE(WaitingText::firstWord(name), first);
    }

    void partyProgress_data()
    {
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("2 of 4") << 2 << 4 << u"2 of 4 accepted (need 3)"_s;
        QTest::newRow("1 of 5") << 1 << 5 << u"1 of 5 accepted (need 4)"_s;
        // An empty party needs 0; the count must not drop below zero.
        QTest::newRow("0 of 0") << 0 << 0 << u"0 of 0 accepted (need 0)"_s;
    }
    void partyProgress()
    {
        QFETCH(int, accepted);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(WaitingText::partyProgress(accepted, total), text);
    }

    void tips_data()
    {
        QTest::addColumn<QString>("interest");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("first");
        // The study interest is looked at before the group flag: with group set, the text is still
        // the one about a study group.
        QTest::newRow("study beats group")
            << u"bible_study"_s << true << false << u"Finding a study group for you..."_s;
        QTest::newRow("study local") << u"bible_study"_s << false << true << u"Finding a study group near you..."_s;
        QTest::newRow("group") << u"make_friends"_s << true << false << u"Finding a group for you..."_s;
        QTest::newRow("group local") << u"make_friends"_s << true << true << u"Finding a group near you..."_s;
        QTest::newRow("one-to-one") << u"make_friends"_s << false << false << u"Finding someone to connect with..."_s;
        QTest::newRow("party, no interests") << QString() << false << true << u"Finding a Believer near you..."_s;
    }
    void tips()
    {
        QFETCH(QString, interest);
        QFETCH(bool, group);
        QFETCH(bool, local);
        QFETCH(QString, first);
        const auto tips = WaitingText::searchingTips(interest, group, local);
        // The number of tips is the same for each row; only the first is compared word for word.
        QCOMPARE(tips.size(), 4);
        QCOMPARE(tips.first(), first);
    }

    void members()
    {
        // Wrong types are not converted: the number 7 does not become the id "7", and the text
        // "yes" does not count as accepted. The missing name becomes Someone.
        const auto m = GroupMatchMember::fromJson({{u"user_id"_s, 7}, {u"accepted"_s, u"yes"_s}});
        QCOMPARE(m.userId, QString());
        QCOMPARE(m.name, u"Someone"_s);
        QVERIFY(!m.accepted);
        QCOMPARE(GroupMatchMember::initial(m.name), u"S"_s);
        QCOMPARE(GroupMatchMember::initial(QString()), u"?"_s);
        // The same id must give the same hue on repeated calls, and the value has to stay below
        // 360 to be a valid hue.
        QCOMPARE(GroupMatchMember::placeholderHue(u"abc"_s), GroupMatchMember::placeholderHue(u"abc"_s));
        QVERIFY(GroupMatchMember::placeholderHue(u"abc"_s) < 360);
        QCOMPARE(GroupMatchMember::columns(4), 2);
        // Four members still fit two columns; the fifth brings the third column.
        QCOMPARE(GroupMatchMember::columns(5), 3);
        // Called without arguments, copyWith sets accepted and carries the name over, so the copy
        // differs from the member it came from.
        const auto accepted = m.copyWith();
        QVERIFY(accepted.accepted);
        QCOMPARE(accepted.name, m.name);
    }
};

QTEST_GUILESS_MAIN(TestMatchmakingWaitingText)
#include "tst_matchmaking_waiting_text.moc"
