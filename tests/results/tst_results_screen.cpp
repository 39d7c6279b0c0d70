/*
 * Loads the QML of the results page, the reflection card and the insight card into a window, and
 * checks what a person would see: visible parts, wording and readable colours. The tests find
 * items by objectName, so renaming one in the QML breaks them. Where behaviour is needed they
 * fetch the controller from the root item's "controller" property and drive it directly. Two kinds
 * of time are in play: the controllers follow the virtual clock of TestServices, while fades and
 * item updates need real waiting. Apart from the background test, each test also demands that
 * loading gave no QML warnings.
 */
#include "results/conversation_reflection_controller.h"
#include "results/video_call_results_controller.h"

#include "contrast_probe.h"
#include "design/contrast.h"
#include "foundation/preferences.h"
#include "platform/connectivity.h"
#include "qml_load_helper.h"
#include "routes_video_rooms.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

using Mode = standin::VideoRoomsArea::TranscriptJob::Mode;

class TestResultsScreen : public QObject
{
    Q_OBJECT

    // The results page at a phone's width, with these arguments.
    static QQuickItem *loadResults(QmlLoadHelper &qml, QVariantMap arguments)
    {
        // The map is a copy, so the caller's arguments stay as they were, and this size replaces
        // any that was passed in. The result is null if no item could be loaded, which is why
        // callers verify it before use.
        arguments.insert(u"width"_s, 420);
        arguments.insert(u"height"_s, 800);
        return qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Results"_s, u"VideoCallResultsScreen"_s, arguments));
    }

private Q_SLOTS:
    // The screen in each of its insight states loads without a warning.
    void loadsInEveryState_data()
    {
        // The 20-second call is too short whatever its job would deliver. The delay of 600,000 ms
        // keeps the "loading" job unfinished for as long as the test looks. The mode travels as an
        // int and is cast back, so the enum needs no metatype of its own.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("delayMs");
        QTest::addColumn<QString>("visibleCard");
        QTest::newRow("too short") << qint64(20) << int(Mode::Scripted) << qint64(0) << u"tooShortCard"_s;
        QTest::newRow("loading") << qint64(200) << int(Mode::Scripted) << qint64(600'000) << u"loadingCard"_s;
        QTest::newRow("insights") << qint64(200) << int(Mode::Scripted) << qint64(0) << u"insightCards"_s;
        QTest::newRow("failed job") << qint64(200) << int(Mode::Failed) << qint64(0) << u"summaryCard"_s;
    }
    void loadsInEveryState()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, mode);
        QFETCH(qint64, delayMs);
        QFETCH(QString, visibleCard);
        TestServices services;
        TestBackend backend;
        auto connectivity = std::make_shared<FakeConnectivity>();
        Connectivity::setInstance(connectivity);
        // The token has to be stored before the page is loaded, because the page's controller
        // starts working right away.
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        auto &rooms = *backend->area<standin::VideoRoomsArea>();
        const auto roomId = rooms.createRoom(u"1on1"_s, {backend->demo().userId, backend->second().userId});
        // The job is dated by the virtual clock, the same one that pumpUntil moves, so its delay
        // and the page's polling run in the same time.
        rooms.transcripts.insert(roomId, {Mode(mode), services.clock().nowMs(), delayMs});

