// The bottom bars: the send and hint rules, the submit key, the microphone
// button's looks and pulse, the bar swap, and each view loaded offscreen.
#include "chat/chat_input_bar_controller.h"
#include "chat/voice_bar_controller.h"
#include "qml_load_helper.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// Searches the whole QObject tree below root by objectName, so the names passed in must match the
// QML exactly. It returns null when no item of that name exists, and many callers use the result
// unchecked.
QQuickItem *findItem(QObject *root, const QString &name)
{
    return root->findChild<QQuickItem *>(name);
}

// Sends one press and release per character to the window, so the text lands in whatever item
// holds active focus; callers wait for the field's focus first. Characters outside Latin-1 become
// 0 in toLatin1(), so keep test strings within that range.
void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void clickItem(QQuickWindow *window, QQuickItem *item)
{
    // Mouse events for a window are given in scene coordinates, so the item's own centre has to be
    // mapped first. A 40 by 40 item at scene position (10, 20), unscaled, is clicked at (30, 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The screen's side of the bars: the flags they read and the calls they make.
class FakeChatState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString inputText MEMBER inputText NOTIFY changed)
    Q_PROPERTY(QString pendingImagePath MEMBER pendingImagePath NOTIFY changed)
    Q_PROPERTY(bool isTextInputMode MEMBER isTextInputMode NOTIFY changed)
    Q_PROPERTY(bool isVoiceMode MEMBER isVoiceMode NOTIFY changed)
    Q_PROPERTY(bool isTranscribing MEMBER isTranscribing NOTIFY changed)
    Q_PROPERTY(bool isVoiceInputAvailable MEMBER isVoiceInputAvailable NOTIFY changed)
public:
    // QML writes to these members through the property system, which emits changed() by itself. A
    // plain assignment from C++ emits nothing, so once a view is loaded tests must go through
    // set().
    QString inputText;
    QString pendingImagePath;
    bool isTextInputMode = false;
    bool isVoiceMode = false;
    bool isTranscribing = false;
    // On by default, so that only the test about a missing input device has to switch it off.
    bool isVoiceInputAvailable = true;
    // One log for all invokables, so a test can check the order between different calls and not
    // just how often each came.
    QStringList calls;

    Q_INVOKABLE void send() { calls << u"send"_s; }
    Q_INVOKABLE void closeInputBar() { calls << u"closeInputBar"_s; }
    Q_INVOKABLE void removePendingImage() { calls << u"removePendingImage"_s; }
    Q_INVOKABLE void toggleVoiceModeFromShortcut() { calls << u"toggleVoice"_s; }
    Q_INVOKABLE void showAttachmentPickerFromShortcut() { calls << u"picker"_s; }
    Q_INVOKABLE void toggleTextInputMode() { calls << u"toggleTextInput"_s; }
    // Returning false tells the bar that the screen did not use the key, so the bar goes on to its
    // own submit rule. The call is logged for every key, which lets a test prove that the screen
    // was asked first.
    Q_INVOKABLE bool handleEditorKey(int, int)
    {
        calls << u"key"_s;
        return false;
    }
    // All properties share one notify signal, so a change may touch several members and the
    // bindings still see them together, after the last assignment. Emitting before the change
    // would make bindings read the old values.
    void set(std::function<void()> change)
    {
        change();
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
    void focusInputRequested();
};
} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named X_data supplies
// the rows for X, which then runs once per row. The first slots check the rules on the controllers
// directly; the later ones load the QML views and drive them with real key and mouse events.
class TestInputBar : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Writes a small JPEG on the first call and returns the same path afterwards. The file lives
    // in the temporary directory, which is removed together with the test object.
    QString picture()
    {
        const QString path = _dir.filePath(u"picked.jpg"_s);
        if (!QFile::exists(path)) {
            QImage image(120, 90, QImage::Format_RGB32);
            image.fill(QColor(0x2B, 0xC5, 0xFF));
            image.save(path, "JPG");
        }
        return path;
    }

