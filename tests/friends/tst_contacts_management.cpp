#include "contacts_management_controller.h"
#include "dm_inbox_controller.h"
#include "dm_inbox_fixture.h"
#include "qml_load_helper.h"
#include "routes_friends.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The inbox's contacts management page against the stand-in in virtual
// time, and offscreen.
class TestContactsManagement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Contacts management: sort by character code, search, removal and
    // block against the backend, and the open-chat result back to the inbox.
    void contactsManagement()
    {
        InboxFixture f;
        const QString priya = QString::fromLatin1(standin::FriendsArea::kPriyaId);
        // The three rows differ in how they carry an identity: bea under "id", Zoe under
        // "user_id", Anon under neither. Both keys have to work for the removal and the block
        // below, and Anon covers the refusal.
        const QVariantList contacts{
            QVariantMap{{u"id"_s, f.second()}, {u"name"_s, u"bea"_s}, {u"bio"_s, u"hiking"_s}, {u"avatar"_s, u""_s}},
            QVariantMap{{u"user_id"_s, priya}, {u"name"_s, u"Zoe"_s}, {u"bio"_s, u""_s}},
            QVariantMap{{u"name"_s, u"Anon"_s}, {u"bio"_s, u"no id"_s}}};
        // Gives the backend a friendship with bea, so that her removal further down has something
        // to end.
        f.backend->area<standin::FriendsArea>()->makeFriends(f.demo(), f.second());
        ContactsManagementController contactsPage;
        contactsPage.setServices(&f.services.root());
        contactsPage.setContacts(contacts);
        const auto names = [&] {
            QStringList names;
            for (const auto &row : contactsPage.rows())
                names.append(row.toMap().value(u"name"_s).toString());
            return names;
        };
        // By character code capitals come before small letters: A is 65, Z is 90 and b is 98, so
        // bea lands after Zoe.
        QCOMPARE(names(), (QStringList{u"Anon"_s, u"Zoe"_s, u"bea"_s}));
        // The match ignores case and looks beyond the name, as "HIK" is found only in bea's bio,
        // "hiking".
        contactsPage.setSearchText(u"HIK"_s);
        QCOMPARE(names(), QStringList{u"bea"_s});
        QCOMPARE(contactsPage.countText(), u"1 contacts"_s);
        // Clearing the search brings all three rows back, so the indexes below count in the full
        // sorted list: 0 Anon, 1 Zoe, 2 bea.
        contactsPage.setSearchText({});

        contactsPage.remove(0); // no id
        QCOMPARE(f.snackBars().last(), u"Cannot remove: Invalid contact ID"_s);
        contactsPage.remove(2);
        QVERIFY(f.runUntil([&] { return !contactsPage.removing() && names().size() == 2; }));
        QCOMPARE(f.snackBars().last(), u"bea has been removed from your friends"_s);
        // With bea gone the rows are Anon and Zoe, so index 1 is still Zoe.
        contactsPage.block(1);
        QVERIFY(f.runUntil([&] { return names().size() == 1; }));
        QCOMPARE(f.snackBars().last(), u"Zoe has been blocked"_s);

        auto inbox = f.open(contacts);
        inbox->openContacts();
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"ContactsManagementScreen"_s; }));
        ContactsManagementController fromInbox;
        fromInbox.setServices(&f.services.root());
        // Takes the contacts from the route the inbox pushed, which is the original list again, so
        // sorting puts Zoe back at index 1.
        fromInbox.setContacts(f.navigator().routes().constLast().arguments.value(u"contacts"_s).toList());
        fromInbox.openChat(1); // Zoe, with only a user id
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"DmChatScreen"_s; }));
        const auto arguments = f.navigator().routes().constLast().arguments;
        // Zoe's row names no channel, so her user id travels as the channelId and no channelArn is
        // passed at all.
        QCOMPARE(arguments.value(u"channelId"_s).toString(), priya);
        QVERIFY(!arguments.contains(u"channelArn"_s));
    }

    void screenLoadsOffscreen()
    {
        InboxFixture f;
        QmlLoadHelper qml;
        // Markup in the name and a row without id or avatar must load without a single QML
        // warning.
        const QVariantMap arguments{
            {u"contacts"_s, QVariantList{QVariantMap{{u"name"_s, u"<b>Bo</b>"_s}, {u"bio"_s, u""_s}}}}};
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Friends"_s, u"ContactsManagementScreen"_s, arguments, u"ContactsManagementScreen"_s));
        QVERIFY(page);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestContactsManagement)
#include "tst_contacts_management.moc"
