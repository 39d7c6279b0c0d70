/*
 * Checks the rules that turn a finished call into what the results page says and offers: headline,
 * duration, friend section, sharing partner, reflection text and the way out. The helpers call()
 * and transcript() build plain values, which go straight into static functions of ResultsDecisions
 * and ClipShareRequest, with no services, clock or backend involved. Most of the checking is done
 * by tables whose rows sit on both sides of a limit, so moving a limit by a single second fails a
 * row.
 */
#include "clips/clip_share_request.h"
#include "results/results_decisions.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

// Builds a result with a partner id but no name unless told otherwise. The extra 999 ms test
// truncation: call(59) lasts 59,999 ms and must still count as 59 seconds, where rounding would
// make it 60 and change the headline. An absent name and an empty one are different inputs here.
VideoSessionResult call(qint64 seconds, SessionEndReason reason = SessionEndReason::completed,
                        std::optional<QString> partnerName = std::nullopt, std::optional<QString> partnerId = u"p-1"_s)
{
    VideoSessionResult result;
    result.roomId = u"room-1"_s;
    // A fraction of a second never counts.
    result.duration = std::chrono::milliseconds(seconds * 1000 + 999);
    result.reason = reason;
    result.partnerName = std::move(partnerName);
    result.partnerId = std::move(partnerId);
    return result;
}

