#include "conversation_parts_fixture.h"
#include "qml_load_helper.h"
#include "routes_friends.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The friends screens offscreen: each loads without a warning, and the
// friends screen shows its seeded requests.
class TestFriendsQml : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConversationPartsFixture> f;

private slots:
    // Seeding comes before any page is loaded, so the first answers already hold the requests.
    void init()
    {
        f = std::make_unique<ConversationPartsFixture>();
        f->backend->area<standin::FriendsArea>()->seedRequestFromSam();
        f->backend->area<standin::FriendsArea>()->seedRequestsBothWays();
    }
    void cleanup() { f.reset(); }

    void friendsScreen_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("friends") << 0;
        QTest::newRow("requests") << 1;
    }
    void friendsScreen()
    {
        QFETCH(int, tab);
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Friends"_s, u"FriendsScreen"_s, {{u"initialTab"_s, tab}, {u"width"_s, 800}, {u"height"_s, 600}},
            u"friends_screen_tab%1"_s.arg(tab)));
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        // Both rows expect the same items, so the lists load whichever tab is open, and the lookup
        // also finds items that are hidden.
        QVERIFY(f->runUntil([&] { return itemsByName(page, u"receivedRow"_s).size() == 2; }));
        QVERIFY(f->runUntil([&] { return itemsByName(page, u"friendTile"_s).size() == 1; }));
        QCOMPARE(itemByName(page, u"requestsTab"_s)->isVisible(), tab == 1);
        // The dot follows "Requests" only.
        const auto dots = itemsByName(page, u"pendingDot"_s);
        // Each tab has a dot item and visibility tells them apart; the size check also guards the
        // two index accesses below.
        QCOMPARE(dots.size(), 2);
        QVERIFY(!dots.at(0)->isVisible() && dots.at(1)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void contactProfileScreen()
    {
        QmlLoadHelper qml;
        // The name holds markup on purpose: it has to appear literally, not as bold text.
        const QVariantMap contact{{u"name"_s, u"<b>Ada</b>"_s},
                                  {u"avatar"_s, QString()},
                                  {u"user_id"_s, u"u-1"_s},
                                  {u"bio"_s, u"Likes maths"_s}};
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Friends"_s, u"ContactProfileScreen"_s,
                         {{u"contact"_s, contact}, {u"width"_s, 800}, {u"height"_s, 600}}, u"contact_profile"_s));
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        QCOMPARE(itemByName(page, u"contactName"_s)->property("text").toString(), u"<b>Ada</b>"_s);
        // The text property would hold the tags in either case. Only PlainText keeps Qt Quick from
        // rendering them, as its default format detects markup.
        QCOMPARE(itemByName(page, u"contactName"_s)->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(itemByName(page, u"aboutHeading"_s)->isVisible());
        // Without a bio there is no "About" heading over nothing.
        auto without = contact;
        // A bio of one blank counts as no bio.
        without.insert(u"bio"_s, u" "_s);
        // The page gets a whole new map, since a change to the local copy would not reach it.
        page->setProperty("contact", without);
        QTRY_VERIFY(!itemByName(page, u"aboutHeading"_s)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void userProfileSheet()
    {
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Friends"_s, u"FriendsScreen"_s, {{u"width"_s, 800}, {u"height"_s, 600}}));
        QVERIFY(page);
        auto *sheet = page->findChild<QObject *>(u"profileSheet"_s);
        QVERIFY(sheet);
        // The person is set before the sheet opens, so it has someone to show from the start.
        sheet->setProperty("person", QVariantMap{{u"userId"_s, u"9c8d7e6f-5a4b-4c3d-9e2f-1a0b9c8d7e6f"_s},
                                                 {u"handle"_s, u"grace"_s},
                                                 {u"displayName"_s, u"Grace Hopper"_s}});
        QMetaObject::invokeMethod(sheet, "open");
        QVERIFY(f->runUntil([&] {
            // The search starts at the window's content item, not at the page. The lookup may find
            // nothing until the sheet is up, hence the null check inside the polling.
            auto *button = itemByName(qml.window()->contentItem(), u"sendRequestButton"_s);
            return button && button->isVisible();
        }));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestFriendsQml)
#include "tst_friends_qml.moc"
