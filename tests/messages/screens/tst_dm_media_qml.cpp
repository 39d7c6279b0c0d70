/*
 * Loads chat screen types by module and name without a visible app, then finds items by object
 * name and compares their properties with what the fixture's backend and clock should produce. Two
 * tests open a whole conversation page, for which the fixture must be signed in and the message
 * posted before the page loads; the third loads a single row and changes its properties by hand.
 * Since loading and layout finish in the event loop, most checks first wait for a condition. Each
 * test ends by requiring that the helper collected no QML warning.
 */
#include "dm_media_fixture.h"
#include "qml_load_helper.h"

#include "foundation/field_limits.h"

#include <QQuickItem>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The picture and voice-note bubbles, the attachment sheet and the
// recording bar load offscreen without a warning and follow the controller.
class TestDmMediaQml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bubblesSheetAndRecordingBar()
    {
        // Locals are destroyed in reverse order, so the QML helper declared further down goes
        // before this fixture and its services.
        DmMediaFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        f.area().seedConversations();
        auto &channel = f.withSecond();
        // Posted after the seeding, so this picture is the newest message and sits at the end of
        // the list. The content is a marker followed directly by JSON, and the pixel size in it
        // decides the box the bubble reserves.
        f.area().post(channel, f.second(),
                      u"__IMAGE__{\"image_url\":\"http://tracker.example/p.png\",\"width\":800,\"height\":1200}"_s);
        QmlLoadHelper qml;
        // The cast yields null both when loading failed and when the type is no visual item, so
        // the check after it covers both cases.
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Messages"_s, u"DmChatScreen"_s,
                                                             {{u"channelId"_s, channel.channelId},
                                                              {u"channelArn"_s, channel.channelArn},
                                                              {u"contactName"_s, u"Jamie Rivers"_s},
                                                              {u"contactAvatar"_s, QString()},
                                                              {u"otherUserId"_s, f.second()}},
                                                             u"dm_media"_s));
        // QVERIFY2 leaves the test on failure, so the lines after it can dereference the page; the
        // joined warnings tell why loading failed.
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        auto *controller = page->property("controller").value<DmConversationController *>();
        QVERIFY(f.runUntil([&] { return !controller->loading(); }));
        auto *list = itemByName(page, u"messageList"_s);
        // A list view creates delegates only around its visible part. Without the jump to the end,
        // the bubble of the picture posted last might not exist yet.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QVERIFY(f.runUntil([&] {
            return !itemsByName(page, u"voiceBubble"_s).isEmpty() && !itemsByName(page, u"imageBubble"_s).isEmpty();
        }));
        // The last picture names a host that may not be fetched: unavailable, in a 240 × 360 box.
        QQuickItem *refused = nullptr;
        // A refused address reaches the bubble as an empty imageUrl, and that is how it is told
        // from the other pictures. Hidden bubbles are skipped because they are not what the thread
        // shows.
        for (auto *bubble : itemsByName(page, u"imageBubble"_s)) {
            if (bubble->isVisible() && bubble->property("imageUrl").toString().isEmpty())
                refused = bubble;
        }
        QVERIFY(refused);
        // 800 × 1200 scaled to a width of 240 gives 1200 × 240 / 800 = 360; the bubble is 8 taller
        // than its picture box.
        QCOMPARE(refused->height(), 360 + 8);
        QVERIFY(itemByName(refused, u"unavailable"_s)->isVisible());
        // A voice note shows its length and its transcript's toggle.
        bool sawLength = false;
        // Several voice notes may be on screen, and only one labelled 0:08 is held to the toggle
        // text. The sawLength flag keeps the loop from passing when no such note was found.
        for (auto *bubble : itemsByName(page, u"voiceBubble"_s)) {
            if (!bubble->isVisible())
                continue;
            const auto label = itemByName(bubble, u"timeLabel"_s)->property("text").toString();
            sawLength = sawLength || label == u"0:08"_s;
            if (label == u"0:08"_s)
                QCOMPARE(itemByName(bubble, u"transcriptToggle"_s)->property("text").toString(), u"Show More"_s);
        }
        QVERIFY(sawLength);

        // The recording bar replaces the input while a note is recorded.
        auto *bar = itemByName(page, u"recordingBar"_s);
        // The bar exists from the start and is only hidden, so the same pointer serves for the
        // checks before, during and after recording.
        QVERIFY(!bar->isVisible());
        controller->startRecording();
        QVERIFY(f.runUntil([&] { return bar->isVisible(); }));
        // 65,000 ms are 65 seconds, shown as 1:05. The label is read straight after this call with
        // no wait, so the new time must reach it while the clock advances.
        f.services.clock().advance(65'000);
        QCOMPARE(itemByName(bar, u"recordingTime"_s)->property("text").toString(), u"1:05"_s);
        controller->cancelRecording();
        QVERIFY(f.runUntil([&] { return !bar->isVisible(); }));

        // Looked up as a plain QObject because a Qt Quick Controls popup is not a QQuickItem. Its
        // opened property turns true only once the opening transition is over, hence the wait
        // below.
        auto *sheet = page->findChild<QObject *>(u"attachmentSheet"_s);
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QVERIFY(f.runUntil([&] { return sheet->property("opened").toBool(); }));
        // Asked again at the end, because bindings that ran after loading can add warnings too.
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // A long message shows its beginning and "Show more"; a click lays the
    // rest out below it in pieces.
    void aLongMessageOpensWithShowMore()
    {
        DmMediaFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto &channel = f.withSecond();
        // The unit has five characters, so the repeats fill the limit: a limit of 1000, say, would
        // take 200 of them.
        f.area().post(channel, f.second(), u"word "_s.repeated(FieldLimits::kMessageChars / 5));
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Messages"_s, u"DmChatScreen"_s,
                                                             {{u"channelId"_s, channel.channelId},
                                                              {u"channelArn"_s, channel.channelArn},
                                                              {u"contactName"_s, u"Jamie Rivers"_s},
                                                              {u"contactAvatar"_s, QString()},
                                                              {u"otherUserId"_s, f.second()}},
                                                             u"dm_long_message"_s));
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        QVERIFY(f.runUntil([&] { return itemByName(page, u"showMore"_s); }));
        // One character more than the shown limit, however long the message is.
        QCOMPARE(itemByName(page, u"messageText"_s)->property("text").toString().size(),
                 FieldLimits::kMessageShownChars + 1);
        // The rest must not be laid out before it is asked for; this also makes the later count of
        // pieces the result of the click.
        QVERIFY(itemsByName(page, u"messageTextPiece"_s).isEmpty());
        auto *more = itemByName(page, u"showMore"_s);
        // The click takes window coordinates, so the middle of the item is mapped from its own
        // coordinates to the scene first.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {},
                          more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
        QVERIFY(f.runUntil([&] { return !itemByName(page, u"showMore"_s); }));
        // One less than the pieces of the whole text, as its beginning stays in messageText. With
        // 4000 characters and pieces of 1000, say, 3 would be added.
        QCOMPARE(itemsByName(page, u"messageTextPiece"_s).size(),
                 FieldLimits::kMessageChars / FieldLimits::kMessagePieceChars - 1);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The thread reuses its rows: a row that showed a sender's name and
    // reactions and now shows a bare picture is as high as the picture, with
    // no room left where the parts it no longer shows were.
    void aReusedRowTakesTheHeightOfWhatItNowShows()
    {
        DmMediaFixture f;
        QmlLoadHelper qml;
        const QVariantList reactions{QVariantMap{{u"emoji"_s, u"👍"_s}, {u"count"_s, 2}, {u"mine"_s, true}}};
        // The row gets by hand what a list would give it. The null cards object is wrapped as a
        // QObject pointer, so QML sees null; a bare QVariant, as for card, arrives as undefined.
        auto *row = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Messages"_s, u"DmMessageRow"_s,
                                                            {{u"index"_s, 0},
                                                             {u"messageId"_s, u"m1"_s},
                                                             {u"kind"_s, u"text"_s},
                                                             {u"text"_s, u"Count me in!"_s},
                                                             {u"linkedText"_s, QString()},
                                                             {u"isMe"_s, false},
                                                             {u"showTimestamp"_s, false},
                                                             {u"showAvatar"_s, false},
                                                             {u"timeText"_s, QString()},
                                                             {u"edited"_s, false},
                                                             {u"sending"_s, false},
                                                             {u"reactions"_s, reactions},
                                                             {u"reactionsMore"_s, 0},
                                                             {u"card"_s, QVariant()},
                                                             {u"senderName"_s, u"Jamie"_s},
                                                             {u"showSenderName"_s, true},
                                                             {u"avatarUrl"_s, QString()},
                                                             {u"avatarInitial"_s, u"J"_s},
                                                             {u"interactive"_s, true},
                                                             {u"media"_s, QVariantMap()},
                                                             {u"textPieces"_s, QStringList{u"Count me in!"_s}},
                                                             {u"textCut"_s, false},
                                                             {u"cards"_s, QVariant::fromValue<QObject *>(nullptr)},
                                                             {u"audio"_s, QVariant::fromValue<QObject *>(&f.audio())},
                                                             {u"rowWidth"_s, 600}}));
        QVERIFY2(row, qPrintable(qml.warnings().join(u'\n')));
        // Both parts must exist first, or the height compared at the end would prove nothing about
        // room left behind.
        QVERIFY(itemByName(row, u"reactionRow"_s));
        QVERIFY(itemByName(row, u"senderName"_s));

        // The media map is set before the kind, so the box height of 180 is already there when the
        // row turns into a picture. The empty address leaves nothing to fetch.
        row->setProperty("reactions", QVariantList());
        row->setProperty("showSenderName", false);
        row->setProperty("media", QVariantMap{{u"imageUrl"_s, QString()}, {u"boxHeight"_s, 180}});
        row->setProperty("kind", u"image"_s);
        QTRY_VERIFY(itemByName(row, u"imageBubble"_s));
        // The picture's box and the line's gap below it, nothing above.
        QTRY_COMPARE(row->height(), itemByName(row, u"imageBubble"_s)->height() + 8);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

// Creates a GUI application, which the items and the simulated click need. The moc include below
// is required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDmMediaQml)
#include "tst_dm_media_qml.moc"
