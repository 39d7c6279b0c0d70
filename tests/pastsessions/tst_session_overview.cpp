#include "pastsessions/chat_history_tab_controller.h"
#include "pastsessions/markdown_renderer.h"
#include "pastsessions/mood_chart_model.h"
#include "pastsessions/past_session_history.h"
#include "pastsessions/session_graph_controller.h"
#include "pastsessions/session_overview_texts.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "foundation/screen_time_tracker.h"
#include "foundation/toast_hub.h"
#include "platform/connectivity.h"
#include "routes_past_sessions.h"
#include "shell/app_navigator.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Services, backend and fake connectivity for one controller test, with the demo user's id and
// token stored. Members are built in the order declared, so services exists before toastSpy
// connects to its toast hub, and they are torn down in reverse.
struct OverviewFixture
{
    OverviewFixture()
        : connectivity(std::make_shared<FakeConnectivity>())
    {
        Connectivity::setInstance(connectivity);
        // Screen time outlives a single test. Without the reset, the 95 seconds recorded by the
        // first row of durationPrecedence would also win in the later rows, which use the same
        // session id.
        ScreenTimeTracker::resetForTesting();
        // Both writes finish inside the constructor, so a controller created right after the
        // fixture finds the id and the token.
        run(services.root().preferences().saveUserId(backend->demo().userId));
        run(services.root().preferences().saveUserToken(backend->demoToken(24 * 3600)));
    }
    // Drops only the global reference; the fixture's own shared pointer keeps the fake alive until
    // the members are destroyed.
    ~OverviewFixture() { Connectivity::setInstance(nullptr); }

    // Drives a task to its end on the virtual clock and hands back its result. The task is moved
    // in because a QCoro task cannot be copied.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(services.clock(), std::move(task));
    }
    standin::PastSessionsArea &area() { return *backend->area<standin::PastSessionsArea>(); }
    // Texts of the toasts so far, oldest first. The spy is not cleared, so comparing with a list
    // of one text also proves that no second toast appeared.
    QStringList toasts() const
    {
        QStringList texts;
        for (const auto &call : toastSpy)
            texts.append(call.at(0).toString());
        return texts;
    }
    // Lets loopback traffic through while virtual time moves by ms.
    void elapse(qint64 ms) { QVERIFY(advanceInSteps(services.clock(), ms, 10)); }

    TestServices services;
    TestBackend backend;
    std::shared_ptr<FakeConnectivity> connectivity;
    // Connected before the constructor's body runs, so a toast raised while the id and token are
    // saved would be recorded as well.
    QSignalSpy toastSpy{&services.root().toastHub(), &ToastHub::toastRequested};
};