private Q_SLOTS:
    // Two independent rules are laid out here. Sending needs a picture or some text other than
    // white space, and the hint depends on the picture alone, whatever the text is.
    void sendRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasImage");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<QString>("hint");
        QTest::newRow("empty") << u""_s << false << false << u"Type a message..."_s;
        QTest::newRow("spaces only") << u"   \t "_s << false << false << u"Type a message..."_s;
        QTest::newRow("text") << u" hi "_s << false << true << u"Type a message..."_s;
        QTest::newRow("picture alone") << u""_s << true << true << u"Add a message..."_s;
        QTest::newRow("picture and spaces") << u"  "_s << true << true << u"Add a message..."_s;
        QTest::newRow("picture and text") << u"look"_s << true << true << u"Add a message..."_s;
    }
    void sendRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasImage);
        QFETCH(bool, canSend);
        QFETCH(QString, hint);
        QCOMPARE(ChatInputBarController::canSendWith(text, hasImage), canSend);
        QCOMPARE(ChatInputBarController::hintFor(hasImage, u"Type a message..."_s), hint);

        ChatInputBarController bar;
        bar.setText(text);
        // Only whether the path is empty matters to the rule; the file named here is not created.
        bar.setPendingImagePath(hasImage ? u"/tmp/p.jpg"_s : QString());
        QSignalSpy sent(&bar, &ChatInputBarController::sendRequested);
        // Enter and a tap on send both follow the rule; a disabled tap sends nothing.
        QVERIFY(bar.handleKey(Qt::Key_Return, Qt::NoModifier));
        // Enter was reported as handled in every row, even when nothing may be sent, whereas
        // tapSend() reports whether it really sent.
        QCOMPARE(bar.tapSend(), canSend);
        // One send comes from Enter and one from the tap: the row " hi " gives 2, the row of
        // spaces gives 0. The second send also shows that the controller keeps its text and
        // picture after the first; clearing them is left to its owner.
        QCOMPARE(sent.size(), canSend ? 2 : 0);
    }

    void submitKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("submits");
        QTest::newRow("enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        // The keypad key arrives with its own modifier set, so a rule that demanded no modifiers
        // at all would fail this row. Shift is the modifier that must block submitting.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("shift enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
    }
    void submitKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, submits);
        QCOMPARE(ChatInputBarController::isSubmitKey(key, modifiers), submits);
    }

    void micLook_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("transcribing");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("pulse");
        QTest::newRow("idle") << false << false << u"mic"_s << false;
        QTest::newRow("recording") << true << false << u"stop"_s << true;
        QTest::newRow("transcribing") << false << true << u"transcribing"_s << true;
        // Both flags can be true for a moment while recording hands over to transcribing, so the
        // order of the two checks matters: testing recording first would give "stop" here.
        QTest::newRow("both: transcription wins") << true << true << u"transcribing"_s << true;
    }
    void micLook()
    {
        QFETCH(bool, recording);
        QFETCH(bool, transcribing);
        QFETCH(QString, state);
        QFETCH(bool, pulse);
        QCOMPARE(VoiceBarController::micStateFor(recording, transcribing), state);
        QCOMPARE(VoiceBarController::pulseActiveFor(recording, transcribing), pulse);
    }

    void inputBarLoadsAndFollowsThePicture()
    {
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Chat"_s, u"ChatInputBar"_s, {{u"width"_s, 420}}, u"chat_input_bar"_s));
        QVERIFY(root);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        auto *field = findItem(root, u"messageField"_s);
        QVERIFY(field);
        // Focus may arrive only after some event loop turns, hence the retry. Keys typed before it
        // would miss the field.
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("placeholderText").toString(), u"Type a message..."_s);
        QVERIFY(!findItem(root, u"imagePreviewRow"_s)->isVisible());
        QCOMPARE(findItem(root, u"sendButton"_s)->property("sendEnabled").toBool(), false);

        // A field of spaces: Enter does nothing.
        QSignalSpy sent(root, SIGNAL(send()));
        typeText(qml.window(), u"   "_s);
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QCOMPARE(sent.size(), 0);

        // A picture alone enables send and Enter sends it.
        root->setProperty("pendingImagePath", picture());
        // The field still holds the three spaces typed above, so it is the picture that enables
        // sending here. No chatState is given in this test; the property is set straight on the
        // bar.
        QVERIFY(findItem(root, u"imagePreviewRow"_s)->isVisible());
        QCOMPARE(field->property("placeholderText").toString(), u"Add a message..."_s);
        QCOMPARE(findItem(root, u"sendButton"_s)->property("sendEnabled").toBool(), true);
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QCOMPARE(sent.size(), 1);
        QTest::keyClick(qml.window(), Qt::Key_Return, Qt::ShiftModifier);
        // Shift with Enter must not submit, so the count stays at the 1 reached by the plain
        // Enter.
        QCOMPARE(sent.size(), 1);
        QTest::qWait(100);
        // Screenshots are written only when this variable names a directory. The directory must
        // already exist, since saving an image does not create it, and the result of saving does
        // not affect the test.
        const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
        if (!dir.isEmpty())
            qml.window()->grabWindow().save(dir + u"/chat_input_bar_picture.png"_s);

        // Removing it brings the plain hint back.
        QSignalSpy removed(root, SIGNAL(removeImage()));
        // The button only emits removeImage() and leaves the path alone. The test then plays the
        // owner's part and empties the path, which is what hides the preview row.
        clickItem(qml.window(), findItem(root, u"removeImageButton"_s));
        QCOMPARE(removed.size(), 1);
        root->setProperty("pendingImagePath", QString());
        QVERIFY(!findItem(root, u"imagePreviewRow"_s)->isVisible());
        QCOMPARE(field->property("placeholderText").toString(), u"Type a message..."_s);
    }

    void inputBarDrivesTheChatState()
    {
        // Declared before the loader on purpose: locals are destroyed in reverse order, so the
        // state is still alive while the loader goes.
        FakeChatState state;
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Chat"_s, u"ChatInputBar"_s, {{u"width"_s, 420}, {u"chatState"_s, QVariant::fromValue(&state)}}));
        QVERIFY(root);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        auto *field = findItem(root, u"messageField"_s);
        QTRY_VERIFY(field->hasActiveFocus());

        typeText(qml.window(), u"hello"_s);
        // The typed text reaches the screen's state without any submit, so the binding also works
        // from the field to the state.
        QCOMPARE(state.inputText, u"hello"_s);
        // The screen's key rule is asked first, then the bar submits.
        QTest::keyClick(qml.window(), Qt::Key_Return);
        // Six keys were offered to the screen, the five letters of "hello" and then Enter. Each
        // got false as its answer, so Enter went on to the bar's own rule and ended in "send".
        QCOMPARE(state.calls, (QStringList{u"key"_s, u"key"_s, u"key"_s, u"key"_s, u"key"_s, u"key"_s, u"send"_s}));

        // The screen clears the text after sending: the field follows.
        state.set([&] { state.inputText.clear(); });
        QCOMPARE(field->property("text").toString(), QString());

        state.calls.clear();
        clickItem(qml.window(), findItem(root, u"sendButton"_s));
        // The text is empty again at this point, so a tap on send must not reach the screen at
        // all.
        QCOMPARE(state.calls, QStringList());
        clickItem(qml.window(), findItem(root, u"closeButton"_s));
        QCOMPARE(state.calls, QStringList{u"closeInputBar"_s});
    }

    void voiceBarLooksAndPulse()
    {
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Chat"_s, u"VoiceBar"_s, {{u"width"_s, 420}}, u"voice_bar_idle"_s));
        QVERIFY(root);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        auto *mic = findItem(root, u"micButton"_s);
        QVERIFY(mic);
        // An animation is not a visual item, so findItem() would return null for it; the search is
        // for a plain QObject.
        auto *pulse = mic->findChild<QObject *>(u"pulseAnimation"_s);
        QVERIFY(pulse);
        QCOMPARE(pulse->property("running").toBool(), false);

        root->setProperty("isRecording", true);
        QCOMPARE(mic->property("micState").toString(), u"stop"_s);
        QVERIFY(pulse->property("running").toBool());
        const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(400); // the picture shows the animation settled
            qml.window()->grabWindow().save(dir + u"/voice_bar_recording.png"_s);
        }

        // One update: recording off, transcribing on. The pulse keeps running.
        QSignalSpy runningChanged(pulse, SIGNAL(runningChanged()));
        // The new flag goes on before the old one goes off, so at least one is true throughout. In
        // the opposite order both would be off for an instant, the animation would stop and start
        // again, and the spy would count 2 changes instead of 0.
        root->setProperty("isProcessing", true);
        root->setProperty("isRecording", false);
        QCOMPARE(mic->property("micState").toString(), u"transcribing"_s);
        QVERIFY(pulse->property("running").toBool());
        QCOMPARE(runningChanged.size(), 0);
        if (!dir.isEmpty()) {
            QTest::qWait(400); // the picture shows the animation settled
            qml.window()->grabWindow().save(dir + u"/voice_bar_transcribing.png"_s);
        }

        root->setProperty("isProcessing", false);
        QCOMPARE(pulse->property("running").toBool(), false);
        // Read straight after the stop without waiting, so the value has to return to 0 at once;
        // an eased return would fail here.
        QCOMPARE(mic->property("pulse").toDouble(), 0.0);
    }

    void voiceBarButtonsCallTheScreen()
    {
        FakeChatState state;
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Chat"_s, u"VoiceBar"_s, {{u"width"_s, 420}, {u"chatState"_s, QVariant::fromValue(&state)}}));
        QVERIFY(root);
        QSignalSpy micTaps(root, SIGNAL(micTap()));
        clickItem(qml.window(), findItem(root, u"addButton"_s));
        clickItem(qml.window(), findItem(root, u"micButton"_s));
        // The microphone answers while transcribing too.
        state.set([&] { state.isTranscribing = true; });
        clickItem(qml.window(), findItem(root, u"micButton"_s));
        clickItem(qml.window(), findItem(root, u"keyboardButton"_s));
        // The two microphone taps, one idle and one while transcribing, give the same call. The
        // click positions are taken afresh each time, so a change of look does not matter.
        QCOMPARE(state.calls, (QStringList{u"picker"_s, u"toggleVoice"_s, u"toggleVoice"_s, u"toggleTextInput"_s}));
        // The bar's own signal is emitted as well, even though a chatState is attached and has
        // already been called.
        QCOMPARE(micTaps.size(), 2);
        // From the keyboard: Tab reaches "+" with its ring and tooltip, and
        // Space presses it.
        auto *add = findItem(root, u"addButton"_s);
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        // isAncestorOf() is false for the item itself, so keyboard focus must sit on something
        // inside the "+" button, not on its outer item.
        QVERIFY(add->isAncestorOf(qml.window()->activeFocusItem()));
        QVERIFY(findItem(add, u"focusRing"_s)->isVisible());
        QVERIFY(!add->findChild<QObject *>(u"toolTip"_s)->property("text").toString().isEmpty());
        QVERIFY(!findItem(root, u"keyboardButton"_s)
                     ->findChild<QObject *>(u"toolTip"_s)
                     ->property("text")
                     .toString()
                     .isEmpty());
        QTest::keyClick(qml.window(), Qt::Key_Space);
        // The list already holds four entries from the clicks, so only the newest is compared.
        QCOMPARE(state.calls.constLast(), u"picker"_s);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void microphoneIsOfferedOnlyWithAnInputDevice()
    {
        FakeChatState state;
        // Set before the view is loaded, so the first evaluation of the bindings already sees no
        // input device and no notification is needed.
        state.isVoiceInputAvailable = false;
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Chat"_s, u"VoiceBar"_s, {{u"width"_s, 420}, {u"chatState"_s, QVariant::fromValue(&state)}},
            u"voice_bar_without_microphone"_s));
        QVERIFY(root);
        auto *mic = findItem(root, u"micButton"_s);
        // The button stays in the layout and is only dimmed. The click that follows proves that it
        // is also inert, which opacity alone would not ensure.
        QVERIFY(mic->opacity() < 1);
        clickItem(qml.window(), mic);
        QVERIFY(state.calls.isEmpty());
        // A microphone plugged in brings the button back.
        state.set([&] { state.isVoiceInputAvailable = true; });
        // Compared without a retry, so the opacity must follow the flag at once and may not be
        // animated.
        QCOMPARE(mic->opacity(), 1.0);
        clickItem(qml.window(), mic);
        QCOMPARE(state.calls, QStringList{u"toggleVoice"_s});
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void bottomBarSwapsAndFocusesTheField()
    {
        FakeChatState state;
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Chat"_s, u"ChatBottomBar"_s, {{u"width"_s, 420}, {u"chatState"_s, QVariant::fromValue(&state)}},
            u"chat_bottom_bar_voice"_s));
        QVERIFY(root);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        auto *voiceSlot = findItem(root, u"voiceButtonsSlot"_s);
        auto *textSlot = findItem(root, u"textInputSlot"_s);
        QVERIFY(voiceSlot->isVisible());
        QVERIFY(!textSlot->isVisible());
        // The text field exists while its slot is still hidden, so it can be found before the
        // swap. It must not hold focus yet.
        auto *field = findItem(root, u"messageField"_s);
        QVERIFY(!field->hasActiveFocus());

        state.set([&] { state.isTextInputMode = true; });
        // Mid-swap both are drawn; afterwards only the input bar.
        QTRY_VERIFY(textSlot->isVisible());
        // Nothing clicks the field: the swap itself has to move focus there. These conditions are
        // retried because the swap is animated and passes through intermediate states.
        QTRY_VERIFY(field->hasActiveFocus());
        QTRY_VERIFY(!voiceSlot->isVisible());
        // Waiting for full opacity also keeps a half-faded bar out of the picture taken below.
        QTRY_COMPARE(textSlot->opacity(), 1.0);
        const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
        if (!dir.isEmpty())
            qml.window()->grabWindow().save(dir + u"/chat_bottom_bar_text.png"_s);
        // Checked a second time because bindings and animations that run only during the swap
        // could add warnings after the load.
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

// Supplies main(), which creates the application object and runs the slots. The .moc include below
// it is needed because the classes with Q_OBJECT are declared in this source file and not in a
// header.
QTEST_MAIN(TestInputBar)
#include "tst_input_bar.moc"