// Goes through the same fromJson step for every sample. Text that does not parse yields an empty
// object, so a typing error in a row shows up as missing data and not as a parse error.
VideoTranscriptData transcript(const char *json)
{
    return VideoTranscriptData::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

// The macro has to stand at global scope, outside the unnamed namespace above. It lets the test
// tables carry the end reason as a column.
Q_DECLARE_METATYPE(tovana::SessionEndReason)

class TestResultsDecisions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The wording changes at 60, 300 and 900 seconds, and the limit itself belongs to the longer
    // group: 299 is still a "Nice intro", 300 a "Great conversation". An end by error, lost
    // connection or safety ban overrides the length, as the two 900-second rows with such reasons
    // show.
    void headline_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<SessionEndReason>("reason");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("headline");
        using R = SessionEndReason;
        QTest::newRow("59 s") << qint64(59) << R::completed << u"Ada"_s << u"Quick hello with Ada!"_s;
        QTest::newRow("60 s") << qint64(60) << R::leftEarly << u"Ada"_s << u"Nice intro with Ada!"_s;
        QTest::newRow("299 s") << qint64(299) << R::extended << u"Ada"_s << u"Nice intro with Ada!"_s;
        QTest::newRow("300 s") << qint64(300) << R::completed << u"Ada"_s << u"Great conversation with Ada!"_s;
        QTest::newRow("900 s") << qint64(900) << R::completed << u"Ada"_s << u"You really hit it off with Ada!"_s;
        // An empty name drops the "with" part altogether, leaving no gap before the exclamation
        // mark.
        QTest::newRow("empty name") << qint64(10) << R::completed << u""_s << u"Quick hello!"_s;
        QTest::newRow("error") << qint64(900) << R::error << u"Ada"_s << u"Something went wrong with Ada"_s;
        QTest::newRow("disconnected") << qint64(5) << R::disconnected << u""_s << u"Connection lost"_s;
        QTest::newRow("safety ban") << qint64(900) << R::safetyBan << u"Ada"_s << u"Session ended"_s;
    }
    void headline()
    {
        QFETCH(qint64, seconds);
        QFETCH(SessionEndReason, reason);
        QFETCH(QString, name);
        QFETCH(QString, headline);
        // The name is passed as a present value even when empty, so the "empty name" row tests an
        // empty string and not an absent one.
        QCOMPARE(ResultsDecisions::celebrationHeadline(call(seconds, reason, name)), headline);
    }

    // Buckets change at 30, 60, 300 and 900 seconds. The text splits by hours and minutes: 3909 is
    // 3600 + 5 * 60 + 9, hence "1h 5m 9s". Once minutes are shown the seconds stay even when zero,
    // so 900 reads "15m 0s".
    void durationTextAndBucket_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bucket");
        QTest::newRow("29") << qint64(29) << u"29s"_s << u"under_30s"_s;
        QTest::newRow("59") << qint64(59) << u"59s"_s << u"30s_1m"_s;
        QTest::newRow("299") << qint64(299) << u"4m 59s"_s << u"1m_5m"_s;
        QTest::newRow("899") << qint64(899) << u"14m 59s"_s << u"5m_15m"_s;
        QTest::newRow("900") << qint64(900) << u"15m 0s"_s << u"15m_plus"_s;
        QTest::newRow("3909") << qint64(3909) << u"1h 5m 9s"_s << u"15m_plus"_s;
    }
    void durationTextAndBucket()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QFETCH(QString, bucket);
        const auto result = call(seconds);
        QCOMPARE(ResultsDecisions::durationFormatted(result), text);
        // The bucket is taken from wholeSeconds, so the 999 ms added by call() must be dropped
        // here as well: 29,999 ms belongs to under_30s.
        QCOMPARE(ResultsDecisions::durationBucket(ResultsDecisions::wholeSeconds(result)), bucket);
    }

    // The section needs at least 30 whole seconds, a partner id and an end that was neither an
    // error nor a safety ban. Length does not make up for the rest: 600 seconds without an id is
    // refused, while a connection lost at 30 seconds still qualifies.
    void partnerSectionEligibility_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<SessionEndReason>("reason");
        QTest::addColumn<bool>("hasPartner");
        QTest::addColumn<bool>("eligible");
        using R = SessionEndReason;
        QTest::newRow("30 s") << qint64(30) << R::completed << true << true;
        QTest::newRow("29 s") << qint64(29) << R::completed << true << false;
        QTest::newRow("no partner id") << qint64(600) << R::completed << false << false;
        QTest::newRow("error") << qint64(600) << R::error << true << false;
        QTest::newRow("safety ban") << qint64(600) << R::safetyBan << true << false;
        QTest::newRow("disconnected") << qint64(30) << R::disconnected << true << true;
        QTest::newRow("left early") << qint64(45) << R::leftEarly << true << true;
    }
    void partnerSectionEligibility()
    {
        QFETCH(qint64, seconds);
        QFETCH(SessionEndReason, reason);
        QFETCH(bool, hasPartner);
        QFETCH(bool, eligible);
        // The explicit std::optional gives the conditional a type that both branches convert to; a
        // bare QString and std::nullopt have none in common.
        const auto result = call(seconds, reason, u"Ada"_s, hasPartner ? std::optional(u"p-1"_s) : std::nullopt);
        QCOMPARE(ResultsDecisions::isPartnerSectionEligible(result), eligible);
    }

    // A partner the person blocked in the call: no celebration, no friend
    // section and no reflection, and the page says what happened.
    void aBlockedPartnerIsNoFriendToAdd()
    {
        // Starts from a call that would otherwise earn both a celebration and a friend section:
        // 600 seconds, with a partner id. The note is empty before the flag is set, so the changes
        // below come from the block alone.
        auto result = call(600, SessionEndReason::leftEarly, u"Sam"_s);
        QCOMPARE(ResultsDecisions::blockedNote(result), QString());
        result.partnerBlocked = true;
        QCOMPARE(ResultsDecisions::celebrationHeadline(result), u"Session ended"_s);
        QVERIFY(!ResultsDecisions::isPartnerSectionEligible(result));
        QCOMPARE(ResultsDecisions::blockedNote(result), u"You blocked Sam."_s);
        // Without a name the note still has to read as a sentence, so it falls back to "your
        // partner".
        result.partnerName.reset();
        QCOMPARE(ResultsDecisions::blockedNote(result), u"You blocked your partner."_s);
    }

    // These cases turn on the name only, so the end reason is left at its zero value. An absent
    // name becomes "them" in the label. The initial is upper-cased, and is a question mark for an
    // absent name and for an empty one.
    void friendLabelAndInitial()
    {
        QCOMPARE(ResultsDecisions::addFriendLabel(call(60, {}, u"ada"_s)), u"Add ada as Friend"_s);
        QCOMPARE(ResultsDecisions::addFriendLabel(call(60, {}, u""_s)), u"Add  as Friend"_s);
        QCOMPARE(ResultsDecisions::addFriendLabel(call(60)), u"Add them as Friend"_s);
        QCOMPARE(ResultsDecisions::avatarInitial(call(60, {}, u"ada"_s)), u"A"_s);
        QCOMPARE(ResultsDecisions::avatarInitial(call(60, {}, u""_s)), u"?"_s);
        QCOMPARE(ResultsDecisions::avatarInitial(call(60)), u"?"_s);
    }

    // A known partner id is taken first. Otherwise the other participant is picked, wherever the
    // list puts them: both [me, x] and [x, me] give x. A list holding just the person themselves
    // gives nobody, so a clip is not offered back to its own sender.
    void clipSharePartner_data()
    {
        QTest::addColumn<QString>("partnerId");
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<QString>("expected"); // empty: nobody
        QTest::newRow("partner id wins") << u"p-1"_s << QStringList{u"me"_s, u"x"_s} << u"p-1"_s;
        QTest::newRow("second entry") << QString() << QStringList{u"me"_s, u"x"_s} << u"x"_s;
        QTest::newRow("second entry is me") << QString() << QStringList{u"x"_s, u"me"_s} << u"x"_s;
        QTest::newRow("only entry") << QString() << QStringList{u"x"_s} << u"x"_s;
        QTest::newRow("only entry is me") << QString() << QStringList{u"me"_s} << QString();
        QTest::newRow("empty list") << QString() << QStringList() << QString();
    }
    void clipSharePartner()
    {
        QFETCH(QString, partnerId);
        QFETCH(QStringList, participants);
        QFETCH(QString, expected);
        // An empty column stands for an absent id and has to become std::nullopt, since an empty
        // string would count as an id that is present. On the way back value_or turns "nobody"
        // into the empty string that the table expects.
        auto result = call(60, {}, std::nullopt, partnerId.isEmpty() ? std::nullopt : std::optional(partnerId));
        result.participants = participants;
        QCOMPARE(ResultsDecisions::clipSharePartner(result, u"me"_s).value_or(QString()), expected);
    }

    // The column holds just the part between the fixed opening and the closing question. Insights
    // win over a summary when both exist, and with neither the part is empty, whether or not there
    // is a transcript.
    void contextText_data()
    {
        QTest::addColumn<QByteArray>("json"); // empty: no transcript
        QTest::addColumn<QString>("middle");
        QTest::newRow("no transcript") << QByteArray() << QString();
        QTest::newRow("completed, nothing else") << QByteArray(R"({"status":"completed"})") << QString();
        // The status does not matter for this text: a failed job that still has a summary is
        // quoted.
        QTest::newRow("summary") << QByteArray(R"({"status":"failed","transcript":{"summary":"Hiking"}})")
                                 << u"Here's what we talked about:\nHiking\n\n"_s;
        QTest::newRow("insights without self insight")
            << QByteArray(R"({"insights":{"who_you_met":{"description":"Kind"},"how_it_went":{"story":"Warm"}},
                              "transcript":{"summary":"ignored"}})")
            << u"About who I talked to:\nKind\n\nHow it went:\nWarm\n\n"_s;
        // The first two headings are printed even with nothing under them, while the heading about
        // oneself appears only if there is such an insight, as the row before shows.
        QTest::newRow("insights with self insight")
            << QByteArray(R"({"insights":{"self_discovery":{"insight":"I listen"}}})")
            << u"About who I talked to:\n\n\nHow it went:\n\n\nSomething I noticed about myself:\nI listen\n\n"_s;
    }
    void contextText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, middle);
        // Stays without a value for the "no transcript" row, which is a different input from a
        // transcript that has nothing to say.
        std::optional<VideoTranscriptData> data;
        if (!json.isEmpty())
            data = transcript(json.constData());
        QCOMPARE(ResultsDecisions::tovanaContext(u"5m 9s"_s, data),
                 u"I just finished a video conversation that lasted 5m 9s and I'd like to reflect on it with you.\n\n"_s
                     + middle + u"Can you help me process this conversation and share any insights?\n"_s);
    }

    // The subtitle cuts the length to whole seconds, so 12.9 gives "12s".
    void clipSubtitle()
    {
        ClipItem clip;
        clip.category = u"funny"_s;
        clip.durationS = 12.9;
        QCOMPARE(ClipShareRequest::subtitle(clip), u"12s  #funny"_s);
        // With no caption text set, the highlight reason is shown, quotation marks included. As
        // soon as the clip has a caption text, as below, that takes its place.
        clip.highlightReason = u"Shared \"laugh\""_s;
        QCOMPARE(ClipShareRequest::displayCaption(clip), clip.highlightReason);
        clip.captionText = u"Our caption"_s;
        QCOMPARE(ClipShareRequest::displayCaption(clip), u"Our caption"_s);
    }

    // Either a completed status or the presence of insights is enough. The last case shows that
    // the insights object may even be empty while the job is still processing; a failed job
    // without insights does not qualify.
    void talkAboutCallShowsOnceTheJobCompleted()
    {
        QVERIFY(!ResultsDecisions::canTalkAboutCall(std::nullopt));
        QVERIFY(!ResultsDecisions::canTalkAboutCall(transcript(R"({"status":"processing"})")));
        QVERIFY(!ResultsDecisions::canTalkAboutCall(transcript(R"({"status":"failed"})")));
        QVERIFY(ResultsDecisions::canTalkAboutCall(transcript(R"({"status":"completed"})")));
        QVERIFY(ResultsDecisions::canTalkAboutCall(transcript(R"({"status":"processing","insights":{}})")));
    }

    // Leaving lands where the search began: the finished call's pages go
    // with the screen, and a stack they would empty gets the home container.
    void leaving_data()
    {
        // Pops are counted from the top of the stack, with the last name in the list being the top
        // page. In these rows either some pages are popped or the home container is asked for,
        // never both.
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("pops");
        QTest::addColumn<bool>("toHome");
        const auto results = u"VideoCallResultsScreen"_s;
        const auto home = u"ChatHomeWrapper"_s;
        QTest::newRow("over the home container") << QStringList{home, results} << 1 << false;
        // The results page and the call page under it both go, which makes two pops and leaves
        // home on top.
        QTest::newRow("the call screen left beneath")
            << QStringList{home, u"VideoRoomScreenV2"_s, results} << 2 << false;
        QTest::newRow("the waiting and call screens beneath")
            << QStringList{home, u"MatchmakingWaitingScreen"_s, u"VideoRoomScreenV2"_s, results} << 3 << false;
        // The lobby is not one of the finished call's pages, so popping stops there and the person
        // returns to it.
        QTest::newRow("over a party lobby") << QStringList{home, u"PartyLobbyScreen"_s, results} << 1 << false;
        QTest::newRow("alone on the stack") << QStringList{results} << 0 << true;
        // Both pages belong to the call, and popping them would leave nothing to show. The answer
        // is therefore no pops and a move to the home container.
        QTest::newRow("only the call beneath") << QStringList{u"VideoRoomScreenV2"_s, results} << 0 << true;
        QTest::newRow("no pages known") << QStringList{} << 0 << true;
    }
    void leaving()
    {
        QFETCH(QStringList, pages);
        QFETCH(int, pops);
        QFETCH(bool, toHome);
        const auto exit = ResultsDecisions::leave(pages);
        QCOMPARE(exit.pops, pops);
        QCOMPARE(exit.toHome, toHome);
    }
};

// These rules work on plain values, so no GUI application is started.
QTEST_GUILESS_MAIN(TestResultsDecisions)
#include "tst_results_decisions.moc"
