// The in-call chat: typing and chat messages between two ends of a call,
// what a received line becomes, mock mode's canned reply, and the panel.
#include "chat_feature.h"
#include "chime_in_call_messenger.h"
#include "chime_service.h"

#include "../foundation/log_capture.h"
#include "manual_clock.h"
#include "qml_load_helper.h"
#include "roster_fixture.h"
#include "task_probe.h"

#include "platform/connectivity.h"
#include "platform/scripted_meeting_platform.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// One side of a call: its meeting, the messenger over it and its chat.
struct End
{
    // The clock is passed in, not owned, so that both ends of a Pair run on the same time. The
    // service is built over platform and connectivity, which works because both are declared above
    // it.
    End(ManualClock &clock, const QString &id, const QString &name)
        : service(platform, connectivity, clock)
        , chat(clock)
    {
        ChimeCredentials c;
        c.meeting.meetingId = u"meeting-1"_s;
        c.attendee.attendeeId = u"attendee-"_s + id;
        c.attendee.externalUserId = id;
        c.attendee.joinToken = u"t"_s;
        // QVERIFY returns from the function it stands in when it fails. Inside the lambda that
        // return ends just the lambda, so a failed join is recorded as a test failure and the rest
        // of the setup still runs.
        [&] { QVERIFY(awaitInVirtualTime(clock, service.joinRoom(c, u"room-1"_s))); }();
        // Drops whatever joining may have sent, so that sentTypes() starts with the chat's own
        // traffic.
        platform.sentPayloads.clear();
        chat.setMessenger(&messenger);
        chat.setLocalUser(id, name);
        service.addMessageListener(&chat);
    }
    // The destructor body runs before the members go. As chat is declared last and destroyed
    // first, the service would otherwise be left holding a listener that no longer exists.
    ~End() { service.removeMessageListener(&chat); }

    // Turns each payload sent so far into "type:data" with the data as compact JSON, so
    // {"type":"typing","data":{"isTyping":true}} reads typing:{"isTyping":true}. It leaves the
    // payloads where they are, so deliver() can still pass them on after a check.
    QStringList sentTypes() const
    {
        QStringList types;
        for (const QString &p : platform.sentPayloads) {
            const QJsonObject o = QJsonDocument::fromJson(p.toUtf8()).object();
            // A payload that is not a JSON object gives an empty object here and shows up as
            // ":{}", which makes the comparison in the test fail rather than pass over it.
            types << o.value(u"type"_s).toString() + u':'
                         + QString::fromUtf8(
                             QJsonDocument(o.value(u"data"_s).toObject()).toJson(QJsonDocument::Compact));
        }
        return types;
    }

    // Keep this order: the service is built over the two members above it, and the messenger takes
    // the address of the service. Destruction runs the other way, so what is used outlives its
    // user.
    ScriptedMeetingPlatform platform;
    FakeConnectivity connectivity;
    ChimeService service;
    ChimeInCallMessenger messenger{&service};
    ChatFeature chat;
};

// Two people in one call; deliver() hands what one sent to the other.
struct Pair
{
    // Has to stay first, because both ends are constructed with *clock and must be gone before it
    // is.
    ManualClockGuard clock;
    End alice{*clock, u"alice"_s, u"Alice"_s};
    End bob{*clock, u"bob"_s, u"Bob"_s};

    Pair()
    {
        // No roster is set on either side, so these names are what a received line shows as its
        // sender.
        alice.chat.setPartnerName(u"Bob"_s);
        bob.chat.setPartnerName(u"Alice"_s);
    }

    // Carries everything `from` has sent since its payloads were last cleared over to `to`.
    // `fromId` must be the id that `from` was built with, because the attendee id is put together
    // from it in the same way as in End's constructor.
    static void deliver(End &from, End &to, const QString &fromId)
    {
        // Sends still pending have to reach sentPayloads first, or the loop would miss them.
        ManualClock::settle();
        for (const QString &p : std::as_const(from.platform.sentPayloads))
            to.platform.pushMessage({u"attendee-"_s + fromId, fromId, p});
        // Without this the next deliver() would hand over the same lines again, and sentTypes()
        // would list old traffic beside the new.
        from.platform.sentPayloads.clear();
        // Lets the receiving side work through what was pushed, so callers can check its chat
        // straight away.
        ManualClock::settle();
    }
};

