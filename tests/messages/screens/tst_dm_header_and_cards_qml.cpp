/*
 * Loads two QML types from Tovana.Messages, each bound to a real C++ object built on a shared
 * fixture, and reads the resulting items back by object name. Each test is driven by a data table:
 * a row picks the conversation or message, the test builds the object, sets its conversation, and
 * only then loads the QML with that object as an initial property. Expected texts come from the
 * C++ object where possible, so the bindings are tested rather than the wording. Both tests end by
 * requiring that the QML engine gave no warnings.
 */
#include "dm_conversation_header.h"
#include "dm_message_cards.h"

#include "conversation_parts_fixture.h"
#include "qml_load_helper.h"
#include "routes_parties.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The header bar and the card delegate load offscreen without a warning and
// show what their objects decided.
class TestDmHeaderAndCardsQml : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConversationPartsFixture> f;

    // The ids are fixed because only the sender and the content vary between rows. The sender is
    // weighed against f->me(), so passing that id yields the card as its author sees it.
    QVariantMap cardOf(const QString &senderId, const QString &content)
    {
        DMMessage message;
        message.messageId = u"m-1"_s;
        message.channelId = u"ch-direct"_s;
        message.senderId = senderId;
        message.content = content;
        return dmCardFields(message, f->direct().participants, f->me());
    }

private slots:
    // Qt Test runs init and cleanup around every data row, so a party or conversation changed in
    // one row can't leak into the next.
    void init() { f = std::make_unique<ConversationPartsFixture>(); }
    void cleanup() { f.reset(); }

    void headerBar_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("withUser");
        QTest::newRow("direct") << false << true;
        // An empty user id must not change the bar: this row expects the same hidden member line
        // and the same six menu entries as "direct".
        QTest::newRow("direct without user id") << false << false;
        QTest::newRow("group") << true << true;
    }
    void headerBar()
    {
        QFETCH(bool, group);
        QFETCH(bool, withUser);
        DmConversationHeader header(f->services.root());
        header.setConversation(group ? f->group() : f->direct(), withUser ? f->other() : QString(), f->me());
        // Declared after the header, so it is destroyed first and the header outlives the helper
        // that loaded QML bound to it.
        QmlLoadHelper qml;
        auto *bar = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Messages"_s, u"DmConversationHeaderBar"_s,
                         {{u"header"_s, QVariant::fromValue(static_cast<QObject *>(&header))}, {u"width"_s, 800}},
                         u"dm_header_"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        QVERIFY(bar);
        QCOMPARE(itemByName(bar, u"headerName"_s)->property("text").toString(), header.name());
        QCOMPARE(itemByName(bar, u"headerMembers"_s)->isVisible(), group);
        QVERIFY(!itemByName(bar, u"audioCallButton"_s)->isVisible());
        QVERIFY(!itemByName(bar, u"videoCallButton"_s)->isVisible());

        auto *menu = bar->findChild<QObject *>(u"headerMenu"_s);
        QVERIFY(menu);
        QMetaObject::invokeMethod(menu, "open");
        // A popup reports opened only once its enter transition is over, so this has to be waited
        // for.
        QVERIFY(f->runUntil([&] { return menu->property("opened").toBool(); }));
        QCOMPARE(menu->property("count").toInt(), group ? 2 : 6);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void cardDelegate_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("call") << false << u"__CALL__{\"call_type\":\"audio\",\"status\":\"missed\"}"_s << u"callCard"_s;
        QTest::newRow("own call") << true << u"__CALL__{\"status\":\"completed\",\"duration_seconds\":75}"_s
                                  << u"callCard"_s;
        // OPEN is a placeholder: the party's id exists only once the test has created it, and is
        // put in when the card is built.
        QTest::newRow("party invite") << false << u"__PARTY_INVITE__{\"party_id\":\"OPEN\"}"_s << u"partyInviteCard"_s;
        QTest::newRow("own party invite")
            << true << u"__PARTY_INVITE__{\"party_id\":\"p-2\"}"_s << u"partyInviteCard"_s;
        QTest::newRow("party disbanded") << false << u"__PARTY_DISBANDED__"_s << u"noticeCard"_s;
        QTest::newRow("clip request") << false
                                      << u"__CLIP_REQUEST__{\"clip_id\":\"c-1\",\"caption\":\"<b>Bold</b> claim\"}"_s
                                      << u"clipRequestCard"_s;
        QTest::newRow("clip status") << true << u"__CLIP_APPROVED__c-1"_s << u"noticeCard"_s;
    }
    void cardDelegate()
    {
        QFETCH(bool, mine);
        QFETCH(QString, content);
        QFETCH(QString, shown);
        // Made for every row, though only "party invite" contains the placeholder; the other
        // contents pass through the replacement unchanged.
        const QString party = f->backend->area<standin::PartiesArea>()->createParty(f->other(), u"make_friends"_s);
        DmConversationCards cards(f->services.root());
        cards.setConversation(f->direct(), f->me());
        QmlLoadHelper qml;
        // QString::replace edits in place, hence the copy of content.
        auto *delegate = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Messages"_s, u"DmCardDelegate"_s,
                         {{u"card"_s, cardOf(mine ? f->me() : f->other(), QString(content).replace(u"OPEN"_s, party))},
                          {u"cards"_s, QVariant::fromValue(static_cast<QObject *>(&cards))},
                          {u"timeText"_s, u"10:42"_s},
                          {u"width"_s, 640}},
                         u"dm_card_"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        QVERIFY(delegate);
        QVERIFY(itemByName(delegate, shown));
        QVERIFY(delegate->implicitHeight() > 0);
        // The author's own invite is left out here; for that row only the card's presence and
        // height are checked.
        if (shown == u"partyInviteCard" && !mine) {
            // The one check runs, and the open party's buttons show.
            QVERIFY(f->runUntil([&] { return itemByName(delegate, u"acceptButton"_s)->isVisible(); }));
        }
        if (shown == u"clipRequestCard") {
            auto *caption = itemByName(delegate, u"clipCaption"_s);
            // The row's caption holds <b> tags, which plain text shows literally instead of
            // rendering another user's markup.
            QCOMPARE(caption->property("textFormat").toInt(), int(Qt::PlainText));
            QVERIFY(itemByName(delegate, u"clipApproveButton"_s)->isVisible());
            // The ask reads whole on the card, also on a narrow one.
            auto *title = itemByName(delegate, u"clipTitle"_s);
            QVERIFY(title->property("text").toString().endsWith(u"wants to share a clip"_s));
            // Shrinks the card from 640 to 330, which should leave the title under 200 wide and
            // make it wrap rather than be cut.
            delegate->setWidth(330);
            QTRY_VERIFY(title->width() > 0 && title->width() < 200);
            // The narrower card lays its text out again in a later polish.
            QTRY_VERIFY2(!title->property("truncated").toBool(), qPrintable(QString::number(title->width())));
        }
        // Checked last, so warnings raised by the late button updates and the resize count too.
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestDmHeaderAndCardsQml)
#include "tst_dm_header_and_cards_qml.moc"