        QmlLoadHelper qml;
        auto *root = loadResults(qml, {{u"roomId"_s, roomId},
                                       {u"sessionId"_s, roomId},
                                       {u"durationMs"_s, seconds * 1000},
                                       {u"partnerId"_s, backend->second().userId},
                                       {u"partnerName"_s, u"Sam"_s},
                                       {u"endedAt"_s, services.clock().now()}});
        QVERIFY(root);
        auto *controller = root->property("controller").value<VideoCallResultsController *>();
        QVERIFY(controller);
        // The "loading" row never stops loading within the test, so it waits for a first status
        // instead. The other rows are settled once loading has ended.
        if (visibleCard == u"loadingCard"_s)
            QVERIFY(pumpUntil(services.clock(), [&] { return !controller->transcriptStatus().isEmpty(); }));
        else
            QVERIFY(pumpUntil(services.clock(), [&] { return !controller->isLoadingInsights(); }));
        // Real time on purpose: the event loop gets a chance to bring the items up to date with
        // the controller before their visibility is read.
        QTest::qWait(20);
        // The "insights" row names an item that is not in this list, so for that row these three
        // cards must be hidden. The card count further down then shows that the insights took
        // their place.
        for (const auto &name : {u"tooShortCard"_s, u"loadingCard"_s, u"summaryCard"_s}) {
            auto *card = root->findChild<QQuickItem *>(name);
            QVERIFY(card);
            QCOMPARE(card->isVisible(), name == visibleCard);
        }
        // Waiting shows one sign of progress, never a spinner beside a bar.
        auto *spinner = root->findChild<QQuickItem *>(u"loadingSpinner"_s);
        auto *bar = root->findChild<QQuickItem *>(u"progressBar"_s);
        QVERIFY(spinner && bar);
        QVERIFY(!(spinner->isVisible() && bar->isVisible()));
        // A failed job ends with the summary card and no insight cards, so six are expected in the
        // "insights" row and none elsewhere.
        QCOMPARE(controller->insightCards().size(), visibleCard == u"insightCards"_s ? 6 : 0);
        QCOMPARE(root->findChild<QQuickItem *>(u"headline"_s)->property("text").toString(),
                 ResultsDecisionsHeadline(seconds));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        // A picture of each settled state, for a person to look at.
        if (const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR"); !dir.isEmpty()) {
            QTest::qWait(700); // the entry fade runs on the animation driver
            // Spaces in the row name become underscores, so "too short" is saved as
            // results_screen_too_short.png. A run without the variable skips both the picture and
            // the wait before it.
            qml.window()->grabWindow().save(dir + u"/results_screen_"_s
                                            + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')
                                            + u".png"_s);
        }
        // The instance is process-wide, so it is cleared for the tests that follow.
        Connectivity::setInstance(nullptr);
    }

    // The reflection card in each of its phases.
    void reflectionCardLoadsInEveryPhase()
    {
        // No backend is set up: the card moves through its phases on taps and on the clock,
        // without waiting for an answer.
        TestServices services;
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Results"_s, u"ConversationReflectionCard"_s,
                         {{u"width"_s, 420}, {u"roomId"_s, u"room-1"_s}, {u"partnerUserId"_s, u"p-1"_s}}));
        QVERIFY(root);
        auto *card = root->property("controller").value<ConversationReflectionController *>();
        QVERIFY(card);
        // The view of a phase has the phase's own name as its objectName. Asking the item and the
        // controller together catches a view that lags behind the controller's state.
        const auto shown = [&](const QString &phase) {
            return root->findChild<QQuickItem *>(phase)->isVisible() && card->phaseName() == phase;
        };
        // The thank-you carries its heart, the "felt unsafe" chip alone its shield.
        const auto glyphs = [&](const QString &name) {
            // A repeater's chips are in the item tree only.
            int visible = 0;
            // Walks the visual tree with a list used as a stack, since findChild follows QObject
            // parents and would miss the repeater's items. A glyph counts if it is visible and has
            // a width, so one that is shown but collapsed to nothing does not pass.
            QList<QQuickItem *> items{root};
            while (!items.isEmpty()) {
                auto *item = items.takeLast();
                visible += item->objectName() == name && item->isVisible() && item->width() > 0;
                items.append(item->childItems());
            }
            return visible;
        };
        QVERIFY(shown(u"prePause"_s));
        // The pause view shows a heart as well. It has to go with that view, so the count drops to
        // zero at the question.
        QCOMPARE(glyphs(u"heart"_s), 1);
        services.clock().advance(ConversationReflectionController::kPrePauseMs);
        QVERIFY(shown(u"question"_s));
        QCOMPARE(glyphs(u"heart"_s), 0);
        card->answerWith(u"no"_s);
        QVERIFY(shown(u"chips"_s));
        // Retried in real time, because the chips may get their size only after the event loop has
        // run again.
        QTRY_COMPARE(glyphs(u"shield"_s), 1);
        card->tapChip(u"felt_unsafe"_s);
        QVERIFY(shown(u"safety"_s));
        QVERIFY(root->findChild<QQuickItem *>(u"safetyBack"_s)->isVisible());
        card->toggleConcern(u"spam"_s);
        // One concern is enough, and the details may be left empty. The phase is checked straight
        // after the call, so the thank-you must not depend on a reply.
        card->submitSafetyConcern({});
        QVERIFY(shown(u"submitted"_s));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // A name is what a person chose: it never becomes markup.
    void namesStayPlainText()
    {
        TestServices services;
        QmlLoadHelper qml;
        // The 20,000 ms put the call under a minute, which selects the "Quick hello" wording with
        // the name inside it.
        auto *root = loadResults(qml, {{u"roomId"_s, u"room-x"_s},
                                       {u"durationMs"_s, 20'000},
                                       {u"partnerId"_s, u"p-1"_s},
                                       {u"partnerName"_s, u"<i>Sam</i>"_s}});
        QVERIFY(root);
        auto *headline = root->findChild<QQuickItem *>(u"headline"_s);
        QCOMPARE(headline->property("text").toString(), u"Quick hello with <i>Sam</i>!"_s);
        // Comparing the text is not enough: the property returns the raw string even where the
        // item draws it in italics. A QML Text detects markup by default, so the plain format has
        // to be set explicitly, and this checks that it is.
        QCOMPARE(headline->property("textFormat").toInt(), int(Qt::PlainText));
        // A 20-second call is below the 30 seconds that the friend section needs, but findChild
        // also finds hidden items, so the label can be read all the same.
        auto *friendButton = root->findChild<QQuickItem *>(u"friendButton"_s);
        auto *label = friendButton->findChild<QQuickItem *>(u"label"_s);
        QCOMPARE(label->property("text").toString(), u"Add <i>Sam</i> as Friend"_s);
        QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // After a block the page neither offers the blocked partner's friendship
    // nor thanks the person for the conversation; it says who was blocked.
    void aBlockedPartnerGetsNoFriendSection()
    {
        TestServices services;
        QmlLoadHelper qml;
        // With 200 seconds and a partner id this call would normally get the "Nice intro" headline
        // and a friend section. The block has to be what removes them.
        auto *root = loadResults(qml, {{u"roomId"_s, u"room-x"_s},
                                       {u"durationMs"_s, 200'000},
                                       {u"partnerId"_s, u"p-1"_s},
                                       {u"partnerName"_s, u"Sam"_s},
                                       {u"partnerBlocked"_s, true}});
        QVERIFY(root);
        QCOMPARE(root->findChild<QQuickItem *>(u"headline"_s)->property("text").toString(), u"Session ended"_s);
        auto *note = root->findChild<QQuickItem *>(u"blockedNote"_s);
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->property("text").toString(), u"You blocked Sam."_s);
        // isVisible also reports false when a parent is hidden, so hiding the whole section
        // satisfies this as well as hiding each part.
        for (const auto &name : {u"friendButton"_s, u"sentBadge"_s, u"connectedBadge"_s, u"reflection"_s})
            QVERIFY2(!root->findChild<QQuickItem *>(name)->isVisible(), qPrintable(name));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The page replaces the call on a window whose colour is whatever the
    // app last painted there: it must cover it with its own background.
    void pageCoversTheWindow_data()
    {
        QTest::addColumn<int>("hour");
        QTest::newRow("night palette") << 1;
        QTest::newRow("day palette") << 13;
    }
    void pageCoversTheWindow()
    {
        QFETCH(int, hour);
        TestServices services;
        // Set before the page is loaded, so it opens in the palette for that hour. The time is
        // built as local time, which keeps 1 and 13 o'clock the same in every time zone.
        services.clock().setNow(QDateTime(QDate(2026, 12, 15), QTime(hour, 0)).toMSecsSinceEpoch());
        QmlLoadHelper qml;
        auto *root = loadResults(qml,
                                 {{u"roomId"_s, u"room-x"_s}, {u"durationMs"_s, 20'000}, {u"partnerName"_s, u"Sam"_s}});
        QVERIFY(root);
        // Magenta is easy to recognise in the picture: if the page leaves a gap, this colour shows
        // through.
        qml.window()->setColor(QColor(0xFF, 0x00, 0xFF));
        QVERIFY(waitForAnimationsToSettle(qml.window())); // past the entry fade
        const auto image = qml.window()->grabWindow();
        // Reads a pixel near the bottom left corner, slightly inside the edge, from what was
        // really drawn.
        const QColor corner = image.pixelColor(2, image.height() - 3);
        QCOMPARE(corner.alpha(), 255);
        // Magenta fails both halves, with green at 0 and red and blue at 255. A light background
        // passes by its green, and a dark one by red and blue below 0x80, so one test fits both
        // palettes.
        QVERIFY2(corner.green() > 0x20 || (corner.red() < 0x80 && corner.blue() < 0x80), qPrintable(corner.name()));
        // The headline stands on that background, in either palette.
        auto *headline = root->findChild<QQuickItem *>(u"headline"_s);
        const auto ink = headline->property("color").value<QColor>();
        // The background comes from the picture and not from a property, so the ratio holds for
        // what is on screen. A ratio of 4.5 to 1 is what WCAG asks of normal-size text at level
        // AA.
        QVERIFY2(contrast::ratio(ink, corner) >= 4.5, qPrintable(ink.name() + u" on "_s + corner.name()));
        // So does the way back home.
        auto *back = root->findChild<QQuickItem *>(u"backHome"_s);
        QVERIFY(back);
        // This item is a control and not a bare text, so its ink is read from foregroundColor.
        const auto link = back->property("foregroundColor").value<QColor>();
        QVERIFY2(contrast::ratio(link, corner) >= 4.5, qPrintable(link.name() + u" on "_s + corner.name()));
    }

    // The connection badge of an insight card reads on its own pill.
    void insightBadgeReads_data()
    {
        // One row for each tone, because each tone brings its own ink and pill colours, and one
        // pair could be readable while another is not.
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("badge");
        QTest::newRow("deep") << u"success"_s << u"Deep Connection"_s;
        QTest::newRow("good") << u"info"_s << u"Good Connection"_s;
        QTest::newRow("light") << u"warning"_s << u"Light Connection"_s;
    }
    void insightBadgeReads()
    {
        QFETCH(QString, tone);
        QFETCH(QString, badge);
        TestServices services;
        QmlLoadHelper qml;
        // The card is loaded by itself with a hand-made map, so the tones can be tried without a
        // call or a transcript that would lead to them.
        auto *card = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Results"_s, u"InsightCard"_s,
            {{u"width"_s, 380},
             {u"card"_s, QVariantMap{{u"title"_s, u"Connection"_s}, {u"badge"_s, badge}, {u"badgeTone"_s, tone}}}}));
        QVERIFY(card);
        auto *pill = card->findChild<QQuickItem *>(u"badge"_s);
        auto *text = card->findChild<QQuickItem *>(u"badgeText"_s);
        QVERIFY(pill && pill->isVisible() && text);
        QCOMPARE(text->property("text").toString(), badge);
        const auto ink = text->property("color").value<QColor>();
        // The pill's colour may be partly transparent, which would make a direct comparison
        // meaningless. It is first laid over white, and the ink is measured against the result.
        const auto under = contrast::over(pill->property("color").value<QColor>(), Qt::white);
        QVERIFY2(contrast::ratio(ink, under) >= 4.5, qPrintable(ink.name() + u" on "_s + under.name()));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

private:
    // Covers just the lengths used in the table: 20 seconds gives the first wording and 200 the
    // second. The name is fixed because loadsInEveryState passes "Sam" in every row.
    static QString ResultsDecisionsHeadline(qint64 seconds)
    {
        return seconds < 60 ? u"Quick hello with Sam!"_s : u"Nice intro with Sam!"_s;
    }
};

// Items are put in a window and grabbed as pictures, so this test needs the GUI application that
// the guiless variant leaves out.
QTEST_MAIN(TestResultsScreen)
#include "tst_results_screen.moc"
