/*
 * Tests how a direct-message thread becomes the rows a chat screen draws, and the plain rules
 * behind those rows. A test writes messages into a DmThread; the DmMessageListModel built on that
 * thread turns the writes into row signals and role values, which the test reads back through
 * ModelFixture. Time comes from a manual clock set to one fixed morning, so texts such as "Today
 * 9:00 AM" hold on whatever day the tests run. The later tables call DmThreadRules directly, with
 * neither thread nor model.
 */
#include "dm_message_list_model.h"
#include "dm_thread.h"
#include "dm_thread_rules.h"

#include "foundation/field_limits.h"
#include "manual_clock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// The reactionAlgebra table keeps lists of reactions in its columns, and QTest stores column
// values by metatype. The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(tovana::MessageReaction)

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// Local time, because the row texts show the wall clock: nine o'clock here has to read as "9:00
// AM" in whatever zone the test runs.
const QDateTime kStart = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime);

// `minute` counts from kStart, so 60 gives ten o'clock. The messages share one channel; status,
// reactions and edit time keep their defaults until a test sets them.
DMMessage message(const QString &id, const QString &sender, int minute, const QString &content = u"hi"_s)
{
    DMMessage m;
    m.messageId = id;
    m.channelId = u"c1"_s;
    m.senderId = sender;
    m.content = content;
    // Widened before the multiplication, so the seconds are computed in the 64 bits that addSecs
    // takes.
    m.createdAt = kStart.addSecs(qint64(minute) * 60);
    return m;
}

// A thread and its rows, watched by the model tester.
struct ModelFixture
{
    ModelFixture()
    {
        // Puts "now" at the moment of the first message; the "Today" in the row texts depends on
        // it.
        clock->setNow(kStart.toMSecsSinceEpoch());
        DmMessageListModel::Conversation conversation;
        // "me" is the id that decides which rows are one's own. The contact's name stands for the
        // other side of a one-to-one conversation whatever id wrote the message, so rows from "a"
        // still show the initial of "sam".
        conversation.myUserId = u"me"_s;
        conversation.contactName = u"sam"_s;
        model.setConversation(conversation);
    }
    QVariant at(int row, DmMessageListModel::Role role) const { return model.data(model.index(row), role); }
    // One role over all the rows, top to bottom, so that a test compares a whole column at once
    // and a wrong flag on a neighbouring row fails it too.
    QList<bool> column(DmMessageListModel::Role role) const
    {
        QList<bool> values;
        for (int row = 0; row < model.rowCount(); ++row)
            values.append(at(row, role).toBool());
        return values;
    }

    // The order of these members matters: the model is built from the thread and the clock, and
    // the tester from the model. Destruction runs the other way, so nothing outlives what it
    // refers to.
    ManualClockGuard clock;
    DmThread thread;
    DmMessageListModel model{thread, *clock};
    // Follows the model's signals and checks them against its indexes and row counts at each
    // change; a breach fails the running test even where that test compares nothing itself.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};
} // namespace