// Types `text` into the window as key presses, one character at a time.
void typeInto(QWindow *window, const QString &text)
{
    // toLatin1() gives 0 for a character outside Latin-1, so the text passed in has to stay within
    // that set.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Written exactly as sentTypes() renders them, compact and without spaces, since the tests compare
// whole strings.
const QString typingTrue = u"typing:{\"isTyping\":true}"_s;
const QString typingFalse = u"typing:{\"isTyping\":false}"_s;

} // namespace

// Qt Test runs the private slots one by one; a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row. The tests share no members, so each builds its
// own clock and chat and can run alone.
class TestChatFeature : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Opening on a full list scrolls once; a new message scrolls again; a
    // rebuilt frame (keyboard) scrolls again; a typing row scrolls each build.
    void chatHistoryScroll()
    {
        // The arguments are the number of lines in the list and whether the partner's typing row
        // is shown; the result says whether to scroll to the end.
        ChatHistoryScroll scroll;
        QVERIFY(!scroll.scrollAfterBuild(0, false)); // empty sheet
        QVERIFY(scroll.scrollAfterBuild(1, false));  // the first message sent
        QVERIFY(!scroll.scrollAfterBuild(1, false));
        QVERIFY(scroll.scrollAfterBuild(1, true)); // partner typing
        QVERIFY(scroll.scrollAfterBuild(1, true));
        // The typing row is gone and the count is still 1, so there is nothing new at the bottom
        // to scroll to.
        QVERIFY(!scroll.scrollAfterBuild(1, false));
        scroll.frameRebuilt();
        // A rebuilt frame forgets what was shown, so the same single line counts as new once more.
        QCOMPARE(scroll.shownCount(), 0);
        QVERIFY(scroll.scrollAfterBuild(1, false));
        QCOMPARE(scroll.shownCount(), 1);

        // A fresh object has shown nothing, so twelve lines arriving together ask for one scroll,
        // and the next build with the same twelve asks for none.
        ChatHistoryScroll reopened;
        QVERIFY(reopened.scrollAfterBuild(12, false));
        QVERIFY(!reopened.scrollAfterBuild(12, false));
    }

    void typingGoesOutOnceAndStopsAfterTwoIdleSeconds()
    {
        Pair call;
        call.alice.chat.setMessageText(u"h"_s);
        call.clock->advance(1500);
        // The second change comes 1500 ms after the first. It starts the two idle seconds over but
        // sends no second typing true, as the single entry below shows.
        call.alice.chat.setMessageText(u"hi"_s);
        ManualClock::settle();
        QCOMPARE(call.alice.sentTypes(), QStringList{typingTrue});
        Pair::deliver(call.alice, call.bob, u"alice"_s);
        QVERIFY(call.bob.chat.isPartnerTyping());

        // Idle time counts from the change at 1500 ms, so typing false is due at 3500. This step
        // reaches 3499, where nothing may have gone out, and the next millisecond brings it.
        // Counted from the first change it would have gone out at 2000.
        call.clock->advance(1999);
        ManualClock::settle();
        QVERIFY(call.alice.platform.sentPayloads.isEmpty());
        call.clock->advance(1);
        ManualClock::settle();
        QCOMPARE(call.alice.sentTypes(), QStringList{typingFalse});
        Pair::deliver(call.alice, call.bob, u"alice"_s);
        QVERIFY(!call.bob.chat.isPartnerTyping());
    }

    void emptyingTheFieldStopsTyping()
    {
        Pair call;
        call.alice.chat.setMessageText(u"  "_s); // blanks alone count as typing
        call.alice.chat.setMessageText(QString());
        // Goes well past the two idle seconds. If emptying the field left the idle timer running,
        // a second typing false would appear in the list below.
        call.clock->advance(5000);
        ManualClock::settle();
        QCOMPARE(call.alice.sentTypes(), (QStringList{typingTrue, typingFalse}));
    }

    void sendingSendsTypingFalseThenTheLineAndTheOtherSideShowsIt()
    {
        Pair call;
        // 65 seconds are 1 minute and 5 seconds, which is where the 01:05 expected as the line's
        // timestamp comes from.
        call.clock->advance(65'000);
        // The blanks around the text are trimmed on sending, while the tags have to arrive as
        // plain characters, unchanged on both sides.
        call.alice.chat.setMessageText(u"  hello <b>you</b> "_s);
        call.alice.chat.sendChatMessage();
        // Gives a leftover idle timer the time to fire, so the exact list below also proves that
        // sending stopped it.
        call.clock->advance(5000);
        ManualClock::settle();
        // The order counts: a received line does not clear the partner's typing row by itself, so
        // typing false has to go along with it, and it goes first.
        QCOMPARE(call.alice.sentTypes(),
                 (QStringList{typingTrue, typingFalse, u"chat:{\"text\":\"hello <b>you</b>\"}"_s}));
        QCOMPARE(call.alice.chat.messageText(), QString());

        // Read before anything is delivered: the sender's own line is added locally and does not
        // wait for the other end.
        const QVariantMap own = call.alice.chat.messages().constFirst().toMap();
        QCOMPARE(own.value(u"sender"_s).toString(), u"Alice"_s);
        QCOMPARE(own.value(u"timestamp"_s).toString(), u"01:05"_s);
        QVERIFY(own.value(u"isOwn"_s).toBool());

        Pair::deliver(call.alice, call.bob, u"alice"_s);
        QCOMPARE(call.bob.chat.messages().size(), 1);
        const QVariantMap got = call.bob.chat.messages().constFirst().toMap();
        QCOMPARE(got.value(u"sender"_s).toString(), u"Alice"_s);
        QCOMPARE(got.value(u"senderId"_s).toString(), u"alice"_s);
        QCOMPARE(got.value(u"text"_s).toString(), u"hello <b>you</b>"_s);
        QVERIFY(!got.value(u"isOwn"_s).toBool());
        // Bob's panel was not opened, so the line counts as unread. The two typing messages
        // delivered with it add neither a line nor a count.
        QCOMPARE(call.bob.chat.unreadCount(), 1);
    }

    void blanksAloneAreNotSent()
    {
        Pair call;
        call.alice.chat.setMessageText(u"   "_s);
        call.alice.chat.sendChatMessage();
        // A refused send leaves the field as it was; just a send that goes through empties it.
        QCOMPARE(call.alice.chat.messageText(), u"   "_s);
        QVERIFY(call.alice.chat.messages().isEmpty());
    }

    void receivedLines_data()
    {
        // The values in a row follow the column order: data, chatOpen, mounted, lines, unread. An
        // open panel still gets the line but does not count it, whereas unusable text or an
        // unmounted screen yields neither line nor count.
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("unread");
        QTest::newRow("closed panel") << QJsonObject{{u"text"_s, u"hey"_s}} << false << true << 1 << 1;
        QTest::newRow("open panel") << QJsonObject{{u"text"_s, u"hey"_s}} << true << true << 1 << 0;
        QTest::newRow("empty text") << QJsonObject{{u"text"_s, u""_s}} << false << true << 0 << 0;
        QTest::newRow("text not a string") << QJsonObject{{u"text"_s, 5}} << false << true << 0 << 0;
        QTest::newRow("screen gone") << QJsonObject{{u"text"_s, u"hey"_s}} << false << false << 0 << 0;
    }
    void receivedLines()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, chatOpen);
        QFETCH(bool, mounted);
        ManualClockGuard clock;
        // No messenger is needed, as the message is handed straight to the chat. That also lets
        // the rows use data that the sending side would not produce.
        ChatFeature chat(*clock);
        chat.setChatOpen(chatOpen);
        chat.setMounted(mounted);
        QSignalSpy received(&chat, &ChatFeature::messageReceived);
        chat.handleDataMessage(u"chat"_s, data, u"p1"_s);
        QTEST(int(chat.messages().size()), "lines");
        QTEST(chat.unreadCount(), "unread");
        // The signal has to match the history: one emission for a line that is added, none for one
        // that is ignored.
        QCOMPARE(received.size(), chat.messages().size());
    }

    // A partner writes no faster than a person can: a burst arrives whole,
    // then one line per refill; the excess is dropped and logged once. The
    // person's own lines are never limited.
    void partnerLinesPastTheReceiveLimitAreDropped()
    {
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        chat.setLocalUser(u"me"_s, u"Sam"_s);
        LogCapture log;
        // The clock stands still during a flood, so no refill happens between its lines and just
        // the allowance saved up beforehand lets any through.
        const auto flood = [&](int lines) {
            for (int i = 0; i < lines; ++i)
                chat.handleChatMessage({{u"text"_s, u"x"_s}}, u"p1"_s);
        };
        const auto limitLines = [&] { return log.lines().filter(u"faster than"_s).size(); };
        // The count must stay above kReceiveBurst, or nothing would be dropped and nothing logged.
        flood(100);
        QCOMPARE(chat.history()->messageCount(), ChatFeature::kReceiveBurst);
        QCOMPARE(limitLines(), 1);
        // Three refill periods allow three more lines, so of the next ten three are kept and seven
        // dropped. The log still holds its one entry afterwards.
        clock->advance(ChatFeature::kReceiveRefillMs * 3);
        flood(10);
        QCOMPARE(chat.history()->messageCount(), ChatFeature::kReceiveBurst + 3);
        QCOMPARE(limitLines(), 1);
        // A long quiet earns one burst, not more.
        clock->advance(600'000);
        // Ten quiet minutes fill the allowance to one burst and no further. The total is the burst
        // + 3 from before plus one more burst, that is 2 * burst + 3.
        flood(100);
        QCOMPARE(chat.history()->messageCount(), 2 * ChatFeature::kReceiveBurst + 3);
        // Dropped lines do not count as unread either, so the badge agrees with the history.
        QCOMPARE(chat.unreadCount(), 2 * ChatFeature::kReceiveBurst + 3);
        // Twice the burst is sent in a single instant and every line is kept: 2 * burst + 3 grows
        // to 4 * burst + 3. Without a messenger each send would also earn a canned reply after two
        // seconds, so the clock must not move before the count is taken. The total must also fit
        // within kKeptLines, or the history would drop old lines.
        for (int i = 0; i < ChatFeature::kReceiveBurst * 2; ++i) {
            chat.setMessageText(u"mine"_s);
            chat.sendChatMessage();
        }
        QCOMPARE(chat.history()->messageCount(), 4 * ChatFeature::kReceiveBurst + 3);
    }

    // The history keeps the latest lines, one row added (and at the cap one
    // removed) per line, with the typing rows always last.
    void theHistoryKeepsTheLatestLinesAboveTheTypingRows()
    {
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        chat.setLocalUser(u"me"_s, u"Sam"_s);
        auto *history = chat.history();
        // Watches the model through all the changes below and reports a broken insert or remove
        // sequence as a test failure. It has to exist before the first row is added.
        QAbstractItemModelTester tester(history, QAbstractItemModelTester::FailureReportingMode::QtTest);
        chat.handleTypingMessage({{u"isTyping"_s, true}});
        chat.setMessageText(u"typing"_s);
        QCOMPARE(history->rowCount(), 2);
        const auto kind = [&](int row) { return history->index(row).data(ChatMessageModel::KindRole).toString(); };
        QCOMPARE(kind(0), u"partnerTyping"_s);
        QCOMPARE(kind(1), u"localTyping"_s);

        // The spies start after the two typing rows went in, so those inserts are not part of the
        // counts below.
        QSignalSpy inserted(history, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(history, &QAbstractItemModel::rowsRemoved);
        const int lines = ChatMessageModel::kKeptLines + 30;
        for (int i = 0; i < lines; ++i) {
            // One refill period per line keeps the receive limit out of the way; without it lines
            // past the burst would be dropped.
            clock->advance(ChatFeature::kReceiveRefillMs);
            chat.handleChatMessage({{u"text"_s, u"line %1"_s.arg(i)}}, u"p1"_s);
        }
        // Exactly one insert per line shows that lines go in above the typing rows, rather than
        // the typing rows being taken out and put back.
        QCOMPARE(inserted.count(), lines);
        // The oldest lines, and the local typing row once typing went idle.
        const auto oldestRemoved = std::count_if(removed.cbegin(), removed.cend(),
                                                 [](const QList<QVariant> &call) { return call.at(1).toInt() == 0; });
        // Argument 1 of rowsRemoved is the first removed row, so 0 marks a removal at the top,
        // which is an old line making room.
        QCOMPARE(oldestRemoved, 30);
        // 30 old lines plus the local typing row, which left once the loop had moved the clock two
        // seconds past the last change to the field.
        QCOMPARE(removed.count(), 31);
        // Brings the local typing row back, so that the order of both typing rows can be checked
        // below the full history.
        chat.setMessageText(u"typing again"_s);
        QCOMPARE(history->messageCount(), ChatMessageModel::kKeptLines);
        QCOMPARE(history->droppedCount(), 30);
        QCOMPARE(history->index(0).data(ChatMessageModel::TextRole).toString(), u"line 30"_s);
        QCOMPARE(kind(ChatMessageModel::kKeptLines - 1), u"message"_s);
        // Neither the partner's lines nor the time that passed removed this row; it stays until a
        // typing message with false arrives, as it does below.
        QCOMPARE(kind(ChatMessageModel::kKeptLines), u"partnerTyping"_s);
        QCOMPARE(kind(ChatMessageModel::kKeptLines + 1), u"localTyping"_s);
        // lastMessages() holds just the two newest lines, the newest last. With numbering from 0
        // that one is lines - 1.
        QCOMPARE(chat.lastMessages().size(), 2);
        QCOMPARE(chat.lastMessages().constLast().toMap().value(u"text"_s).toString(), u"line %1"_s.arg(lines - 1));

        chat.handleTypingMessage({{u"isTyping"_s, false}});
        // With the partner's row gone, the local typing row moves up one place to directly below
        // the messages.
        QCOMPARE(kind(ChatMessageModel::kKeptLines), u"localTyping"_s);
        QVERIFY(history->index(ChatMessageModel::kKeptLines).data(ChatMessageModel::IsOwnRole).toBool());
        QCOMPARE(history->rowCount(), ChatMessageModel::kKeptLines + 1);
    }

    void senderNames_data()
    {
        // The rows go from nothing known, which gives the fallback "Partner", to a full roster. A
        // roster with two people and a known sender id wins over the partner name, so p2 reads as
        // Finn and not Dana.
        QTest::addColumn<QString>("partnerName");
        QTest::addColumn<QStringList>("participants"); // id=name pairs
        QTest::addColumn<QString>("senderId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing known") << QString() << QStringList() << u"p1"_s << u"Partner"_s;
        QTest::newRow("partner name") << u"Dana"_s << QStringList() << u"p1"_s << u"Dana"_s;
        // The sender p1 is not in this roster, whose ids are x and y, and no partner name is set,
        // so the first participant's name is taken.
        QTest::newRow("first participant") << QString() << QStringList{u"x=Eve"_s, u"y=Finn"_s} << u"p1"_s << u"Eve"_s;
        QTest::newRow("by sender in a group")
            << u"Dana"_s << QStringList{u"p1=Eve"_s, u"p2=Finn"_s} << u"p2"_s << u"Finn"_s;
    }
    void senderNames()
    {
        QFETCH(QString, partnerName);
        QFETCH(QStringList, participants);
        QFETCH(QString, senderId);
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        chat.setPartnerName(partnerName);
        CallRoster roster;
        fillRoster(roster, participants);
        chat.setRoster(&roster);
        chat.handleChatMessage({{u"text"_s, u"hi"_s}}, senderId);
        QTEST(chat.messages().constFirst().toMap().value(u"sender"_s).toString(), "expected");
    }

    // Both people are called Sam, so a check by name would take the line for an own one. The ids
    // "other" and "me" are what tell them apart.
    void aLineUnderTheLocalNameFromSomeoneElseIsNotOwn()
    {
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        chat.setLocalUser(u"me"_s, u"Sam"_s);
        chat.setPartnerName(u"Sam"_s);
        chat.handleChatMessage({{u"text"_s, u"hi"_s}}, u"other"_s);
        QVERIFY(!chat.messages().constFirst().toMap().value(u"isOwn"_s).toBool());
    }

    void typingFlagFromPartner_data()
    {
        // Just a real JSON true counts as typing. The text "true" is not converted, and a missing
        // flag reads as not typing.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("not a boolean") << QJsonValue(u"true"_s) << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void typingFlagFromPartner()
    {
        QFETCH(QJsonValue, value);
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        QJsonObject data;
        // An undefined value stands for a message without the key at all, so nothing is inserted
        // for that row.
        if (!value.isUndefined())
            data.insert(u"isTyping"_s, value);
        chat.handleTypingMessage(data);
        QTEST(chat.isPartnerTyping(), "expected");
    }

    void mockModeRepliesAfterTwoSeconds()
    {
        ManualClockGuard clock;
        // The base value is a whole number of minutes, so adding 12 000 ms lands on second 12. The
        // choice of reply below depends on that second, hence the fixed time.
        clock->setNow(1'767'225'600'000 + 12'000); // second 12 of the minute
        // No messenger is set, which is what makes the chat answer itself.
        ChatFeature chat(*clock);
        chat.setLocalUser(u"me"_s, u"Sam"_s);
        chat.setMessageText(u"hi"_s);
        chat.sendChatMessage();
        clock->advance(1999);
        // One millisecond before the two seconds are up there is still just the own line.
        QCOMPARE(chat.messages().size(), 1);
        clock->advance(1);
        QCOMPARE(chat.messages().size(), 2);
        // Second 14 of the minute when the reply is due.
        QCOMPARE(chat.messages().at(1).toMap().value(u"text"_s).toString(), ChatFeature::cannedReplies().at(2));
        // The panel was not opened here either, yet the canned reply stays out of the unread
        // count, unlike a real partner's line.
        QCOMPARE(chat.unreadCount(), 0);

        chat.setMessageText(u"again"_s);
        chat.sendChatMessage();
        // The screen goes away while a reply is still due. The two earlier lines and "again" make
        // three, and the reply must not become a fourth.
        chat.setMounted(false);
        clock->advance(2000);
        QCOMPARE(chat.messages().size(), 3);
    }

    void disposeCancelsTheIdleTimerWithoutSending()
    {
        Pair call;
        call.alice.chat.setMessageText(u"h"_s);
        // Typing true has to be out before the payloads are cleared; otherwise it could turn up
        // later and look like something sent by dispose().
        ManualClock::settle();
        call.alice.platform.sentPayloads.clear();
        call.alice.chat.dispose();
        // Past the two idle seconds, when typing false would go out if the timer had survived.
        call.clock->advance(5000);
        ManualClock::settle();
        QVERIFY(call.alice.platform.sentPayloads.isEmpty());
    }

    void panelShowsTheLastTwoLinesOwnOnTheRight()
    {
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        chat.setLocalUser(u"me"_s, u"Sam"_s);
        QmlLoadHelper qml;
        auto *panel = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.InCall"_s, u"MessagesOverlay"_s,
                         {{u"feature"_s, QVariant::fromValue(&chat)}, {u"width"_s, 320}}, u"messages_overlay_empty"_s));
        QVERIFY(panel);
        // Two own lines followed by one from the partner: the panel shows the last two, "two" and
        // "three", so one bubble of each kind is left and "one" is not shown.
        for (const QString &text : {u"one"_s, u"two"_s}) {
            chat.setMessageText(text);
            chat.sendChatMessage();
        }
        chat.handleChatMessage({{u"text"_s, u"three <i>x</i>"_s}}, u"p1"_s);
        chat.handleTypingMessage({{u"isTyping"_s, true}});
        // The bubbles are created as the event loop runs, so the count is polled rather than
        // checked once.
        QTRY_COMPARE(itemsByName(panel, u"ownBubble"_s).size() + itemsByName(panel, u"partnerBubble"_s).size(), 2);
        QTRY_VERIFY(itemByName(panel, u"partnerBubble"_s)->width() > 0); // laid out
        QCOMPARE(itemsByName(panel, u"ownBubble"_s).size(), 1);
        QCOMPARE(itemsByName(panel, u"partnerBubble"_s).size(), 1);
        auto *own = itemByName(panel, u"ownBubble"_s);
        auto *partner = itemByName(panel, u"partnerBubble"_s);
        // Compares right edges in scene coordinates, as the two bubbles may sit in different
        // parents whose own coordinates do not compare.
        QVERIFY(own->mapToScene({own->width(), 0}).x() > partner->mapToScene({partner->width(), 0}).x());
        QVERIFY(itemByName(panel, u"partnerTyping"_s)->isVisible());
        // A faulty binding just warns and the panel still loads, so the collected warnings are
        // checked at the end.
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // A bubble is as wide as its text, up to the panel less the 60 kept free
    // beside it; longer text wraps at words into at most two lines.
    void bubbleWidthFollowsItsTextUpToTheCap_data()
    {
        // "capped" says whether the bubble must fill the greatest width, "lines" how many lines
        // the text takes, and "cut" whether part of it is left out.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("capped");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << u"hello there"_s << false << 1 << false;
        QTest::newRow("longer") << u"hello there, how is your evening going"_s << false << 1 << false;
        QTest::newRow("wraps") << u"hello there, how is your evening going so far over there?"_s << true << 2 << false;
        QTest::newRow("past two lines") << QString(u"and then we walked on to the old harbour "_s).repeated(4) << true
                                        << 2 << true;
    }
    void bubbleWidthFollowsItsTextUpToTheCap()
    {
        QFETCH(QString, text);
        QFETCH(bool, capped);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        chat.setLocalUser(u"me"_s, u"You"_s);
        QmlLoadHelper qml;
        auto *panel = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.InCall"_s, u"MessagesOverlay"_s, {{u"feature"_s, QVariant::fromValue(&chat)}, {u"width"_s, 360}}));
        QVERIFY(panel);
        chat.setMessageText(u"hi"_s);
        chat.sendChatMessage();
        chat.handleChatMessage({{u"text"_s, text}}, u"p1"_s);
        // The bubble may not exist yet when this is first tried, so the pointer is tested before
        // its width.
        QTRY_VERIFY(itemByName(panel, u"partnerBubble"_s) && itemByName(panel, u"partnerBubble"_s)->width() > 0);
        auto *small = itemByName(panel, u"ownBubble"_s);
        auto *bubble = itemByName(panel, u"partnerBubble"_s);
        QVERIFY(small && bubble);

        // The panel is 360 wide; less 10 at each side and the 60 kept free, that leaves 280.
        const qreal cap = panel->width() - 2 * 10 - 60;
        QVERIFY2(bubble->width() > small->width(), qPrintable(u"%1 <= %2"_s.arg(bubble->width()).arg(small->width())));
        QVERIFY(bubble->width() <= cap + 0.5);
        // Tests both ways: a long text must reach the cap to within half a pixel, and a short one
        // must stay clear of it.
        QCOMPARE(qAbs(bubble->width() - cap) < 0.5, capped);
        auto *body = itemByName(bubble, u"bubbleText"_s);
        QVERIFY(body);
        QCOMPARE(body->property("lineCount").toInt(), lines);
        // Only text past two lines is cut; shorter text shows whole.
        QCOMPARE(body->property("truncated").toBool(), cut);
        // The partner's bubble stands on the left, the own one on the right.
        QCOMPARE(bubble->mapToItem(panel, {0, 0}).x(), 10.0);
        // The right edge is mapped, not the left, because the own bubble's left edge moves with
        // the length of its text.
        QCOMPARE(small->mapToItem(panel, {small->width(), 0}).x(), panel->width() - 10);
        QVERIFY(panel->height() <= 200);
        // The newest line is in view whole, not cut by the list's edge.
        auto *list = itemByName(panel, u"messageList"_s);
        QVERIFY(list);
        // A lambda, so that each retry below measures again; the list may still be scrolling to
        // its end on the first try.
        const auto inList = [&] {
            return bubble->mapRectToItem(list, QRectF(0, 0, bubble->width(), bubble->height()));
        };
        QTRY_VERIFY2(inList().top() >= -0.5 && inList().bottom() <= list->height() + 0.5,
                     qPrintable(u"%1..%2 in %3"_s.arg(inList().top()).arg(inList().bottom()).arg(list->height())));
        // Two one-line bubbles both fit whole.
        if (lines == 1)
            QVERIFY(small->mapRectToItem(list, QRectF(0, 0, small->width(), small->height())).top() >= -0.5);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // Opening the panel puts the keyboard in its field; Enter sends through
    // the feature whatever Shift says (the field has one line); blanks stay.
    void fieldTakesTheKeyboardAndEnterSends_data()
    {
        // Key and modifiers travel as int and are cast back before the key press. An empty "sent"
        // marks a row in which nothing may go out.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("sent");
        QTest::newRow("return") << u"hello there"_s << int(Qt::Key_Return) << int(Qt::NoModifier) << u"hello there"_s;
        QTest::newRow("keypad enter") << u"hi"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"hi"_s;
        QTest::newRow("shift return") << u"hi"_s << int(Qt::Key_Return) << int(Qt::ShiftModifier) << u"hi"_s;
        QTest::newRow("blanks") << u"   "_s << int(Qt::Key_Return) << int(Qt::NoModifier) << QString();
    }
    void fieldTakesTheKeyboardAndEnterSends()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, sent);
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        chat.setLocalUser(u"me"_s, u"You"_s);
        QmlLoadHelper qml;
        auto *panel = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.InCall"_s, u"MessagesOverlay"_s,
                         {{u"feature"_s, QVariant::fromValue(&chat)}, {u"width"_s, 360}, {u"visible"_s, false}}));
        QVERIFY(panel);
        // An item gets active focus just in an active window, so the wait has to come before the
        // panel is shown and the focus checked.
        qml.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(qml.window()));
        // The panel was loaded hidden, so this is the opening that must move the keyboard into the
        // field.
        panel->setVisible(true);
        auto *field = itemByName(panel, u"messageInput"_s);
        QVERIFY(field);
        // The field wraps an inner item that holds the text and the focus; that one is checked,
        // not the wrapper.
        auto *editor = field->property("editor").value<QQuickItem *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasActiveFocus());

        typeInto(qml.window(), typed);
        // The feature follows the field with each key, so the text is already there before Enter
        // is pressed.
        QCOMPARE(chat.messageText(), typed);
        QTest::keyClick(qml.window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (sent.isEmpty()) {
            QVERIFY(chat.messages().isEmpty());
            QCOMPARE(editor->property("text").toString(), typed);
        } else {
            QCOMPARE(chat.messages().size(), 1);
            QCOMPARE(chat.messages().constFirst().toMap().value(u"text"_s).toString(), sent);
            // A sent line empties the field and leaves the focus in it, so the next one can be
            // typed without a click.
            QCOMPARE(editor->property("text").toString(), QString());
            QVERIFY(editor->hasActiveFocus());
        }
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The arrows move the caret inside the field rather than leaving it.
    void arrowsMoveTheCaret()
    {
        ManualClockGuard clock;
        ChatFeature chat(*clock);
        QmlLoadHelper qml;
        auto *panel = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.InCall"_s, u"MessagesOverlay"_s, {{u"feature"_s, QVariant::fromValue(&chat)}, {u"width"_s, 360}}));
        QVERIFY(panel);
        qml.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(qml.window()));
        auto *editor = itemByName(panel, u"messageInput"_s)->property("editor").value<QQuickItem *>();
        QTRY_VERIFY(editor && editor->hasActiveFocus());
        // Left puts the caret between "l" and "o", and the added "l" makes "hello". Home and two
        // steps right put it after "he", where the dash gives "he-llo". Had an arrow left the
        // field, the later letters would be missing or misplaced.
        typeInto(qml.window(), u"helo"_s);
        QTest::keyClick(qml.window(), Qt::Key_Left);
        typeInto(qml.window(), u"l"_s);
        QTest::keyClick(qml.window(), Qt::Key_Home);
        QTest::keyClick(qml.window(), Qt::Key_Right);
        QTest::keyClick(qml.window(), Qt::Key_Right);
        typeInto(qml.window(), u"-"_s);
        QCOMPARE(chat.messageText(), u"he-llo"_s);
    }
};

// The test class is defined in this .cpp, so the moc output has to be included here as well;
// without it the class's meta-object is missing and the program does not link.
QTEST_MAIN(TestChatFeature)
#include "tst_chat_feature.moc"
