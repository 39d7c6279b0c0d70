#include "dm_inbox_controller.h"
#include "dm_inbox_fixture.h"
#include "qml_load_helper.h"

#include "platform/desktop_background.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Virtual time in quarter seconds, loopback traffic let through at each
// step, until `done` or `budgetMs` of virtual time.
template<typename Pred>
bool runVirtual(InboxFixture &f, qint64 budgetMs, Pred done)
{
    return advanceInSteps(f.services.clock(), budgetMs + 250, 250, done) && done();
}

} // namespace

// The inbox against the stand-in in virtual time.
class TestDmInbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Record sync, registration with the name, channels, then the socket;
    // the sync flag is cleared only after the record was made.
    void startsInOrder()
    {
        InboxFixture f;
        auto &preferences = f.services.root().preferences();
        preferences.saveName(u"Ada Mae Lovelace"_s);
        preferences.setBool(DmInboxController::kNeedsUserRecordSync, true);
        auto inbox = f.open();
        QVERIFY(f.runUntil([&] { return f.socket().isConnected(); }));
        const auto paths = f.paths();
        const auto at = [&](const QString &part) {
            for (int i = 0; i < paths.size(); ++i) {
                if (paths.at(i).contains(part))
                    return i;
            }
            return -1;
        };
        QVERIFY(at(u"createUserWithTimezone"_s) >= 0);
        QVERIFY(at(u"createUserWithTimezone"_s) < at(u"dm/register-user"_s));
        QVERIFY(at(u"dm/register-user"_s) < at(u"dm/channels"_s));
        QVERIFY(at(u"dm/channels"_s) < at(u"dm/websocket-credentials"_s));
        const auto creation = f.backend.http().requestsTo(u"/createUserWithTimezone"_s);
        QVERIFY(!creation.isEmpty());
        const auto body = creation.constFirst().jsonBody();
        QVERIFY2(QJsonDocument(body).toJson().contains("Mae Lovelace"), QJsonDocument(body).toJson().constData());
        const auto registration = f.backend.http().requestsTo(u"/dm/register-user"_s).constFirst().jsonBody();
        QCOMPARE(registration.value(u"display_name"_s).toString(), u"Ada Mae Lovelace"_s);
        QCOMPARE(preferences.getBool(DmInboxController::kNeedsUserRecordSync), std::optional(false));
        QCOMPARE(inbox->channels()->count(), 3);
    }

    // A socket message changes its own row and loads nothing; a flood from
    // one partner loads the list a few times, not once a message.
    void liveMessagesChangeTheirRowWithoutReloading()
    {
        InboxFixture f;
        auto inbox = f.open();
        QAbstractItemModelTester tester(inbox->channels(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto listed = f.backend.http().requestsTo(u"/dm/channels"_s).size();
        const auto rowOfSecond = [&] {
            for (const auto &row : inbox->channels()->rows()) {
                if (row.channelId == f.withSecond().channelId)
                    return row;
            }
            return ChannelListModel::Row{};
        };
        const auto unreadBefore = f.withSecond().unread.value(f.demo());
        // The stand-in stamps a post with the clock's time: a second on, the
        // news is newer than the party invite in its seed.
        QVERIFY(waitForAnswers());
        f.services.clock().advance(1000);
        f.area().post(f.withSecond(), f.second(), u"news"_s);
        QVERIFY(f.runUntil([&] { return rowOfSecond().preview == u"news"_s; }));
        QCOMPARE(inbox->channels()->rows().constFirst().channelId, f.withSecond().channelId);
        QCOMPARE(rowOfSecond().badge, QString::number(unreadBefore + 1));
        f.services.clock().advance(5000);
        pumpIdle();
        QCOMPARE(f.backend.http().requestsTo(u"/dm/channels"_s).size(), listed);

        for (int i = 0; i < 500; ++i)
            f.area().post(f.withSecond(), f.second(), u"flood %1"_s.arg(i));
        QVERIFY(f.runUntil([&] { return rowOfSecond().preview == u"flood 499"_s; }));
        f.services.clock().advance(5000);
        pumpIdle();
        const auto reloads = f.backend.http().requestsTo(u"/dm/channels"_s).size() - listed;
        QVERIFY2(reloads >= 1 && reloads <= 3, qPrintable(QString::number(reloads)));
        QCOMPARE(rowOfSecond().badge, u"99+"_s);
    }

    // Events are believed only as far as the list can check them: a sender
    // outside the conversation changes no row (the list asks the backend),
    // and a time in the far future reads as now.
    void forgedEventsChangeNoRow()
    {
        InboxFixture f;
        auto inbox = f.open();
        const auto channel = f.withSecond();
        const auto push = [&](const QString &senderId, const QString &text, const QString &created) {
            const QJsonObject payload{
                {u"ChannelArn"_s, channel.channelArn},
                {u"MessageId"_s, u"m-"_s + text},
                {u"Content"_s, text},
                {u"CreatedTimestamp"_s, created},
                {u"Sender"_s, QJsonObject{{u"Arn"_s, standin::DirectMessagesArea::userArn(senderId)}}}};
            const QJsonObject frame{
                {u"Headers"_s, QJsonObject{{u"x-amz-chime-event-type"_s, u"CREATE_CHANNEL_MESSAGE"_s}}},
                {u"Payload"_s, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}};
            f.area().socket().pushTo(f.demo(), QJsonDocument(frame).toJson(QJsonDocument::Compact));
        };
        const auto previews = [&] {
            QStringList out;
            for (const auto &row : inbox->channels()->rows())
                out.append(row.preview);
            return out;
        };
        const auto listed = f.backend.http().requestsTo(u"/dm/channels"_s).size();
        push(u"a-stranger"_s, u"forged"_s, QString());
        QVERIFY(f.runUntil([&] { return f.backend.http().requestsTo(u"/dm/channels"_s).size() == listed + 1; }));
        pumpIdle();
        QVERIFY(!previews().contains(u"forged"_s));

        push(f.second(), u"from the future"_s, u"9999-12-31T23:59:59.000Z"_s);
        QVERIFY(f.runUntil([&] { return previews().contains(u"from the future"_s); }));
        QCOMPARE(inbox->channels()->rows().constFirst().ago, u"Just now"_s);
    }

    // The socket down: the inbox says which side is at fault, and when the
    // socket is back by itself the list shows what changed meanwhile.
    void anOutageIsShownAndTheListCatchesUp()
    {
        InboxFixture f;
        auto inbox = f.open();
        QCOMPARE(inbox->channels()->count(), 3);
        QCOMPARE(inbox->connectionNotice(), QString());
        f.backend->setDown(true);
        QVERIFY(f.runUntil([&] { return inbox->connectionNotice() == DmInboxController::kServiceDownNotice; }));
        // Meanwhile the group goes and someone new writes.
        for (auto it = f.area().channels.begin(); it != f.area().channels.end();)
            it = it->isGroupChat ? f.area().channels.erase(it) : std::next(it);
        f.area().post(f.area().directChannel(f.demo(), u"new-person"_s), u"new-person"_s, u"hi from new"_s);
        runVirtual(f, 20'000, [] { return false; });
        f.backend->setDown(false);
        QVERIFY(runVirtual(f, 60'000, [&] { return f.socket().isConnected(); }));
        QVERIFY(f.runUntil([&] {
            const auto t = f.titles(*inbox);
            return t.size() == 3 && !t.contains(u"Weekend hikers"_s);
        }));
        QCOMPARE(inbox->connectionNotice(), QString());
        QCOMPARE(inbox->channels()->rows().constFirst().preview, u"hi from new"_s);
    }

    // A message of a conversation not listed yet loads the list; an older
    // reply that comes after a newer one is dropped.
    void newConversationsLoadAndLateRepliesAreDropped()
    {
        InboxFixture f;
        auto inbox = f.open();
        f.area().channelListDelaysMs = {300}; // real time, on the server's timer
        inbox->reload();
        QVERIFY(f.runUntil([&] { return f.area().channelListDelaysMs.isEmpty(); }));
        auto &fresh = f.area().directChannel(f.demo(), u"new-person"_s);
        f.area().post(fresh, u"new-person"_s, u"hello there"_s);
        QVERIFY(f.runUntil([&] { return inbox->channels()->count() == 4; }));
        // The slow answer arrives last and changes nothing.
        QTest::qWait(600);
        QCOMPARE(inbox->channels()->count(), 4);
    }

    // A failed reload keeps the list with a quiet line; the window's return
    // reloads.
    void failedReloadKeepsTheListAndReturnReloads()
    {
        InboxFixture f;
        auto inbox = f.open();
        QCOMPARE(inbox->channels()->count(), 3);
        f.area().failChannelLists = 1;
        const int before = inbox->loadsStarted();
        f.background.report(true);
        f.background.report(false);
        QCOMPARE(inbox->loadsStarted(), before + 1);
        QVERIFY(f.runUntil([&] { return !inbox->errorText().isEmpty(); }));
        QCOMPARE(inbox->errorText(), DmInboxController::kRefreshFailed);
        QVERIFY(inbox->showList());
        QCOMPARE(inbox->channels()->count(), 3);
        inbox->reload();
        QVERIFY(f.runUntil([&] { return inbox->errorText().isEmpty(); }));
    }

    void filtersSearchAndKeyboard()
    {
        InboxFixture f;
        auto inbox = f.open();
        QCOMPARE(inbox->partyInviteCount(), 1);
        inbox->setFilter(u"Party Invites"_s);
        QCOMPARE(inbox->channels()->count(), 1);
        QCOMPARE(inbox->channels()->rows().at(0).preview, u"🎉 Party invite: Fellowship"_s);
        inbox->setFilter(u"Unread"_s);
        QCOMPARE(inbox->channels()->count(), 3);
        inbox->setFilter(u"All"_s);
        inbox->setSearchText(u"HIKERS"_s);
        QCOMPARE(f.titles(*inbox), QStringList{u"Weekend hikers"_s});
        inbox->setSearchText(u"nobody"_s);
        QCOMPARE(inbox->channels()->count(), 0);
        QCOMPARE(inbox->emptyTitle(), u"No conversations found"_s);
        inbox->setSearchText({});

        QVERIFY(!inbox->openSelected());
        inbox->moveSelection(-1);
        QCOMPARE(inbox->selectedIndex(), 0);
        for (int i = 0; i < 5; ++i)
            inbox->moveSelection(1);
        QCOMPARE(inbox->selectedIndex(), 2);
        QVERIFY(inbox->openSelected());
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"DmChatScreen"_s; }));
    }

    // Groups open as groups; coming back reloads.
    void opensAGroupAsAGroupAndReloadsOnReturn()
    {
        InboxFixture f;
        auto inbox = f.open();
        const int group = f.row(*inbox, u"Weekend hikers"_s);
        QVERIFY(group >= 0);
        // The group shows its glyph, not the picture of a member who has one.
        const auto &rows = inbox->channels()->rows();
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [](const auto &row) { return !row.avatar.isEmpty(); }));
        QCOMPARE(rows.at(group).avatar, QString());
        QCOMPARE(inbox->channels()->data(inbox->channels()->index(group), ChannelListModel::AvatarRole).toString(),
                 QString());
        inbox->openChannel(group);
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"DmChatScreen"_s; }));
        const auto arguments = f.navigator().routes().constLast().arguments;
        QCOMPARE(arguments.value(u"isGroup"_s).toBool(), true);
        QCOMPARE(arguments.value(u"memberCount"_s).toInt(), 3);
        QVERIFY(!arguments.contains(u"otherUserId"_s));
        QCOMPARE(arguments.value(u"contactAvatar"_s).toString(), QString());
        const int before = inbox->loadsStarted();
        f.navigator().pop();
        QVERIFY(f.runUntil([&] { return inbox->loadsStarted() == before + 1; }));
    }

    // Mute and delete outlive the inbox; a deleted conversation stays out.
    void muteAndDeleteAreKept()
    {
        InboxFixture f;
        {
            auto inbox = f.open();
            inbox->toggleMute(f.row(*inbox, u"Weekend hikers"_s));
            QVERIFY(inbox->isMuted(f.row(*inbox, u"Weekend hikers"_s)));
            // A one-to-one conversation is named after the other person alone.
            inbox->deleteChannel(int(f.titles(*inbox).indexOf(u"Sam"_s)));
            QCOMPARE(f.snackBars().last(), u"Conversation deleted"_s);
        }
        auto inbox = f.open();
        QCOMPARE(inbox->channels()->count(), 2);
        const auto &row = inbox->channels()->rows().at(f.row(*inbox, u"Weekend hikers"_s));
        QVERIFY(row.muted);
        QVERIFY(row.unread);
        QVERIFY(row.badge.isEmpty());
    }

    // Two friends picked: the group is made with their ids and a name, and
    // opens with its member count. A second press while the first is out
    // makes nothing more.
    void composerCreatesAGroup()
    {
        InboxFixture f;
        auto inbox = f.open();
        const auto recipients = inbox->composeRecipients();
        QVERIFY(recipients.size() >= 2);
        const QVariantList two{recipients.at(0), recipients.at(1)};
        f.backend.http().clearRequests();
        inbox->createGroup(two, u"  "_s);
        inbox->createGroup(two, u"Hike crew"_s);
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"DmChatScreen"_s; }));
        QCOMPARE(f.backend.http().requestsTo(u"/dm/channel/create"_s).size(), 1);
        const auto body = f.backend.http().requestsTo(u"/dm/channel/create"_s).constFirst().jsonBody();
        QCOMPARE(body.value(u"is_group_chat"_s).toBool(), true);
        QCOMPARE(body.value(u"participant_ids"_s).toArray().size(), 2);
        QCOMPARE(body.value(u"name"_s).toString(), inbox->defaultGroupName(two));
        const auto arguments = f.navigator().routes().constLast().arguments;
        QCOMPARE(arguments.value(u"memberCount"_s).toInt(), 3);
        QCOMPARE(arguments.value(u"isGroup"_s).toBool(), true);

        // One person with an existing conversation opens it unchanged.
        f.navigator().pop();
        f.backend.http().clearRequests();
        inbox->startConversation({recipients.at(0)});
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"DmChatScreen"_s; }));
        QCOMPARE(f.navigator().routes().constLast().arguments.value(u"channelArn"_s),
                 recipients.at(0).toMap().value(u"channelArn"_s));
        QVERIFY(f.backend.http().requestsTo(u"/dm/channel/create"_s).isEmpty());

        // One person without a conversation yet: one is made, once.
        f.navigator().pop();
        auto newcomer = recipients.at(0).toMap();
        newcomer.remove(u"channelArn"_s);
        newcomer.remove(u"channelId"_s);
        f.backend.http().clearRequests();
        inbox->startConversation({newcomer});
        inbox->startConversation({newcomer});
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"DmChatScreen"_s; }));
        QCOMPARE(f.backend.http().requestsTo(u"/dm/channel/create"_s).size(), 1);
    }

    // The group's name is typed in the dialog's one field, and Enter there
    // creates the group as the dialog's button does.
    void enterInTheGroupNameCreatesTheGroup()
    {
        InboxFixture f;
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Messages"_s, u"DMInboxScreen"_s, {{u"showHeader"_s, true}}));
        QVERIFY(page);
        auto *controller = page->property("controller").value<DmInboxController *>();
        QVERIFY(f.runUntil([&] { return !controller->loading() && f.socket().isConnected(); }));
        const auto recipients = controller->composeRecipients();
        QVERIFY(recipients.size() >= 2);
        auto *dialog = page->findChild<QObject *>(u"groupNameDialog"_s);
        QVERIFY(dialog);
        dialog->setProperty("entries", QVariantList{recipients.at(0), recipients.at(1)});
        QMetaObject::invokeMethod(dialog, "show");
        QVERIFY(f.runUntil([&] { return dialog->property("opened").toBool(); }));
        f.backend.http().clearRequests();
        for (const char key : QByteArrayLiteral("Hike crew"))
            QTest::keyClick(qml.window(), key);
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"DmChatScreen"_s; }));
        // One press, one group: the field's Enter, not the dialog's too.
        QCOMPARE(f.backend.http().requestsTo(u"/dm/channel/create"_s).size(), 1);
        const auto body = f.backend.http().requestsTo(u"/dm/channel/create"_s).constFirst().jsonBody();
        QCOMPARE(body.value(u"name"_s).toString(), u"Hike crew"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The keyboard reaches the conversations: Tab goes on from the bar's
    // last button to the list, which selects a row and shows it. The filter
    // menu is the design's: an opaque card, the choice marked by a check.
    void tabReachesTheListAndTheFilterMenuIsTheDesigns()
    {
        InboxFixture f;
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Messages"_s, u"DMInboxScreen"_s, {{u"showHeader"_s, false}}));
        QVERIFY(page);
        auto *controller = page->property("controller").value<DmInboxController *>();
        auto *list = itemByName(page, u"channelList"_s);
        // Loaded and listening: the socket's attempt ends before the fixture.
        QVERIFY(f.runUntil(
            [&] { return list->property("count").toInt() == 3 && list->isVisible() && f.socket().isConnected(); }));
        qml.window()->requestActivate();
        auto *newMessage = itemByName(page, u"newMessageButton"_s);
        newMessage->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(newMessage->hasActiveFocus());
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QVERIFY(list->hasActiveFocus());
        QCOMPARE(controller->selectedIndex(), 0);
        QTRY_VERIFY(!itemsByName(page, u"rowFocusRing"_s).isEmpty());
        const auto rings = itemsByName(page, u"rowFocusRing"_s);
        QCOMPARE(std::count_if(rings.cbegin(), rings.cend(), [](QQuickItem *ring) { return ring->isVisible(); }), 1);
        QTest::keyClick(qml.window(), Qt::Key_Down);
        QCOMPARE(controller->selectedIndex(), 1);
        // Tab goes on from the list, and the ring goes with the keyboard.
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QVERIFY(!list->hasActiveFocus());
        QTRY_VERIFY(std::none_of(rings.cbegin(), rings.cend(), [](QQuickItem *ring) { return ring->isVisible(); }));

        auto *menu = page->findChild<QObject *>(u"filterMenu"_s);
        QMetaObject::invokeMethod(menu, "open");
        QVERIFY(f.runUntil([&] { return menu->property("opened").toBool(); }));
        auto *background = qobject_cast<QQuickItem *>(menu->property("background").value<QObject *>());
        QCOMPARE(background->property("color").value<QColor>().alphaF(), 1.0);
        const auto entries = itemsByName(qml.window()->contentItem(), u"filter_All"_s);
        QCOMPARE(entries.size(), 1);
        auto *all = entries.constFirst();
        QVERIFY(!all->property("indicator").value<QObject *>());
        QVERIFY(itemByName(all, u"currentMark"_s)->isVisible());
        QVERIFY(!itemByName(itemsByName(qml.window()->contentItem(), u"filter_Unread"_s).constFirst(), u"currentMark"_s)
                     ->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The New Message sheet opened by the keyboard gives its search the
    // keys: a name typed at once finds the person.
    void newMessageByKeyboardTypesIntoTheSearch()
    {
        InboxFixture f;
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Messages"_s, u"DMInboxScreen"_s, {{u"showHeader"_s, false}}));
        QVERIFY(page);
        auto *list = itemByName(page, u"channelList"_s);
        QVERIFY(f.runUntil([&] { return list->property("count").toInt() == 3 && f.socket().isConnected(); }));
        qml.window()->requestActivate();
        auto *newMessage = itemByName(page, u"newMessageButton"_s);
        newMessage->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(newMessage->hasActiveFocus());
        QTest::keyClick(qml.window(), Qt::Key_Return);
        auto *sheet = page->findChild<QObject *>(u"composeSheet"_s);
        QVERIFY(f.runUntil([&] { return sheet->property("opened").toBool(); }));
        auto *search = itemsByName(qml.window()->contentItem(), u"composeSearch"_s).constFirst();
        QTRY_VERIFY(qml.window()->activeFocusItem() && search->isAncestorOf(qml.window()->activeFocusItem()));
        QTest::keyClick(qml.window(), 'j');
        QCOMPARE(search->property("text").toString(), u"j"_s);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The New Message sheet is opaque and holds still while people are
    // picked: the second click picks the person under the pointer. The
    // group's dialog counts the person too.
    void composeSheetHoldsStillAndCountsTheGroup()
    {
        InboxFixture f;
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Messages"_s, u"DMInboxScreen"_s, {{u"showHeader"_s, true}}));
        QVERIFY(page);
        auto *list = itemByName(page, u"channelList"_s);
        QVERIFY(f.runUntil([&] { return list->property("count").toInt() == 3 && f.socket().isConnected(); }));
        qml.window()->resize(800, 600);
        page->setSize(QSizeF(800, 600));
        QVariantList people;
        for (int i = 0; i < 30; ++i)
            people.append(
                QVariantMap{{u"id"_s, u"p-%1"_s.arg(i)}, {u"name"_s, u"Person %1"_s.arg(i)}, {u"avatar"_s, QString()}});
        auto *sheet = page->findChild<QObject *>(u"composeSheet"_s);
        QVERIFY(QMetaObject::invokeMethod(sheet, "openWith", Q_ARG(QVariant, people)));
        QVERIFY(f.runUntil([&] { return sheet->property("opened").toBool(); }));
        auto *background = qobject_cast<QQuickItem *>(sheet->property("background").value<QObject *>());
        QCOMPARE(background->property("color").value<QColor>().alphaF(), 1.0);
        auto *recipients = itemsByName(qml.window()->contentItem(), u"recipientList"_s).constFirst();
        QTRY_VERIFY(recipients->height() > 100);
        recipients->setProperty("contentY", 300.0);
        QTest::qWait(50);
        const auto clickAt = [&](qreal listY) {
            const auto at = recipients->mapToScene(QPointF(recipients->width() / 2, listY)).toPoint();
            QTest::mouseClick(qml.window(), Qt::LeftButton, Qt::NoModifier, at);
        };
        const auto pickedIds = [&] {
            return sheet->findChild<QObject *>(u"composePicker"_s)->property("selectedIds").toStringList();
        };
        // The row 300 + 28 px into the content is the sixth (56 px rows).
        clickAt(28);
        QTRY_COMPARE(pickedIds(), QStringList{u"p-5"_s});
        QCOMPARE(recipients->property("contentY").toReal(), 300.0);
        clickAt(28 + 56);
        QTRY_COMPARE(pickedIds(), (QStringList{u"p-5"_s, u"p-6"_s}));

        QMetaObject::invokeMethod(itemsByName(qml.window()->contentItem(), u"nextButton"_s).constFirst(), "pressed");
        auto *dialog = page->findChild<QObject *>(u"groupNameDialog"_s);
        QVERIFY(f.runUntil([&] { return dialog->property("opened").toBool(); }));
        QCOMPARE(dialog->property("message").toString(), u"3 members"_s);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The rows' ages move on with the clock while the inbox stays open.
    void agesMoveOnWithTheClock()
    {
        InboxFixture f;
        auto inbox = f.open();
        const auto ages = [&] {
            QStringList out;
            for (const auto &row : inbox->channels()->rows())
                out.append(row.ago);
            return out;
        };
        QVERIFY(ages().contains(u"Just now"_s));
        f.services.clock().advance(DmInboxController::kAgeTickMs);
        QVERIFY(f.runUntil([&] { return ages().contains(u"1m ago"_s); }));
        QVERIFY(!ages().contains(u"Just now"_s));
        // And on, minute after minute, not only once.
        for (const auto &age : {u"2m ago"_s, u"3m ago"_s}) {
            f.services.clock().advance(DmInboxController::kAgeTickMs);
            QVERIFY2(f.runUntil([&] { return ages().contains(age); }), qPrintable(ages().join(u", "_s)));
        }
    }

    void screensLoadOffscreen_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("tab") << u"DMInboxScreen"_s << QVariantMap{{u"showHeader"_s, false}};
        QTest::newRow("page") << u"DMInboxScreen"_s << QVariantMap{{u"showHeader"_s, true}};
    }
    void screensLoadOffscreen()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, arguments);
        InboxFixture f;
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Messages"_s, type, arguments, type));
        QVERIFY(page);
        if (type == u"DMInboxScreen"_s) {
            auto *list = itemByName(page, u"channelList"_s);
            QVERIFY(f.runUntil(
                [&] { return list->property("count").toInt() == 3 && list->isVisible() && f.socket().isConnected(); }));
            QVERIFY(f.runUntil([&] { return !itemsByName(page, u"rowTitle"_s).isEmpty(); }));
            QCOMPARE(itemByName(page, u"rowTitle"_s)->property("textFormat").toInt(), int(Qt::PlainText));
            // Every name shows whole in a page this wide.
            for (auto *title : itemsByName(page, u"rowTitle"_s)) {
                QTRY_VERIFY(title->width() > 0);
                QVERIFY2(!title->property("truncated").toBool(), qPrintable(title->property("text").toString()));
            }
            // The open search bar is one line tall and leaves the page to the list.
            qml.window()->resize(800, 600);
            page->setSize(QSizeF(800, 600));
            auto *controller = page->property("controller").value<DmInboxController *>();
            controller->toggleSearch();
            auto *bar = itemByName(page, u"searchBar"_s);
            QVERIFY(f.runUntil([&] { return bar->isVisible() && bar->height() > 0; }));
            QTest::qWait(100);
            QVERIFY(bar->height() <= 60);
            QVERIFY(list->height() > 300);
        }
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // A row whose name changes after it was made (a new conversation's row
    // named once its channel is read) shows the whole name when there is room.
    void aRenamedRowShowsItsWholeName()
    {
        QmlLoadHelper qml;
        const QVariantMap properties{{u"index"_s, 0},         {u"channelId"_s, u"c-1"_s}, {u"title"_s, u"Ada"_s},
                                     {u"preview"_s, u"Hi"_s}, {u"ago"_s, u"Just now"_s},  {u"avatar"_s, QString()},
                                     {u"badge"_s, QString()}, {u"unread"_s, true},        {u"muted"_s, false},
                                     {u"isGroup"_s, false}};
        auto *row = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Messages"_s, u"DmInboxRow"_s, properties, u"inbox_row"_s));
        QVERIFY(row);
        row->setWidth(600);
        row->setProperty("title", u"Ada Lovelace"_s);
        row->setProperty("unread", false);
        auto *title = itemByName(row, u"rowTitle"_s);
        QVERIFY(title);
        QTRY_VERIFY(title->width() > 0);
        // The row lays the new name out in its next layout pass.
        QVERIFY(QQuickTest::qWaitForPolish(qml.window()));
        QVERIFY2(!title->property("truncated").toBool(), qPrintable(QString::number(title->width())));
        // A name longer than the row is cut, inside the row.
        row->setProperty("title", QString(200, u'W'));
        QTRY_VERIFY(title->property("truncated").toBool());
        QVERIFY(title->mapToItem(row, QPointF(title->width(), 0)).x() <= row->width());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestDmInbox)
#include "tst_dm_inbox.moc"