// Malformed JSON, or JSON that is not an object, gives an empty object and no error, so a typo in
// a literal shows up only as an overview without fields.
QJsonObject overviewJson(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestSessionOverview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void durationTexts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << qint64(1) << u"1 Seconds"_s;
        QTest::newRow("59") << qint64(59) << u"59 Seconds"_s;
        QTest::newRow("60") << qint64(60) << u"1 Minute"_s;
        // What is left below a minute is dropped, not rounded: 95 seconds are 1 minute and 35
        // seconds, shown as "1 Minute".
        QTest::newRow("95") << qint64(95) << u"1 Minute"_s;
        QTest::newRow("3600") << qint64(3600) << u"1 Hour"_s;
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds; next to hours the minutes stay and the
        // seconds go. With no minutes left over, as in 7200, the hours stand alone.
        QTest::newRow("3725") << qint64(3725) << u"1 Hour 2 Minutes"_s;
        QTest::newRow("5400") << qint64(5400) << u"1 Hour 30 Minutes"_s;
        QTest::newRow("7200") << qint64(7200) << u"2 Hours"_s;
        QTest::newRow("9000") << qint64(9000) << u"2 Hours 30 Minutes"_s;
    }
    void durationTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(SessionOverviewTexts::formatDuration(seconds), text);
    }

    void dateAndTimeTexts_data()
    {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("5th") << u"2025-03-05T21:05:00Z"_s << u"5th March 2025"_s << u"09:05 PM"_s;
        // Half past midnight must read as 12 and not 00 in the twelve-hour text; the noon rows
        // below check the same for PM.
        QTest::newRow("1st") << u"2025-01-01T00:30:00Z"_s << u"1st January 2025"_s << u"12:30 AM"_s;
        // 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21, 22 and 23 follow
        // their last digit. A rule that looks at the last digit alone fails on these three rows.
        QTest::newRow("11th") << u"2025-02-11T09:00:00Z"_s << u"11th February 2025"_s << u"09:00 AM"_s;
        QTest::newRow("12th") << u"2025-02-12T09:00:00Z"_s << u"12th February 2025"_s << u"09:00 AM"_s;
        QTest::newRow("13th") << u"2025-02-13T09:00:00Z"_s << u"13th February 2025"_s << u"09:00 AM"_s;
        QTest::newRow("21st") << u"2025-06-21T12:00:00Z"_s << u"21st June 2025"_s << u"12:00 PM"_s;
        QTest::newRow("22nd") << u"2025-06-22T12:00:00Z"_s << u"22nd June 2025"_s << u"12:00 PM"_s;
        QTest::newRow("23rd") << u"2025-06-23T12:00:00Z"_s << u"23rd June 2025"_s << u"12:00 PM"_s;
    }
    void dateAndTimeTexts()
    {
        QFETCH(QString, iso);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // A fixed zone keeps the expected texts independent of where the test runs; 00:30 UTC
        // could otherwise fall on the day before.
        const QTimeZone utc = QTimeZone::utc();
        const qint64 ms = QDateTime::fromString(iso, Qt::ISODate).toMSecsSinceEpoch();
        // Seconds and milliseconds give the same texts.
        QCOMPARE(SessionOverviewTexts::formattedDate(ms / 1000.0, utc), date);
        // The helper receives a bare number, so only its size can tell the units apart: 1741208700
        // and 1741208700000 both have to give 5th March 2025.
        QCOMPARE(SessionOverviewTexts::formattedDate(double(ms), utc), date);
        QCOMPARE(SessionOverviewTexts::formattedTime(ms / 1000.0, utc), time);
        // Zero and negative times count as missing. The date then has a text of its own, while the
        // time is left empty.
        QCOMPARE(SessionOverviewTexts::formattedDate(0, utc), u"Date unavailable"_s);
        QCOMPARE(SessionOverviewTexts::formattedTime(-1, utc), QString());
    }

    void moodSmoothingAndChart()
    {
        // A point is the mean of a value and its two neighbours, with the end values repeated past
        // the edges. The first is (0.2 + 0.2 + 0.8) / 3 = 0.4, the middle (0.2 + 0.8 - 0.4) / 3 =
        // 0.2 and the last (0.8 - 0.4 - 0.4) / 3 = 0.
        const auto points = SessionOverviewTexts::moodPoints({0.2, 0.8, -0.4});
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[0], QPointF(0, 0.4));
        QCOMPARE(points[1], QPointF(1, 0.2));
        // Checked with a tolerance, because rounding in the sum can leave a tiny remainder where
        // exact arithmetic gives 0.
        QVERIFY(qAbs(points[2].y()) < 1e-9);
        // Without values the result is one neutral point, not an empty list, so a caller can count
        // on a first point. A single value comes through unchanged.
        QCOMPARE(SessionOverviewTexts::moodPoints({}), QList<QPointF>{QPointF(0, 0)});
        QCOMPARE(SessionOverviewTexts::moodPoints({0.5}), QList<QPointF>{QPointF(0, 0.5)});

        MoodChartModel chart;
        chart.setPlotWidth(900);
        chart.setPlotHeight(200);
        QList<QPointF> nine;
        for (int i = 0; i < 9; ++i)
            nine.append(QPointF(i, i % 2 ? 1.0 : -1.0));
        // The nine points swing between -1 and +1, so both ends of the value axis are in use and
        // the indexes run from 0 to 8.
        chart.setPoints(nine);
        QStringList labels;
        for (const auto &label : chart.bottomLabels())
            labels.append(label.toMap().value(u"text"_s).toString());
        // Nine points give only eight labels, so labels and points do not pair up one to one; the
        // first and last are named instead of numbered.
        QCOMPARE(labels, (QStringList{u"Start"_s, u"T1"_s, u"T2"_s, u"T3"_s, u"T4"_s, u"T5"_s, u"T6"_s, u"End"_s}));
        QStringList values;
        for (const auto &label : chart.leftLabels())
            values.append(label.toMap().value(u"text"_s).toString());
        QCOMPARE(values, (QStringList{u"-1.0"_s, u"-0.5"_s, u"0"_s, u"+0.5"_s, u"+1.0"_s}));
        // +1 at the top, -1 at the bottom, the last index at the right edge.
        QCOMPARE(chart.toPixel({8, -1}), QPointF(900, 200));
        // Eight steps share the width of 900, so index 1 lies at 900 / 8 = 112.5. Pixel y grows
        // downwards, which puts the value +1 at 0.
        QCOMPARE(chart.toPixel({1, 1}), QPointF(112.5, 0));
    }

    void durationOfMessageTimes()
    {
        // The span of 90.5 seconds is cut to 90, and the same times in milliseconds give the same
        // result.
        QCOMPARE(SessionOverviewTexts::durationOfMessageTimes({1'700'000'000, 1'700'000'090.5}), 90);
        QCOMPARE(SessionOverviewTexts::durationOfMessageTimes({1'700'000'000'000, 1'700'000'090'500}), 90);
        // One time alone spans nothing, so the result is empty instead of a duration of 0.
        QVERIFY(!SessionOverviewTexts::durationOfMessageTimes({1'700'000'000}));
        QCOMPARE(SessionOverviewTexts::durationBetween(u"2025-01-01T10:00:00Z"_s, u"2025-01-01T10:30:00Z"_s), 1800);
        // An end before the start gives no duration, not a negative one. This is what lets the
        // shown duration fall through to the message times in durationPrecedence.
        QVERIFY(!SessionOverviewTexts::durationBetween(u"2025-01-01T10:30:00Z"_s, u"2025-01-01T10:00:00Z"_s));
    }

    void placeholderTests()
    {
        // One model is changed step by step, so later checks depend on the fields set before them.
        SessionOverViewModel overview;
        overview.sessionSummary = {u"Session discussed: travel plans"_s};
        overview.takeaways = u"Real takeaways"_s;
        // Asks for a regeneration, yet the card shows the item.
        QVERIFY(SessionOverviewTexts::summaryIsPlaceholder(&overview));
        QVERIFY(!SessionOverviewTexts::summaryShowsGenerating(&overview));
        QVERIFY(!SessionOverviewTexts::takeawaysArePlaceholder(&overview));
        // Unlike the text above, these two announce work in progress, so the cards show the
        // generating state and neither part counts as real.
        overview.sessionSummary = {u"Summary generation in progress - please check back in a moment"_s};
        overview.takeaways = u"Generating insights - please check back in a moment"_s;
        QVERIFY(SessionOverviewTexts::summaryShowsGenerating(&overview));
        QVERIFY(SessionOverviewTexts::takeawaysShowGenerating(&overview));
        QVERIFY(!SessionOverviewTexts::hasRealSummaryOrTakeaways(&overview));
        overview.takeaways = u"- one"_s;
        // One real part is enough: the summary is still the in-progress text here, only the
        // takeaways have changed.
        QVERIFY(SessionOverviewTexts::hasRealSummaryOrTakeaways(&overview));
        // A missing overview is accepted and counts as a placeholder, so callers need no null
        // check of their own.
        QVERIFY(SessionOverviewTexts::summaryIsPlaceholder(nullptr));
    }

    // The duration shown: screen time first, then the overview's, then the
    // start and end times, then the message times.
    void durationPrecedence_data()
    {
        QTest::addColumn<qint64>("screenTime");
        QTest::addColumn<QByteArray>("overview");
        QTest::addColumn<QString>("text");
        // Spliced into all four overviews. With a real summary and real takeaways no regeneration
        // is due, which durationPrecedence checks at its end.
        const QByteArray base = R"("session_summary": ["real"], "takeaways": "real")";
        QTest::newRow("screen time wins")
            << qint64(95) << QByteArray("{\"session_duration\": 600, " + base + "}") << u"1 Minute"_s;
        // A screen time of 0 means that none is recorded, so the overview's 600 seconds decide: 10
        // minutes.
        QTest::newRow("overview duration")
            << qint64(0) << QByteArray("{\"session_duration\": 600, " + base + "}") << u"10 Minutes"_s;
        QTest::newRow("start and end")
            << qint64(0)
            << QByteArray("{\"start_time\": \"2025-01-01T10:00:00Z\", \"end_time\": \"2025-01-01T10:30:00Z\", " + base
                          + "}")
            << u"30 Minutes"_s;
        // demo-session-4's messages are 150 seconds apart.
        QTest::newRow("end before start: messages")
            << qint64(0)
            << QByteArray("{\"start_time\": \"2025-01-01T10:30:00Z\", \"end_time\": \"2025-01-01T10:00:00Z\", " + base
                          + "}")
            << u"2 Minutes"_s;
    }
    void durationPrecedence()
    {
        QFETCH(qint64, screenTime);
        QFETCH(QByteArray, overview);
        QFETCH(QString, text);
        OverviewFixture f;
        const QString id = u"demo-session-4"_s;
        f.area().overviews.insert(id, QJsonDocument::fromJson(overview).object());
        // Screen time is recorded as in use: start, let the virtual clock run for 95 * 1000 ms,
        // stop. It has to be there before the controller works out its duration. In the rows with
        // 0 the tracker has no entry for the session.
        if (screenTime > 0) {
            ScreenTimeTracker::instance().startSession(id);
            f.services.clock().advance(screenTime * 1000);
            ScreenTimeTracker::instance().stopSession(id);
        }
        SessionGraphController screen(f.services.root(), id, 0, QString());
        f.run(screen.getSessionOverView());
        QCOMPARE(screen.durationText(), text);
        // Real content must leave no regeneration waiting; a placeholder overview would set this
        // flag, as automaticRegeneration shows.
        QVERIFY(!screen.autoRefreshScheduled());
    }

    // A placeholder overview asks once, after a second, for a regeneration;
    // the re-reads stop as soon as real content arrives.
    void automaticRegeneration()
    {
        OverviewFixture f;
        // Has to come before open(), or the opened event counted at the end could be missed.
        f.services.startAnalytics();
        SessionGraphController screen(f.services.root(), u"demo-session-1"_s, 0, QString());
        screen.open();
        QVERIFY(pumpUntil(f.services.clock(), [&] { return screen.hasOverview(); }));
        QVERIFY(screen.autoRefreshScheduled());
        QVERIFY(screen.summaryGenerating() == false); // "Session discussed: ..." is shown as it is
        QVERIFY(screen.startSeconds() > 0);           // filled from "start_time"
        QCOMPARE(screen.moodPoints().size(), 8);
        QVERIFY(screen.showsMoodChart());
        // Stops short of the one-second delay, so the empty list proves that the request waits.
        // The pump that follows carries the clock over the rest.
        f.elapse(900);
        QVERIFY(f.area().regenerated.isEmpty());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.area().regenerated.isEmpty(); }));
        // The request reaching the backend does not end the refresh: the flag stays set until the
        // re-reads have found real content.
        QVERIFY(screen.refreshing());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !screen.refreshing(); }));
        QCOMPARE(f.toasts(), QStringList{u"Summary refreshed"_s});
        QVERIFY(screen.summaryMarkdown().contains(u"Lisbon"_s));
        QVERIFY(screen.lastGeneratedText().startsWith(u"Last generated: "_s));
        // Not scheduled again by the re-reads.
        f.elapse(3000);
        QCOMPARE(f.toasts().size(), 1);
        screen.close();
        // Opening and closing are logged once each, however often the overview was read again in
        // between.
        QCOMPARE(f.services.analytics().propertiesWithKey(u"session_details_opened"_s).size(), 1);
        const auto closed = f.services.analytics().propertiesWithKey(u"session_details_closed"_s);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().value(u"session_duration_seconds"_s).toLongLong(), 12 * 60);
    }

    void manualRegenerationToasts_data()
    {
        QTest::addColumn<int>("stepStatus");
        QTest::addColumn<bool>("staysPlaceholder");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<qint64>("waitedMs");
        // A refused step is reported at once, without re-reads. An accepted one is followed by
        // re-reads that either find real content after about two seconds or give up after about
        // ten.
        QTest::newRow("refused") << 500 << false << u"Failed to trigger refresh"_s << qint64(0);
        QTest::newRow("never ready") << 202 << true << u"Still computing\u2026 check again shortly"_s << qint64(10'000);
        QTest::newRow("ready") << 200 << false << u"Summary refreshed"_s << qint64(2'000);
    }
    void manualRegenerationToasts()
    {
        QFETCH(int, stepStatus);
        QFETCH(bool, staysPlaceholder);
        QFETCH(QString, toast);
        QFETCH(qint64, waitedMs);
        OverviewFixture f;
        const QString id = u"demo-session-3"_s;
        f.area().summaryStatus = f.area().analyticsStatus = stepStatus;
        // In the refused row the overview read fails together with both generation steps; in the
        // other rows it keeps working, as the re-reads need it.
        f.area().overviewStatus = stepStatus == 500 ? 500 : 0;
        // Pins the session's overview to a placeholder text, so the re-reads find nothing new and
        // run until they give up.
        if (staysPlaceholder)
            f.area().overviews.insert(
                id,
                overviewJson(
                    R"({"session_summary": ["Conversation in progress - summary will be generated after more exchanges"]})"));
        SessionGraphController screen(f.services.root(), id, 0, QString());
        const qint64 start = f.services.clock().nowMs();
        f.run(screen.onRefreshSummary());
        QCOMPARE(f.toasts(), QStringList{toast});
        QVERIFY(!screen.refreshing());
        const qint64 waited = f.services.clock().nowMs() - start;
        // The lower bound proves that the wait took place, the upper that it ended in time. The
        // 500 ms of slack leave room for the steps of the virtual clock; in the refused row they
        // also rule out a wait of seconds.
        QVERIFY2(waited >= waitedMs && waited < waitedMs + 500, QByteArray::number(waited));
    }

    void historyBubbles()
    {
        QList<ChatItems> messages(4);
        messages[0].sender = u"user"_s;
        messages[0].messageText = u"hello"_s;
        messages[0].timestamp = 10;
        messages[1].sender = u"assistant"_s;
        // Empty text is not the same as no text: this message becomes a bubble with the greeting,
        // while the next one, whose text is never set, is left out.
        messages[1].messageText = u""_s;
        messages[2].sender = u"user"_s; // no text: no bubble
        messages[3].sender = u"system"_s;
        messages[3].messageText = u"note"_s;
        const auto bubbles = PastSessionHistory::bubblesOf(messages);
        // Four messages leave two bubbles, the user's hello and the assistant's greeting. The
        // system note is dropped although it has text.
        QCOMPARE(bubbles.size(), 2);
        QCOMPARE(*bubbles[0].messageText, u"hello"_s);
        QCOMPARE(*bubbles[0].timestamp, 10.0);
        QVERIFY(bubbles[1].isAssistant());
        QCOMPARE(*bubbles[1].responseText, PastSessionHistory::kGreeting);
        QVERIFY(PastSessionHistory::bubblesOf({messages[3]}).isEmpty());
    }

    // The tab over the stand-in; continuing leaves only the home on the stack.
    void historyTabAndContinue()
    {
        OverviewFixture f;
        // The navigator is shared by the whole process, so the stack is first cut down to the
        // home. The session screen pushed on top gives continueConversation something to remove.
        AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s);
        AppNavigator::instance().push(u"SessionGraphScreen"_s, {{u"sessionId"_s, u"demo-session-2"_s}});
        ChatHistoryTabController tab(f.services.root(), u"demo-session-2"_s);
        f.run(tab.getChatHistory());
        QVERIFY(!tab.loading());
        QCOMPARE(tab.bubbles().size(), 4);
        // The greeting in second place shows that the loaded history goes through the same rule as
        // in historyBubbles.
        QCOMPARE(tab.bubbles()[1].responseText, PastSessionHistory::kGreeting);
        tab.continueConversation();
        const auto routes = AppNavigator::instance().routes();
        QCOMPARE(routes.size(), 1);
        QCOMPARE(routes.first().page, u"ChatHomeWrapper"_s);
        // The remaining home carries the session id, so the old entry was replaced and not merely
        // uncovered: it had been pushed without arguments.
        QCOMPARE(routes.first().arguments.value(u"sessionId"_s).toString(), u"demo-session-2"_s);
        // Holds for an absent argument as well as for an empty one, since a missing map entry also
        // converts to an empty string.
        QCOMPARE(routes.first().arguments.value(u"sessionMessage"_s).toString(), QString());

        ChatHistoryTabController unknown(f.services.root(), u"nobody-s-session"_s);
        f.run(unknown.getChatHistory());
        // A session the backend has no messages for ends as an empty list.
        QVERIFY(unknown.bubbles().isEmpty());
    }

    // Backend Markdown: raw HTML stays text, images are dropped, bullets
    // take the given colour.
    void markdownIsSafe()
    {
        const QString html = MarkdownRenderer::toHtml(
            u"# Title\n\nSee ![x](https://example.com/x.png) <img src=\"https://example.com/y.png\"> <b>raw</b>\n\n- one\n- two\n\n[link](https://example.com)"_s,
            QColor(0xB8, 0x20, 0x5B));
        // Covers both the Markdown image and the raw tag. A tag kept as text starts with an
        // escaped bracket, so it does not match here.
        QVERIFY(!html.contains(u"<img"_s));
        // Only the Markdown image's address has to be gone; the raw tag may keep its own, because
        // it stays in the output as text.
        QVERIFY(!html.contains(u"x.png"_s));
        QVERIFY(html.contains(u"&lt;b&gt;raw&lt;/b&gt;"_s) || !html.contains(u"<b>raw"_s));
        QVERIFY(html.contains(u"#b8205b"_s));
        // One bullet character per item: the markers are part of the text, where they can carry
        // the colour, and are not left for the view to draw.
        QCOMPARE(html.count(u"\u2022"_s), 2);
        QVERIFY(html.contains(u"link"_s));

        // A numbered list keeps its numbers once its markers become text.
        const QString numbered = MarkdownRenderer::toHtml(u"1. first\n2. second\n3. third"_s, Qt::red);
        QVERIFY2(numbered.contains(u"2. "_s) && numbered.contains(u"3. "_s), qPrintable(numbered));
    }

    // A list item that wraps continues under its text, not under its marker,
    // once the rich text is laid out again as the view does.
    void markdownListItemsHang_data()
    {
        // The first column is what goes before the same long words; the second is the exact start
        // expected of the laid-out item, spaces included.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("marker");
        QTest::newRow("bullet") << u"- "_s << u"\u2022  "_s;
        QTest::newRow("numbered") << u"1. "_s << u"1. "_s;
        QTest::newRow("nested bullet") << u"- top\n  - "_s << u"\u2022  "_s;
    }
    void markdownListItemsHang()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, marker);
        // The same font goes to the renderer and to the document below. The hang depends on how
        // wide the marker is, so a different font or size would move the text away from the
        // indent.
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(16);
        const QString words = u"a longer point that has to wrap onto several lines of the card"_s;
        const QString html = MarkdownRenderer::toHtml(markdown + words, Qt::red, font);

        QTextDocument shown;
        shown.setDefaultFont(font);
        shown.setHtml(html);
        // Narrow enough that the words need several lines at this font size; without a wrap there
        // would be no continuation to measure.
        shown.setTextWidth(220);
        QVERIFY(shown.size().height() > 0); // lays the document out
        // Searched from the end, so blocks after the item are skipped and the nested row finds the
        // inner item, not "top". If no block holds the words the loop ends on an invalid one,
        // which the next check catches.
        QTextBlock item = shown.lastBlock();
        while (item.isValid() && !item.text().contains(words))
            item = item.previous();
        QVERIFY(item.isValid());
        QVERIFY(item.text().startsWith(marker));
        const QTextLayout *layout = item.layout();
        QVERIFY(layout->lineCount() >= 2);
        // The x position just behind the marker, where the item's own text begins on the first
        // line. Wrapped lines have to start there too, within a pixel.
        const qreal textStart = layout->lineAt(0).cursorToX(int(marker.size()));
        const qreal markerStart = layout->lineAt(0).cursorToX(0);
        QVERIFY2(markerStart > 0, "the marker keeps its list indent");
        QVERIFY2(qAbs(layout->lineAt(1).x() - textStart) < 1.0,
                 qPrintable(u"continuation at %1, text at %2"_s.arg(layout->lineAt(1).x()).arg(textStart)));
        QVERIFY(qAbs(layout->lineAt(2).x() - textStart) < 1.0 || layout->lineCount() == 2);
    }
};

QTEST_MAIN(TestSessionOverview)
#include "tst_session_overview.moc"
