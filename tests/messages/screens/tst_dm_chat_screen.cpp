#include "dm_conversation_fixture.h"
#include "qml_load_helper.h"

#include "design/contrast.h"
#include "design/tv_snack_bar.h"
#include "platform/back_button_dispatcher.h"

#include <QDesktopServices>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// The live conversation with the second account, as the inbox opens it.
QQuickItem *openWithSecond(QmlLoadHelper &qml, DmConversationFixture &f, const QString &contactName,
                           const QString &grabName = {})
{
    auto &channel = f.withSecond();
    return qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Messages"_s, u"DmChatScreen"_s,
                                                   {{u"channelId"_s, channel.channelId},
                                                    {u"channelArn"_s, channel.channelArn},
                                                    {u"contactName"_s, contactName},
                                                    {u"contactAvatar"_s, QString()},
                                                    {u"otherUserId"_s, f.second()}},
                                                   grabName));
}
int typingFrames(DmConversationFixture &f)
{
    int count = 0;
    for (const auto &frame : std::as_const(f.area().socket().received))
        count += frame.value(u"type"_s).toString() == u"TYPING"_s ? 1 : 0;
    return count;
}
} // namespace

// Stands in for the browser: records what it was asked to open.
class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// The conversation page loads offscreen without a warning, shows the thread
// as plain text and sends from its input.
class TestDmChatScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheThreadAndSends()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        f.area().post(channel, f.second(), u"<b>not bold</b>"_s);
        f.area().post(channel, f.demo(), u"__CALL__{\"call_type\":\"audio\",\"status\":\"missed\"}"_s);
        QmlLoadHelper qml;
        auto *page = openWithSecond(qml, f, u"Friend"_s, u"dm_chat_screen"_s);
        QVERIFY(page);
        auto *list = itemByName(page, u"messageList"_s);
        QVERIFY(list);
        QVERIFY(f.runUntil([&] { return list->property("count").toInt() == 2 && list->isVisible(); }));
        QVERIFY(f.runUntil([&] { return !itemsByName(page, u"messageText"_s).isEmpty(); }));
        auto *text = itemByName(page, u"messageText"_s);
        QCOMPARE(text->property("text").toString(), u"<b>not bold</b>"_s);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));

        auto *controller = page->property("controller").value<DmConversationController *>();
        QVERIFY(controller);
        controller->setDraftText(u"hello from the page"_s);
        QVERIFY(f.runUntil([&] {
            return itemByName(page, u"messageField"_s)->property("text").toString() == u"hello from the page"_s;
        }));
        QMetaObject::invokeMethod(itemByName(page, u"actionButton"_s), "activate");
        QVERIFY(f.runUntil([&] { return channel.messages.size() == 3 && !controller->sending(); }));
        QCOMPARE(list->property("count").toInt(), 3);

        // The long press on one's own text opens its whole menu above the
        // bottom edge, not just the sheet's handle.
        QMetaObject::invokeMethod(page, "openMenu", Q_ARG(QVariant, 2));
        auto *menu = page->findChild<QObject *>(u"messageMenu"_s);
        QVERIFY(menu);
        QVERIFY(f.runUntil([&] { return menu->property("opened").toBool(); }));
        QVERIFY(f.runUntil([&] { return !itemsByName(page->window()->contentItem(), u"menu_edit"_s).isEmpty(); }));
        auto *edit = itemsByName(page->window()->contentItem(), u"menu_edit"_s).constFirst();
        QVERIFY(edit->isVisible());
        QVERIFY(menu->property("height").toReal() >= 3 * 52);
        const auto editAt = edit->mapToScene(QPointF(0, 0)).y();
        QVERIFY(editAt >= 0 && editAt + edit->height() <= page->window()->height());
        // React opens the six reactions on a card as wide as they are.
        QMetaObject::invokeMethod(itemsByName(page->window()->contentItem(), u"menu_react"_s).constFirst(), "choose");
        auto *picker = page->findChild<QObject *>(u"reactionPicker"_s);
        QVERIFY(f.runUntil([&] { return picker->property("opened").toBool(); }));
        QVERIFY(picker->property("width").toReal() >= 6 * 48);
        QVERIFY(picker->property("height").toReal() >= 48);
        // Each reaction reads on the card, also one drawn from a face
        // without colours of its own.
        const auto glyphs = itemsByName(page->window()->contentItem(), u"pickGlyph"_s);
        QCOMPARE(glyphs.size(), 6);
        const auto card = qobject_cast<QQuickItem *>(picker->property("background").value<QObject *>())
                              ->property("color")
                              .value<QColor>();
        for (auto *glyph : glyphs)
            QVERIFY(contrast::ratio(glyph->property("color").value<QColor>(), card) >= 4.5);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The demo thread with every card kind, a reaction and an edit, as the
    // person sees it.
    void cardsReactionsAndEditsShow()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        f.area().seedConversations();
        auto &channel = f.withSecond();
        f.area().post(channel, f.demo(), u"See you at eight"_s);
        QmlLoadHelper qml;
        auto *page = openWithSecond(qml, f, u"Jamie Rivers"_s);
        QVERIFY(page);
        auto *controller = page->property("controller").value<DmConversationController *>();
        QVERIFY(f.runUntil([&] { return !controller->loading() && f.socket().isConnected(); }));
        const int rows = controller->messages()->rowCount();
        QVERIFY(rows >= 3);
        controller->toggleReaction(rows - 2, u"👍"_s);
        controller->editMessage(rows - 1);
        controller->setDraftText(u"See you at half past eight"_s);
        controller->send();
        QVERIFY(f.runUntil([&] { return !controller->sending() && !itemsByName(page, u"reactionChip"_s).isEmpty(); }));
        QVERIFY(f.runUntil([&] {
            const auto marks = itemsByName(page, u"editedMark"_s);
            return std::any_of(marks.cbegin(), marks.cend(), [](QQuickItem *mark) { return mark->isVisible(); });
        }));
        if (const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR"); !dir.isEmpty())
            qml.window()->grabWindow().save(dir + u"/dm_chat_screen_cards_reaction_edit.png"_s);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The thread opens on its newest message and stays there while rows grow
    // after they were laid out (pictures arriving, text wrapping anew), until
    // the person scrolls away.
    void staysAtTheNewestMessageUntilThePersonScrollsAway()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto &channel = f.withSecond();
        for (int i = 0; i < 60; ++i)
            f.area().post(channel, i % 2 ? f.demo() : f.second(),
                          u"Message %1, long enough to wrap onto more lines once the window is narrow"_s.arg(i));
        QmlLoadHelper qml;
        auto *page = openWithSecond(qml, f, u"Friend"_s);
        QVERIFY(page);
        qml.window()->resize(800, 600);
        page->setSize(QSizeF(800, 600));
        auto *list = itemByName(page, u"messageList"_s);
        const auto atEnd = [&] { return list->property("atYEnd").toBool(); };
        QVERIFY(f.runUntil([&] { return list->property("count").toInt() == 60 && list->isVisible() && atEnd(); }));
        QVERIFY(f.socket().isConnected() || f.runUntil([&] { return f.socket().isConnected(); }));

        const auto grownFrom = list->property("contentHeight").toReal();
        page->setWidth(360);
        QVERIFY(f.runUntil([&] { return list->property("contentHeight").toReal() > grownFrom * 1.2; }));
        QVERIFY(f.runUntil(atEnd));

        // Scrolled away, growing rows leave the view where the person put it;
        // a new message is scrolled to all the same.
        list->setProperty("contentY", list->property("originY").toReal());
        QMetaObject::invokeMethod(list, "movementEnded");
        const auto taller = list->property("contentHeight").toReal();
        page->setWidth(300);
        QVERIFY(f.runUntil([&] { return list->property("contentHeight").toReal() > taller; }));
        QTest::qWait(50);
        QVERIFY(!atEnd());
        f.area().post(channel, f.second(), u"One more"_s);
        QVERIFY(f.runUntil([&] { return list->property("count").toInt() == 61; }));
        QVERIFY(f.runUntil(atEnd));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // A partner's 10,000 messages, seconds apart (no time headers, no
    // avatars but the last), arrive while the list is still hidden behind the
    // loading spinner: the list makes the rows that fill its height, not a
    // row for every message (rows measured as empty while hidden did that,
    // and froze the window for a minute and more).
    void aLongThreadMakesOnlyTheRowsInView()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        f.area().seedMonologue(f.withSecond(), f.second(), 10'000, 3'000);
        QmlLoadHelper qml;
        auto *page = openWithSecond(qml, f, u"Friend"_s);
        QVERIFY(page);
        qml.window()->resize(800, 600);
        page->setSize(QSizeF(800, 600));
        auto *list = itemByName(page, u"messageList"_s);
        QVERIFY(f.runUntil([&] { return list->property("count").toInt() == 10'000 && list->isVisible(); }));
        QVERIFY(f.runUntil([&] { return list->property("atYEnd").toBool(); }));
        const auto rows = list->property("contentItem").value<QQuickItem *>()->childItems().size();
        // 600 px of rows at least 40 px tall, and the cache above and below.
        QVERIFY2(rows <= 60, qPrintable(u"%1 rows made"_s.arg(rows)));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // Enter sends and Shift+Enter breaks the line; Escape (the app's back)
    // leaves edit mode first and gives the draft back, then leaves the page,
    // and the draft waits for the next visit to this conversation.
    void composerKeysEscapeAndTheDraft()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto &channel = f.withSecond();
        f.area().post(channel, f.demo(), u"mine to edit"_s);
        auto qml = std::make_unique<QmlLoadHelper>();
        auto *page = openWithSecond(*qml, f, u"Friend"_s);
        QVERIFY(page);
        auto *controller = page->property("controller").value<DmConversationController *>();
        // Typing is told over the socket: it must be open before the first key.
        QVERIFY(f.runUntil(
            [&] { return !controller->loading() && controller->inputEnabled() && f.socket().isConnected(); }));
        auto *field = itemByName(page, u"messageField"_s);
        const auto fieldText = [&] { return field->property("text").toString(); };
        // Once live, the page gives its message field the keyboard by itself.
        qml->window()->requestActivate();
        QTRY_VERIFY(field->hasActiveFocus());
        const auto type = [&](const QByteArray &keys) {
            for (const char key : keys)
                QTest::keyClick(qml->window(), key);
        };
        type("first line");
        QTest::keyClick(qml->window(), Qt::Key_Return, Qt::ShiftModifier);
        type("second");
        QCOMPARE(fieldText(), u"first line\nsecond"_s);
        QCOMPARE(channel.messages.size(), 1);
        const auto oneLine = field->height();
        QTest::keyClick(qml->window(), Qt::Key_Return, Qt::ShiftModifier);
        type("third");
        QVERIFY(f.runUntil([&] { return field->height() > oneLine; }));

        // Edit mode sets the draft aside; Escape gives it back.
        controller->editMessage(0);
        QVERIFY(controller->editing());
        QCOMPARE(fieldText(), u"mine to edit"_s);
        QVERIFY(field->hasActiveFocus());
        QVERIFY(BackButtonDispatcher::instance().dispatch());
        QVERIFY(!controller->editing());
        QCOMPARE(fieldText(), u"first line\nsecond\nthird"_s);
        // Nothing left open: the page goes, as the app's back would take it.
        QVERIFY(!BackButtonDispatcher::instance().dispatch());
        QVERIFY(f.runUntil([&] { return typingFrames(f) >= 1; }));
        const int typed = typingFrames(f);
        qml.reset();
        QCOMPARE(BackButtonDispatcher::instance().count(), 0);

        qml = std::make_unique<QmlLoadHelper>();
        page = openWithSecond(*qml, f, u"Friend"_s);
        controller = page->property("controller").value<DmConversationController *>();
        field = itemByName(page, u"messageField"_s);
        QVERIFY(f.runUntil(
            [&] { return !controller->loading() && controller->inputEnabled() && f.socket().isConnected(); }));
        QCOMPARE(fieldText(), u"first line\nsecond\nthird"_s);
        // Words come back without telling the other side someone types.
        QCOMPARE(typingFrames(f), typed);
        qml->window()->requestActivate();
        QTRY_VERIFY(field->hasActiveFocus());
        // The draft given back goes on where it ended.
        QCOMPARE(field->property("cursorPosition").toInt(), int(fieldText().size()));
        QTest::keyClick(qml->window(), Qt::Key_Return);
        QVERIFY(f.runUntil([&] { return channel.messages.size() == 2 && !controller->sending(); }));
        QCOMPARE(channel.messages.last().value(u"content"_s).toString(), u"first line\nsecond\nthird"_s);
        QCOMPARE(fieldText(), QString());
        QVERIFY2(qml->warnings().isEmpty(), qPrintable(qml->warnings().join(u'\n')));
    }

    // What the person looks at stays in sight as the page changes under it:
    // the newest message when the window gets shorter, the message being
    // edited when the banner opens; snack bars float above the input, and a
    // web address in a message opens in the browser.
    void keepsInSightWhatThePersonLooksAt()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto &channel = f.withSecond();
        for (int i = 0; i < 40; ++i)
            f.area().post(channel, i % 2 ? f.demo() : f.second(), u"Message %1"_s.arg(i));
        f.area().post(channel, f.second(), u"look at https://tovana.dev/x and file:///etc/passwd"_s);
        f.area().post(channel, f.demo(), u"mine, the newest"_s);
        QmlLoadHelper qml;
        auto *page = openWithSecond(qml, f, u"Friend"_s);
        QVERIFY(page);
        qml.window()->resize(800, 600);
        page->setSize(QSizeF(800, 600));
        auto *list = itemByName(page, u"messageList"_s);
        const auto atEnd = [&] { return list->property("atYEnd").toBool(); };
        QVERIFY(f.runUntil([&] { return list->property("count").toInt() == 42 && list->isVisible() && atEnd(); }));
        QVERIFY(TvSnackBar::instance().bottomInset() >= itemByName(page, u"messageField"_s)->height());

        page->setHeight(420);
        QVERIFY(f.runUntil(atEnd));

        auto *menu = page->findChild<QObject *>(u"messageMenu"_s);
        QVERIFY(QMetaObject::invokeMethod(menu, "chosen", Q_ARG(int, 41), Q_ARG(QString, u"edit"_s)));
        QVERIFY(f.runUntil([&] { return itemByName(page, u"editBanner"_s)->isVisible(); }));
        QVERIFY(f.runUntil([&] {
            QQuickItem *edited = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, edited), Q_ARG(int, 41));
            return edited && edited->mapToItem(list, QPointF(0, edited->height())).y() <= list->height() + 0.5;
        }));

        FakeBrowser browser;
        QDesktopServices::setUrlHandler(u"https"_s, &browser, "open");
        QDesktopServices::setUrlHandler(u"file"_s, &browser, "open");
        auto *controller = page->property("controller").value<DmConversationController *>();
        controller->openLink(u"file:///etc/passwd"_s);
        controller->openLink(u"https://tovana.dev/x"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"file"_s);
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(u"https://tovana.dev/x"_s)});
        const auto texts = itemsByName(page, u"messageText"_s);
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](QQuickItem *text) {
            return text->property("textFormat").toInt() != int(Qt::PlainText)
                   && text->property("text").toString().contains(u"<a href=\"https://tovana.dev/x\">"_s);
        }));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // Opened over another page that held the keyboard (the inbox's search),
    // the conversation takes the keyboard once it is live: typing goes into
    // its message field.
    void opensOverAPageWithTheKeyboardInItsField()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        QTemporaryDir dir;
        QFile file(dir.filePath(u"Stack.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(import QtQuick
import QtQuick.Controls
import Tovana.Messages
StackView {
    width: 800; height: 600
    Component { id: chat; DmChatScreen {} }
    function openChat(args) { push(chat, args) }
    initialItem: Item { TextInput { objectName: "inboxSearch"; focus: true; width: 200; height: 20 } }
}
)");
        file.close();
        QmlLoadHelper qml;
        auto *stack = qobject_cast<QQuickItem *>(qml.load(QUrl::fromLocalFile(file.fileName())));
        QVERIFY(stack);
        qml.window()->requestActivate();
        itemByName(stack, u"inboxSearch"_s)->forceActiveFocus();
        QTRY_VERIFY(itemByName(stack, u"inboxSearch"_s)->hasActiveFocus());
        const QVariantMap args{{u"channelId"_s, channel.channelId},
                               {u"channelArn"_s, channel.channelArn},
                               {u"contactName"_s, u"Friend"_s},
                               {u"otherUserId"_s, f.second()}};
        QMetaObject::invokeMethod(stack, "openChat", Q_ARG(QVariant, args));
        auto *page = stack->property("currentItem").value<QQuickItem *>();
        QVERIFY(page);
        auto *controller = page->property("controller").value<DmConversationController *>();
        QVERIFY(f.runUntil([&] { return !stack->property("busy").toBool() && controller->inputEnabled(); }));
        auto *field = itemByName(page, u"messageField"_s);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(qml.window(), Qt::Key_H);
        QCOMPARE(field->property("text").toString(), u"h"_s);
    }

    void withoutChannelOrPersonOffersARetry()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Messages"_s, u"DmChatScreen"_s,
                         {{u"channelId"_s, u"x"_s}, {u"contactName"_s, u"Nobody"_s}, {u"contactAvatar"_s, QString()}},
                         u"dm_chat_screen_no_channel"_s));
        QVERIFY(page);
        QVERIFY(f.runUntil([&] { return itemByName(page, u"channelError"_s)->isVisible(); }));
        QVERIFY(itemByName(page, u"retryButton"_s)->isVisible());
        QVERIFY(!itemByName(page, u"messageField"_s)->isEnabled());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestDmChatScreen)
#include "tst_dm_chat_screen.moc"
