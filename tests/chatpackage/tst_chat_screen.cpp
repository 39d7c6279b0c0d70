#include "manual_clock.h"
#include "qml_load_helper.h"
#include "task_probe.h"
#include "test_backend.h"

#include "presentation/chat_notifier.h"
#include "presentation/chat_providers.h"
#include "presentation/chat_screen_controller.h"

#include "design/frame_setup.h"
#include "foundation/auth_bridge.h"
#include "foundation/preferences.h"

#include "routes_chat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tovana;
using namespace tovana::chatpackage;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

const QUrl kScreen(u"qrc:/qt/qml/Tovana/ChatPackage/ChatScreen.qml"_s);
const auto kStream = u"/talkToTovana/stream/v2"_s;

// Searches the whole tree below root by object name. The result is null when no item bears it, and
// most callers use it unchecked, so a renamed item in the QML breaks these tests.
QQuickItem *item(QObject *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// Asks the view for the delegate of a row. The result stays null while no delegate exists for that
// index, so callers poll for it after a change to the list.
QQuickItem *listItem(QObject *root, int index)
{
    auto *list = item(root, "conversation");
    QQuickItem *found = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, index));
    return found;
}

// The click goes to the window in scene coordinates: an unscaled item of 40 by 20 at (100, 50) is
// clicked at (120, 60).
void click(QQuickWindow *window, QQuickItem *target)
{
    const auto centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
}

// The screen as "/chat" opens it: the root's provider scope on a stand-in.
struct Screen
{
    // Members are destroyed in reverse order, so the backend outlives the QML helper and the page
    // it loaded.
    TestBackend backend;
    QmlLoadHelper qml;
    // Both pointers are borrowed, not owned, and stay null until open has filled them.
    QObject *root = nullptr;
    ChatScreenController *controller = nullptr;

    explicit Screen(const std::function<void(TestBackend &)> &prepare = {})
    {
        FrameSetup::loadFonts();
        backend->area<standin::ChatArea>()->eventPauseMs = 0;
        TaskProbe<void> token(Preferences::instance().saveUserToken(backend->demoToken()));
        token.wait();
        TaskProbe<void> id(Preferences::instance().saveUserId(backend->demo().userId));
        id.wait();
        // The scope has to be in place before open loads the page.
        ProviderContainer::installRoot(getChatProviderOverrides());
        if (prepare)
            prepare(backend);
    }
    ~Screen()
    {
        // Runs before any member is destroyed, so the root scope is let go while the backend still
        // exists.
        ProviderContainer::resetRoot();
        AuthBridge::clear();
    }

    // False means the page did not load, has no controller or did not settle in time. A session
    // that failed still counts as opened, since its error is something to test.
    bool open(const QString &shot = {})
    {
        root = qml.load(kScreen, {{u"width"_s, 480}, {u"height"_s, 720}}, shot);
        if (!root) {
            qWarning().noquote() << qml.warnings().join(u'\n');
            return false;
        }
        controller = root->property("controller").value<ChatScreenController *>();
        if (!controller
            || !QTest::qWaitFor([this] { return controller->initialized() && !controller->isLoading(); },
                                TOVANA_TEST_WAIT_MS))
            return false;
        // The history loads after the session; let it land before the test sends.
        if (controller->error().isEmpty()
            && !QTest::qWaitFor([this] { return !backend.http().requestsTo(u"/getChatHistory"_s).isEmpty(); },
                                TOVANA_TEST_WAIT_MS))
            return false;
        // The wait above ends when the request reaches the backend; the reply still has to come
        // back.
        if (!waitForAnswers())
            return false;
        pumpIdle();
        return true;
    }
    QString fieldText() const { return item(root, "inputField")->property("text").toString(); }
    // Sets the property without key events, so the field needs no focus.
    void type(const QString &text) { item(root, "inputField")->setProperty("text", text); }
};

} // namespace

class TestChatScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensOnTheEmptyConversation()
    {
        Screen s;
        QVERIFY(s.open(u"chatpackage_empty"_s));
        QVERIFY2(s.qml.warnings().isEmpty(), qPrintable(s.qml.warnings().join(u'\n')));
        QCOMPARE(item(s.root, "title")->property("text").toString(), u"Chat with Tovana"_s);
        QVERIFY(item(s.root, "emptyView")->isVisible());
        QVERIFY(!item(s.root, "errorBanner")->isVisible());
        QVERIFY(item(s.root, "inputField")->isEnabled());
        // Opening must create the session once, not once per binding or reload.
        QCOMPARE(s.backend.http().requestsTo(u"/createDailySession"_s).size(), 1);
    }

    void blankInputSendsNothing()
    {
        Screen s;
        QVERIFY(s.open());
        s.type(u"   "_s);
        // Raises the field's own submit signal, which bypasses the send button. The blank text has
        // to stay in the field, whereas a message that is sent clears it.
        QMetaObject::invokeMethod(item(s.root, "inputField"), "fieldSubmitted", Q_ARG(QString, u"   "_s));
        QCOMPARE(s.fieldText(), u"   "_s);
        QVERIFY(s.backend.http().requestsTo(kStream).isEmpty());
    }

    void sendingIsDisabledWhileTheAnswerStreams()
    {
        Screen s([](TestBackend &backend) {
            standin::Response slow;
            slow.withHeader("Content-Type", "text/event-stream");
            // The pauses leave real time to look at the screen before the first token, between the
            // tokens and before the end, about 1.5 seconds in all.
            slow.chunks = {{"data: {\"token\":\"Hel\"}\n\n", 600},
                           {"data: {\"token\":\"lo\"}\n\n", 600},
                           {"data: [DONE]\n\n", 300}};
            backend.http().script("POST", kStream, slow);
        });
        QVERIFY(s.open());
        auto *field = item(s.root, "inputField");
        auto *button = item(s.root, "sendButton");
        s.type(u"  hello  "_s);
        click(s.qml.window(), button);
        // The field empties during the click itself, before the request is known to have arrived.
        // The surrounding spaces are trimmed on the way out.
        QCOMPARE(s.fieldText(), QString());
        QVERIFY(QTest::qWaitFor([&] { return !s.backend.http().requestsTo(kStream).isEmpty(); }, TOVANA_TEST_WAIT_MS));
        QCOMPARE(s.backend.http().requestsTo(kStream).first().jsonBody().value(u"message"_s).toString(), u"hello"_s);

        QVERIFY(!field->isEnabled());
        QVERIFY(button->property("isLoading").toBool());
        QVERIFY(!button->property("interactive").toBool());
        QVERIFY(QTest::qWaitFor([&] { return listItem(s.root, 1) != nullptr; }, TOVANA_TEST_WAIT_MS));
        // Row 0 is the user's message and row 1 the live answer, which shows the thinking
        // indicator until its first text arrives.
        auto *live = listItem(s.root, 1);
        QCOMPARE(live->objectName(), u"streamingBubble"_s);
        QVERIFY(live->findChild<QQuickItem *>(u"thinkingIndicator"_s)->isVisible());

        QVERIFY(QTest::qWaitFor([&] { return s.controller->currentStreamingText() == u"Hel"_s; }, TOVANA_TEST_WAIT_MS));
        QVERIFY(!live->findChild<QQuickItem *>(u"thinkingIndicator"_s)->isVisible());
        QCOMPARE(live->findChild<QQuickItem *>(u"bubbleText"_s)->property("text").toString(), u"Hel"_s);
        // Saves a picture only when the variable names a folder; no check depends on it.
        if (!qEnvironmentVariableIsEmpty("TOVANA_GRAB_DIR"))
            s.qml.window()->grabWindow().save(qEnvironmentVariable("TOVANA_GRAB_DIR")
                                              + u"/chatpackage_streaming.png"_s);

        QVERIFY(QTest::qWaitFor([&] { return !s.controller->isStreaming(); }, TOVANA_TEST_WAIT_MS));
        // The live bubble gives way to an ordinary message bubble, possibly a moment after
        // streaming ends. The row is therefore polled and fetched anew, as the old pointer may no
        // longer be valid.
        QVERIFY(QTest::qWaitFor(
            [&] { return listItem(s.root, 1) && listItem(s.root, 1)->objectName() == u"messageBubble"_s; }));
        QCOMPARE(listItem(s.root, 1)->findChild<QQuickItem *>(u"bubbleText"_s)->property("text").toString(),
                 u"Hello"_s);
        QVERIFY(!listItem(s.root, 1)->findChild<QQuickItem *>(u"thinkingSection"_s)->isVisible());
        QVERIFY(field->isEnabled());
        QVERIFY(!button->property("isLoading").toBool());
        QVERIFY(s.qml.warnings().isEmpty());
    }

    void failedSessionShowsTheBannerAndKeepsTheText()
    {
        Screen s([](TestBackend &backend) {
            backend.http().script("POST", u"/createDailySession"_s, standin::Response::error(500, u"down"_s));
        });
        QVERIFY(s.open(u"chatpackage_session_failed"_s));
        const auto message = u"Failed to create daily session: Exception: Failed to create daily session: 500"_s;
        QVERIFY(item(s.root, "errorBanner")->isVisible());
        QCOMPARE(item(s.root, "errorText")->property("text").toString(), message);
        QVERIFY(item(s.root, "emptyView")->isVisible());
        QVERIFY(item(s.root, "inputField")->isEnabled());

        click(s.qml.window(), item(s.root, "closeError"));
        QVERIFY(!item(s.root, "errorBanner")->isVisible());

        s.type(u"are you there?"_s);
        click(s.qml.window(), item(s.root, "sendButton"));
        // Nothing was sent, so the typed text must survive for another try, and the banner closed
        // above comes back with the same reason.
        QCOMPARE(s.fieldText(), u"are you there?"_s);
        QVERIFY(item(s.root, "errorBanner")->isVisible());
        QCOMPARE(item(s.root, "errorText")->property("text").toString(), message);
        QVERIFY(s.backend.http().requestsTo(kStream).isEmpty());
        QVERIFY(s.qml.warnings().isEmpty());
    }
};

// The page needs a real window, so this uses the full application rather than the one without a
// GUI.
QTEST_MAIN(TestChatScreen)
#include "tst_chat_screen.moc"