// Each slot builds its own thread and model or calls a rule directly, so the tests share no state
// and can run alone. QTest pairs a slot with the table of the same name ending in _data and runs
// it once per row.
class TestDmMessageListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The list columns run in step: entry i of each describes message i. A timestamp marks a
    // header above a row, an avatar marks the last row of a run by one sender.
    void runFlagsFollowSendersAndWholeHours_data()
    {
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<QList<bool>>("timestamps");
        QTest::addColumn<QList<bool>>("avatars");
        // One minute short of the hour: the second message gets no header, so both stay in one run
        // and the avatar sits on the second.
        QTest::newRow("59 minutes apart: one run")
            << QList<int>{0, 59} << QStringList{u"a"_s, u"a"_s} << QList<bool>{true, false} << QList<bool>{false, true};
        // A full hour is enough for a header. The header also ends the run above it, so the first
        // row shows an avatar although the next message has the same sender.
        QTest::newRow("60 minutes apart: a header and two runs")
            << QList<int>{0, 60} << QStringList{u"a"_s, u"a"_s} << QList<bool>{true, true} << QList<bool>{true, true};
        QTest::newRow("three from one sender") << QList<int>{0, 1, 2} << QStringList{u"a"_s, u"a"_s, u"a"_s}
                                               << QList<bool>{true, false, false} << QList<bool>{false, false, true};
        // A change of sender ends a run without starting a new header: three runs of one row each,
        // hence three avatars under a single timestamp.
        QTest::newRow("another sender splits the run")
            << QList<int>{0, 1, 2} << QStringList{u"a"_s, u"me"_s, u"a"_s} << QList<bool>{true, false, false}
            << QList<bool>{true, true, true};
        // The second message is two hours earlier than the first. The gap counts with its sign,
        // minus 120 minutes, so it neither opens a header nor splits the run.
        QTest::newRow("out of order never gets a header") << QList<int>{120, 0} << QStringList{u"a"_s, u"a"_s}
                                                          << QList<bool>{true, false} << QList<bool>{false, true};
    }
    void runFlagsFollowSendersAndWholeHours()
    {
        QFETCH(QList<int>, minutes);
        QFETCH(QStringList, senders);
        QFETCH(QList<bool>, timestamps);
        QFETCH(QList<bool>, avatars);
        ModelFixture f;
        QList<DMMessage> messages;
        // The index serves as the id, which keeps the ids distinct; a repeated id would replace a
        // message instead of adding a row.
        for (int i = 0; i < minutes.size(); ++i)
            messages.append(message(QString::number(i), senders.at(i), minutes.at(i)));
        f.thread.reset(messages);
        QCOMPARE(f.column(DmMessageListModel::ShowTimestampRole), timestamps);
        QCOMPARE(f.column(DmMessageListModel::ShowAvatarRole), avatars);
    }

    // Appends, edits, removals and the search filter keep the rows and the
    // neighbours' flags right without rebuilding on every message.
    void followsTheThreadRowByRow()
    {
        ModelFixture f;
        // Loaded before the spies exist, so this reset stays out of the counts below.
        f.thread.reset({message(u"1"_s, u"a"_s, 0), message(u"2"_s, u"a"_s, 1)});
        QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&f.model, &QAbstractItemModel::dataChanged);

        // The new row continues the run of "a", so the avatar moves from row 1 to row 2. Row 0 had
        // no avatar before and has none now, and must not be signalled.
        f.thread.append(message(u"3"_s, u"a"_s, 2, u"an image of the lake"_s));
        QCOMPARE(f.model.rowCount(), 3);
        QCOMPARE(f.column(DmMessageListModel::ShowAvatarRole), (QList<bool>{false, false, true}));
        QCOMPARE(changes.size(), 1); // the row above lost its run end
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);

        // The same id again replaces rather than duplicates.
        f.thread.append(message(u"3"_s, u"a"_s, 2, u"edited"_s));
        QCOMPARE(f.model.rowCount(), 3);
        QCOMPARE(f.at(2, DmMessageListModel::TextRole).toString(), u"edited"_s);

        // Leaves the messages 1 and 3. Appending, replacing and removing have all gone through row
        // signals so far; a reset would make a view lose its place.
        f.thread.remove(u"2"_s);
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(resets.size(), 0);

        // Of the messages 1, 3 and 4 only this one holds the word, inside its marker. Message 3
        // began as "an image of the lake" but was replaced by "edited", so the search must not
        // find its old text.
        f.thread.append(message(u"4"_s, u"me"_s, 3, u"__IMAGE__{\"image_url\":\"x\"}"_s));
        f.model.setSearchQuery(u"image"_s);
        QCOMPARE(f.model.rowCount(), 1); // the raw content is searched
        QCOMPARE(f.at(0, DmMessageListModel::KindRole).toString(), u"image"_s);
        // A message that does not match joins the thread without a row, so from here on the rows
        // and the thread's positions differ.
        f.thread.append(message(u"5"_s, u"a"_s, 4, u"no match"_s));
        QCOMPARE(f.model.rowCount(), 1);
        // Matches in capitals too: the search ignores case.
        f.thread.append(message(u"6"_s, u"a"_s, 5, u"IMAGE again"_s));
        QCOMPARE(f.model.rowCount(), 2);
        // Maps a filtered row back to its place in the thread. The thread holds 1, 3, 4, 5, 6 and
        // the rows are 4 and 6, so row 1 is place 4.
        QCOMPARE(f.model.threadRow(1), 4);
        // An edit that stops matching leaves the filtered rows.
        f.thread.replace(u"6"_s, f.thread.find(u"6"_s)->copyWith(u"plain"_s));
        QCOMPARE(f.model.rowCount(), 1);
        // Many at once: the matching ones in one insertion; an id twice in
        // the batch is one row holding the later copy, a held id is edited.
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        // Five entries, traced under the search "image": 7 and 9 match and are new, 8 is new
        // without a match, the second 7 overrides the first, and 4 is already held and loses its
        // match. The rows go from {4} to {7, 9}.
        f.thread.appendAll({message(u"7"_s, u"a"_s, 6, u"image 7"_s), message(u"8"_s, u"a"_s, 7, u"none"_s),
                            message(u"9"_s, u"a"_s, 8, u"image 9"_s), message(u"7"_s, u"a"_s, 6, u"image 7!"_s),
                            message(u"4"_s, u"me"_s, 3, u"a plain note"_s)});
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(f.at(0, DmMessageListModel::TextRole).toString(), u"image 7!"_s);
        QCOMPARE(f.at(1, DmMessageListModel::TextRole).toString(), u"image 9"_s);
        // An empty query shows the whole thread again: 1, 3, 4, 5, 6, 7, 8 and 9, as 2 was
        // removed.
        f.model.setSearchQuery(QString());
        QCOMPARE(f.model.rowCount(), 8);
        // Setting and clearing the search make two resets; message 6 turning "plain" and message 4
        // turning into "a plain note" make the other two.
        QCOMPARE(resets.size(), 4); // the search's two and the two edits that left it
    }

    void rowsCarryWhatTheDelegateDraws()
    {
        ModelFixture f;
        auto mine = message(u"1"_s, u"me"_s, 0);
        mine.status = DMMessageStatus::sending;
        // The first emoji has three people with "me" in the middle, the second has one other
        // person: enough to tell a count from a position and one's own reaction from somebody
        // else's.
        mine.reactions = QList<MessageReaction>{{u"👍"_s, {u"a"_s, u"me"_s, u"b"_s}}, {u"😂"_s, {u"a"_s}}};
        auto theirs = message(u"2"_s, u"a"_s, 1);
        theirs.editedAt = kStart;
        theirs.status = DMMessageStatus::failed;
        // The missed call stands as a card here because the conversation is one-to-one; the table
        // of cards further down covers where it does not.
        f.thread.reset({mine, theirs, message(u"3"_s, u"a"_s, 2, u"__CALL__{\"status\":\"missed\"}"_s)});

        QVERIFY(f.at(0, DmMessageListModel::IsMeRole).toBool());
        QVERIFY(f.at(0, DmMessageListModel::SendingRole).toBool());
        QVERIFY(!f.at(1, DmMessageListModel::SendingRole).toBool()); // failed shows nothing extra
        QVERIFY(f.at(1, DmMessageListModel::EditedRole).toBool());
        // A chip is a map with a count and whether one's own id is among its people, so the
        // delegate needs no list of ids.
        const auto chips = f.at(0, DmMessageListModel::ReactionsRole).toList();
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.at(0).toMap().value(u"count"_s).toInt(), 3);
        QVERIFY(chips.at(0).toMap().value(u"mine"_s).toBool());
        QVERIFY(!chips.at(1).toMap().value(u"mine"_s).toBool());
        // "S" comes from the contact's name "sam", not from the sender's id "a".
        QCOMPARE(f.at(1, DmMessageListModel::AvatarInitialRole).toString(), u"S"_s);
        QCOMPARE(f.at(2, DmMessageListModel::KindRole).toString(), u"call"_s);
        QVERIFY(f.at(2, DmMessageListModel::TextRole).toString().isEmpty()); // a marker is never text
        QVERIFY(!f.at(2, DmMessageListModel::InteractiveRole).toBool());
        // The day word is relative to the fixture's clock, which stands at this message's own
        // time.
        QCOMPARE(f.at(0, DmMessageListModel::TimeTextRole).toString(), u"Today 9:00 AM"_s);
    }

    // However many emoji a message carries, a row draws a few chips and one
    // count for the rest, never a chip for each.
    void manyReactionsShowAFewChipsAndACount()
    {
        ModelFixture f;
        auto crowded = message(u"1"_s, u"a"_s, 0);
        // The list has to be assigned before the loop appends through the arrow: a fresh message
        // need not hold one.
        crowded.reactions = QList<MessageReaction>{};
        // Distinct emoji with one person each, exactly as many as a message may carry.
        for (int i = 0; i < FieldLimits::kReactionsPerMessage; ++i)
            crowded.reactions->append({u"e%1"_s.arg(i), {u"a"_s}});
        // One character past the limit for an emoji. It must appear neither as a chip nor in the
        // count of the rest, which comes out below as if this entry were not there.
        crowded.reactions->append({QString(FieldLimits::kReactionChars + 1, u'x'), {u"a"_s}});
        auto few = message(u"2"_s, u"a"_s, 1);
        few.reactions = QList<MessageReaction>{{u"👍"_s, {u"a"_s}}};
        f.thread.reset({crowded, few});
        QCOMPARE(f.at(0, DmMessageListModel::ReactionsRole).toList().size(), FieldLimits::kReactionChipsShown);
        // Chips and count together give kReactionsPerMessage; the count covers just what has no
        // chip.
        QCOMPARE(f.at(0, DmMessageListModel::ReactionsMoreRole).toInt(),
                 int(FieldLimits::kReactionsPerMessage - FieldLimits::kReactionChipsShown));
        QCOMPARE(f.at(1, DmMessageListModel::ReactionsRole).toList().size(), 1);
        QCOMPARE(f.at(1, DmMessageListModel::ReactionsMoreRole).toInt(), 0);
    }

    // Any member can write any card: one that claims what this side cannot
    // see holding reads as the sender's own line, in a plain bubble.
    void cardsStandOnlyWhereTheyHold_data()
    {
        // `kind` and `text` go together: a card that stands has its own kind and an empty text,
        // one that does not is of kind "text" and reads as a sentence.
        QTest::addColumn<bool>("group");
        QTest::addColumn<QStringList>("earlier"); // "sender:content"
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // The two calls differ in what they claim: a missed one lasting nothing, and a completed
        // one of an hour.
        const auto missed = u"__CALL__{\"call_type\":\"video\",\"status\":\"missed\",\"duration_seconds\":0}"_s;
        const auto hour = u"__CALL__{\"call_type\":\"video\",\"status\":\"completed\",\"duration_seconds\":3600}"_s;
        const auto request = u"__CLIP_REQUEST__{\"clip_id\":\"c1\"}"_s;
        QTest::newRow("their missed call") << false << QStringList() << u"sam"_s << missed << u"call"_s << QString();
        QTest::newRow("my cancelled call")
            << false << QStringList() << u"me"_s << u"__CALL__{\"status\":\"cancelled\"}"_s << u"call"_s << QString();
        // The length is told in minutes and seconds without hours, so 3600 seconds read as "60m
        // 0s".
        QTest::newRow("an hour's call is their word")
            << false << QStringList() << u"sam"_s << hour << u"text"_s << u"📹 Video call (60m 0s)"_s;
        // "outgoing" is no final outcome, so no card is drawn. The content names no call type, and
        // the line reads as a video call.
        QTest::newRow("a call still ringing")
            << false << QStringList() << u"sam"_s << u"__CALL__{\"status\":\"outgoing\"}"_s << u"text"_s
            << u"📹 Video call"_s;
        QTest::newRow("a call in a group")
            << true << QStringList() << u"sam"_s << missed << u"text"_s << u"📹 Missed video call"_s;
        // The answer holds because the other side of the conversation asked about the same clip,
        // c1.
        QTest::newRow("approving my request") << false << QStringList{u"me:"_s + request} << u"sam"_s
                                              << u"__CLIP_APPROVED__c1"_s << u"clipStatus"_s << QString();
        QTest::newRow("my answer to theirs") << false << QStringList{u"sam:"_s + request} << u"me"_s
                                             << u"__CLIP_DECLINED__c1"_s << u"clipStatus"_s << QString();
        QTest::newRow("approving a clip nobody asked about")
            << false << QStringList() << u"sam"_s << u"__CLIP_APPROVED__c9"_s << u"text"_s << u"Approved your clip"_s;
        // The request and the answer come from the same person: a request has to come from the
        // other side, so this answer does not stand.
        QTest::newRow("approving their own request")
            << false << QStringList{u"sam:"_s + request} << u"sam"_s << u"__CLIP_APPROVED__c1"_s << u"text"_s
            << u"Approved your clip"_s;
        // The same pair that stands one-to-one falls back to text in a group.
        QTest::newRow("approving in a group") << true << QStringList{u"me:"_s + request} << u"sam"_s
                                              << u"__CLIP_APPROVED__c1"_s << u"text"_s << u"Approved your clip"_s;
    }
    void cardsStandOnlyWhereTheyHold()
    {
        QFETCH(bool, group);
        QFETCH(QStringList, earlier);
        QFETCH(QString, sender);
        QFETCH(QString, content);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        ModelFixture f;
        // Changes only the group flag and hands the rest back, since setConversation takes the
        // whole description; "me" and "sam" have to stay for the sender checks.
        auto conversation = f.model.conversation();
        conversation.isGroup = group;
        f.model.setConversation(conversation);
        QList<DMMessage> messages;
        for (const auto &entry : earlier) {
            // Splits at the first colon only, as the JSON after the sender has colons of its own:
            // "me:__CLIP_REQUEST__{...}" gives "me" and the untouched content.
            const auto colon = entry.indexOf(u':');
            // The ids run e0, e1 and so on from the list's size before each append; e0 is used
            // again at the end of the test.
            messages.append(message(u"e%1"_s.arg(messages.size()), entry.left(colon), 0, entry.mid(colon + 1)));
        }
        f.thread.reset(messages);
        // Arriving live, after its request, as when loaded with it.
        f.thread.append(message(u"card"_s, sender, 1, content));
        const int row = f.model.rowCount() - 1;
        QCOMPARE(f.at(row, DmMessageListModel::KindRole).toString(), kind);
        QCOMPARE(f.at(row, DmMessageListModel::TextRole).toString(), text);
        // A copy of the list, taken before the reset replaces what the thread holds. The row
        // number stays good because the same messages go back in the same order.
        const auto loaded = f.thread.messages();
        f.thread.reset(loaded);
        QCOMPARE(f.at(row, DmMessageListModel::KindRole).toString(), kind);
        // An answer read before its request stands once the request is in.
        if (!earlier.isEmpty() && kind == u"clipStatus"_s) {
            // The answer alone, as when its request lies on an older page: without the request it
            // reads as text.
            f.thread.reset({message(u"card"_s, sender, 1, content)});
            QCOMPARE(f.at(0, DmMessageListModel::KindRole).toString(), u"text"_s);
            const auto colon = earlier.first().indexOf(u':');
            // The request joins after the answer and even carries a later time, minute 2 against
            // 1. Row 0 is still the answer, and its kind has to be worked out anew because of a
            // message that came below it.
            f.thread.append(message(u"e0"_s, earlier.first().left(colon), 2, earlier.first().mid(colon + 1)));
            QCOMPARE(f.at(0, DmMessageListModel::KindRole).toString(), kind);
        }
    }

    // A partner's megabyte: the bubble gets its beginning and "Show more";
    // opened, pieces no longer than a piece each, bounded in all.
    void aLongTextShowsCutUntilOpened()
    {
        ModelFixture f;
        const QString huge(1'000'000, u'x');
        auto reacted = message(u"2"_s, u"a"_s, 1, u"short"_s);
        // The first reaction's "emoji" is a hundred thousand characters long, the second is a real
        // one.
        reacted.reactions = QList<MessageReaction>{{huge.left(100'000), {u"a"_s}}, {u"👍"_s, {u"a"_s}}};
        f.thread.reset({message(u"1"_s, u"a"_s, 0, huge), reacted});
        // A "reaction" past the limit is no emoji: it gets no chip.
        QCOMPARE(f.at(1, DmMessageListModel::ReactionsRole).toList().size(), 1);
        const auto cut = f.at(0, DmMessageListModel::TextPiecesRole).toStringList();
        QCOMPARE(cut.size(), 1);
        // The mark for the cut comes on top of the limit, so the piece is one character longer
        // than kMessageShownChars.
        QCOMPARE(cut.first(), huge.left(FieldLimits::kMessageShownChars) + u'…');
        QVERIFY(f.at(0, DmMessageListModel::TextCutRole).toBool());
        QCOMPARE(f.at(1, DmMessageListModel::TextPiecesRole).toStringList(), QStringList{u"short"_s});
        QVERIFY(!f.at(1, DmMessageListModel::TextCutRole).toBool());

        // Opening a row changes no row count, so the view learns of it through dataChanged alone,
        // once for the one row.
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        f.model.showWholeText(0);
        QCOMPARE(changed.size(), 1);
        // No longer "cut", although the text still ends at kMessageChars: the flag tells whether
        // there is more to open, not whether the whole message is there.
        QVERIFY(!f.at(0, DmMessageListModel::TextCutRole).toBool());
        const auto pieces = f.at(0, DmMessageListModel::TextPiecesRole).toStringList();
        // Joined without a separator, the pieces must give the text back with nothing lost or
        // doubled at the seams.
        QCOMPARE(pieces.join(QString()), huge.left(FieldLimits::kMessageChars) + u'…');
        // The one character over is room for the closing mark on the last piece.
        for (const auto &piece : pieces)
            QVERIFY(piece.size() <= FieldLimits::kMessagePieceChars + 1);
    }

    void textPieces_data()
    {
        QTest::addColumn<QString>("text");
        // Sizes count UTF-16 units, as QString does, so an emoji outside the basic plane takes
        // two.
        QTest::addColumn<int>("firstPiece");
        // "word " has five characters, so the two hundredth space is character 1000 and the first
        // piece ends right after it.
        const QString words = QString(u"word "_s).repeated(400); // 2000 characters
        // 999 letters and two units of emoji: a cut at 1000 would fall between the two halves, so
        // the first piece stops at 999.
        QTest::newRow("after a space") << words << 1000;
        // 999 letters then an emoji: the pair stays whole in the next piece.
        QTest::newRow("surrogate pair") << QString(999, u'a') + u"😀"_s + QString(1000, u'b') << 999;
        // The only space is at 700, too far back to be worth a short piece, so the cut falls
        // inside the run of letters at 1000.
        QTest::newRow("no space near") << QString(700, u'a') + u' ' + QString(1500, u'b') << 1000;
    }
    void textPieces()
    {
        QFETCH(QString, text);
        QFETCH(int, firstPiece);
        const auto pieces = dmTextPieces(text, true);
        QCOMPARE(pieces.first().size(), firstPiece);
        QCOMPARE(pieces.join(QString()), text);
    }

    // Each group message names its own sender, from the channel's
    // participants; a one-to-one conversation shows its contact.
    void groupRowsNameTheirSenders()
    {
        ModelFixture f;
        DmMessageListModel::Conversation group;
        group.myUserId = u"me"_s;
        group.contactName = u"Hikers"_s;
        group.isGroup = true;
        // "b" has neither a name nor a picture, which brings out the fallback name "User" and its
        // initial.
        group.participants = {DMParticipant{u"a"_s, u"Ann"_s, u"https://x/a.png"_s, false},
                              DMParticipant{u"b"_s, std::nullopt, std::nullopt, false}};
        f.model.setConversation(group);
        f.thread.reset({message(u"1"_s, u"a"_s, 0), message(u"2"_s, u"a"_s, 1), message(u"3"_s, u"b"_s, 2),
                        message(u"4"_s, u"me"_s, 3)});
        QCOMPARE(f.at(0, DmMessageListModel::SenderNameRole).toString(), u"Ann"_s);
        QCOMPARE(f.at(0, DmMessageListModel::AvatarUrlRole).toString(), u"https://x/a.png"_s);
        QCOMPARE(f.at(2, DmMessageListModel::SenderNameRole).toString(), u"User"_s);
        QCOMPARE(f.at(2, DmMessageListModel::AvatarInitialRole).toString(), u"U"_s);
        // The name stands on the first row of a sender's run, while the avatar stands on the last,
        // and one's own row gets none.
        QCOMPARE(f.column(DmMessageListModel::ShowSenderNameRole), (QList<bool>{true, false, true, false}));
    }

    void timestampTexts_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDate today(2026, 3, 10); // a Tuesday
        QTest::newRow("just after midnight") << QDateTime(today, QTime(0, 5)) << u"Today 12:05 AM"_s;
        // Noon is the other edge of the twelve-hour clock: hours 0 and 12 both show as 12, and
        // only AM or PM tells them apart.
        QTest::newRow("half past noon") << QDateTime(today, QTime(12, 30)) << u"Today 12:30 PM"_s;
        QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(23, 59)) << u"Yesterday 11:59 PM"_s;
        // The tenth is a Tuesday, so six days back is Wednesday the fourth. It is the furthest day
        // back whose weekday cannot be confused with today's.
        QTest::newRow("six days ago") << QDateTime(today.addDays(-6), QTime(8, 0)) << u"WED 8:00 AM"_s;
        // A full week back is a Tuesday again, so the date takes the weekday's place.
        QTest::newRow("seven days ago") << QDateTime(today.addDays(-7), QTime(8, 0)) << u"03/03/2026 8:00 AM"_s;
        // A day ahead of today also gets its weekday, not "Today" and not a date.
        QTest::newRow("a later day") << QDateTime(today.addDays(2), QTime(8, 0)) << u"THU 8:00 AM"_s;
    }
    void timestampTexts()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(DmThreadRules::timestampText(time, QDate(2026, 3, 10)), text);
    }

    // Web addresses become links and nothing else does; the rest is
    // escaped, and a sentence's last mark stays out of the address.
    void webAddressesBecomeLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("linked");
        // An empty result means there is nothing to link, even where the text has markup that
        // would need escaping.
        QTest::newRow("none") << u"no links <b>here</b>"_s << QString();
        // The ampersand is escaped both in the address and in its visible text, and the full stop
        // stays behind the closing tag.
        QTest::newRow("https")
            << u"see https://tovana.dev/a?b=1&c=2."_s
            << u"see <a href=\"https://tovana.dev/a?b=1&amp;c=2\">https://tovana.dev/a?b=1&amp;c=2</a>."_s;
        // Line breaks turn into <br>, since the result is rich text, and the closing bracket is
        // kept out of the link like a sentence's mark.
        QTest::newRow("http, lines, markup")
            << u"<i>x</i>\n(http://example.com)"_s
            << u"&lt;i&gt;x&lt;/i&gt;<br>(<a href=\"http://example.com\">http://example.com</a>)"_s;
        QTest::newRow("other schemes") << u"file:///etc/passwd javascript:alert(1) ftp://x.org"_s << QString();
        QTest::newRow("inside a word") << u"xhttps://a.org"_s << QString();
        // The quote ends the address and is escaped after it, so it cannot close the href and add
        // an attribute.
        QTest::newRow("quote breaks out")
            << u"https://a.org/\"onclick=x"_s << u"<a href=\"https://a.org/\">https://a.org/</a>&quot;onclick=x"_s;
        // A right-to-left override would show "…/gnp.exe" as "…/exe.png".
        QTest::newRow("an override inside") << u"get https://a.org/\u202Egnp.exe now"_s
                                            << u"get <a href=\"https://a.org/gnp.exe\">https://a.org/gnp.exe</a> now"_s;
        QTest::newRow("an override before") << u"\u202Eget https://a.org/gnp.exe"_s
                                            << u"get <a href=\"https://a.org/gnp.exe\">https://a.org/gnp.exe</a>"_s;
        // A Cyrillic "а" that reads as a Latin one shows in punycode.
        QTest::newRow("look-alike letters")
            << u"https://\u0430pple.com/login"_s
            << u"<a href=\"https://xn--pple-43d.com/login\">https://xn--pple-43d.com/login</a>"_s;
        // Only the host is rewritten; the port 8443 and the path come through as they were.
        QTest::newRow("another script, port kept")
            << u"https://b\u00FCcher.de:8443/x"_s
            << u"<a href=\"https://xn--bcher-kva.de:8443/x\">https://xn--bcher-kva.de:8443/x</a>"_s;
    }
    void webAddressesBecomeLinks()
    {
        QFETCH(QString, text);
        QFETCH(QString, linked);
        QCOMPARE(DmThreadRules::linkedText(text), linked);
    }

    void menuEntries_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<QStringList>("entries");
        const QStringList all{u"react"_s, u"copy"_s, u"edit"_s};
        // Editing ends at 900 seconds exactly: 899 still offers it, 900 does not.
        QTest::newRow("own, 14:59 old") << u"me"_s << u"hi"_s << 899 << all;
        QTest::newRow("own, 15:00 old") << u"me"_s << u"hi"_s << 900 << QStringList{u"react"_s, u"copy"_s};
        QTest::newRow("someone else's") << u"a"_s << u"hi"_s << 0 << QStringList{u"react"_s, u"copy"_s};
        // A marker message can be reacted to but has no plain text to copy or edit, even when it
        // is new and one's own.
        QTest::newRow("own structured") << u"me"_s << u"__CLIP_APPROVED__c1"_s << 0 << QStringList{u"react"_s};
    }
    void menuEntries()
    {
        QFETCH(QString, sender);
        QFETCH(QString, content);
        QFETCH(int, ageSeconds);
        QFETCH(QStringList, entries);
        const auto m = message(u"1"_s, sender, 0, content);
        // "Now" is derived from the message's own time, so the age is exact and no clock is
        // involved.
        QCOMPARE(DmThreadRules::menuEntries(m, u"me"_s, m.createdAt.addSecs(ageSeconds)), entries);
    }

    // rowKind goes by the marker at the start alone, so broken JSON behind it still gives the
    // marker's kind. Whether a card may stand for its sender is decided later, by the model.
    void rowKindsFollowTheMarkerOrder_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("kind");
        QTest::newRow("disbanded") << u"__PARTY_DISBANDED__"_s << u"partyDisbanded"_s;
        QTest::newRow("clip request") << u"__CLIP_REQUEST__{}"_s << u"clipRequest"_s;
        QTest::newRow("clip declined") << u"__CLIP_DECLINED__c1"_s << u"clipStatus"_s;
        QTest::newRow("invite") << u"__PARTY_INVITE__{}"_s << u"partyInvite"_s;
        QTest::newRow("call") << u"__CALL__{"_s << u"call"_s;
        QTest::newRow("voice note") << u"__AUDIO__{}"_s << u"audio"_s;
        QTest::newRow("broken image") << u"__IMAGE__{not json"_s << u"image"_s;
        QTest::newRow("marker not at the start") << u"see __CALL__"_s << u"text"_s;
    }
    void rowKindsFollowTheMarkerOrder()
    {
        QFETCH(QString, content);
        QFETCH(QString, kind);
        QCOMPARE(DmThreadRules::rowKind(content), kind);
    }

    void actionKinds_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        // Spaces count as nothing typed, so there is nothing to send.
        QTest::newRow("only spaces") << false << u"   "_s << u"microphone"_s;
        QTest::newRow("text") << false << u"hi"_s << u"send"_s;
        // While editing, an emptied field offers to leave the edit and not the microphone.
        QTest::newRow("edit emptied") << true << u""_s << u"close"_s;
        QTest::newRow("edit") << true << u"hi"_s << u"check"_s;
    }
    void actionKinds()
    {
        QFETCH(bool, editing);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QCOMPARE(DmThreadRules::actionKind(editing, text), kind);
    }

    void reactionAlgebra_data()
    {
        QTest::addColumn<QList<MessageReaction>>("before");
        QTest::addColumn<bool>("removing");
        QTest::addColumn<QList<MessageReaction>>("after");
        const QString thumbs = u"👍"_s;
        QTest::newRow("first of an emoji")
            << QList<MessageReaction>{} << false << QList<MessageReaction>{{thumbs, {u"me"_s}}};
        // An emoji whose last person leaves goes from the list altogether, and the others keep
        // their order.
        QTest::newRow("last one leaves") << QList<MessageReaction>{{thumbs, {u"me"_s}}, {u"😂"_s, {u"a"_s}}} << true
                                         << QList<MessageReaction>{{u"😂"_s, {u"a"_s}}};
        // A newcomer goes to the end of the people.
        QTest::newRow("joins others") << QList<MessageReaction>{{thumbs, {u"a"_s}}} << false
                                      << QList<MessageReaction>{{thumbs, {u"a"_s, u"me"_s}}};
        QTest::newRow("never twice") << QList<MessageReaction>{{thumbs, {u"me"_s}}} << false
                                     << QList<MessageReaction>{{thumbs, {u"me"_s}}};
        // Of me, a, me the first "me" goes and the second stays: one removal takes away one entry.
        QTest::newRow("removes the first only") << QList<MessageReaction>{{thumbs, {u"me"_s, u"a"_s, u"me"_s}}} << true
                                                << QList<MessageReaction>{{thumbs, {u"a"_s, u"me"_s}}};
    }
    void reactionAlgebra()
    {
        QFETCH(QList<MessageReaction>, before);
        QFETCH(bool, removing);
        QFETCH(QList<MessageReaction>, after);
        const auto result = DmThreadRules::updateReactions(before, u"👍"_s, u"me"_s, removing);
        // The sizes come first: a failed QCOMPARE leaves the function, so the loop cannot read
        // past the end of `after`.
        QCOMPARE(result.size(), after.size());
        for (qsizetype i = 0; i < result.size(); ++i) {
            QCOMPARE(result.at(i).emoji, after.at(i).emoji);
            QCOMPARE(result.at(i).userIds, after.at(i).userIds);
        }
    }
};

// Starts a QCoreApplication without a GUI: the model and its rules need no window system.
QTEST_GUILESS_MAIN(TestDmMessageListModel)
#include "tst_dm_message_list_model.moc"
