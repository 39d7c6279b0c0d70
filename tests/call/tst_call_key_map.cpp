// The call screen's key map, with and without a focused text field or button,
// and its application filter in front of a real text input.
#include "call_key_map.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using Action = CallKeyAction;

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestCallKeyMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyMap_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("handledWithoutField");
        QTest::addColumn<Action>("inField");

        const Qt::KeyboardModifiers none;
        // key, modifiers, action, handled (no field), action in a focused field
        QTest::newRow("Space") << int(Qt::Key_Space) << none << Action::toggleControls << true << Action::none;
        QTest::newRow("M") << int(Qt::Key_M) << none << Action::toggleMic << true << Action::none;
        QTest::newRow("Shift+M acts like M")
            << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::ShiftModifier) << Action::toggleMic << true << Action::none;
        QTest::newRow("V") << int(Qt::Key_V) << none << Action::toggleCamera << true << Action::none;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << Action::arrowLeft << true << Action::none;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << Action::arrowRight << true << Action::none;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << Action::arrowUp << true << Action::none;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << Action::arrowDown << true << Action::none;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << Action::flipSwapped << true << Action::none;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                      << Action::flipSwapped << true << Action::none;
        QTest::newRow("F is kept, does nothing") << int(Qt::Key_F) << none << Action::reserved << true << Action::none;
        QTest::newRow("P") << int(Qt::Key_P) << none << Action::toggleSelfViewSize << true << Action::none;
        QTest::newRow("S") << int(Qt::Key_S) << none << Action::toggleCaptions << true << Action::none;
        QTest::newRow("A") << int(Qt::Key_A) << none << Action::toggleCoach << true << Action::none;
        QTest::newRow("C") << int(Qt::Key_C) << none << Action::toggleChat << true << Action::none;
        QTest::newRow("L") << int(Qt::Key_L) << none << Action::switchLayout << true << Action::none;
        QTest::newRow("Escape ends, and leaves a field")
            << int(Qt::Key_Escape) << none << Action::endCall << true << Action::leaveTextField;
        QTest::newRow("other letter") << int(Qt::Key_Q) << none << Action::none << false << Action::none;
        QTest::newRow("digit") << int(Qt::Key_5) << none << Action::none << false << Action::none;
        QTest::newRow("Ctrl+C is a shortcut, not chat")
            << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier) << Action::none << false << Action::none;
        QTest::newRow("Alt+M") << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::AltModifier) << Action::none << false
                               << Action::none;
    }

    void keyMap()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Action, action);
        QFETCH(bool, handledWithoutField);
        QFETCH(Action, inField);

        const CallKeyContext context;
        const auto free = callKeyDecision(key, modifiers, CallKeyFocus::call, context);
        QCOMPARE(free.handled, handledWithoutField);
        QCOMPARE(free.action, handledWithoutField ? action : Action::none);
        const auto typing = callKeyDecision(key, modifiers, CallKeyFocus::textField, context);
        QCOMPARE(typing, (CallKeyDecision{inField, inField != Action::none}));
    }

    // A dialog or sheet over the call, the end dialog among them, owns every
    // key: Escape closes it, Enter and Space press its buttons, the arrows
    // move between them. A focused button keeps Enter and Space; the call's
    // letters and arrows still act around it.
    void dialogsAndButtonsKeepTheirKeys_data()
    {
        QTest::addColumn<bool>("endDialogOpen");
        QTest::addColumn<bool>("overlayOpen");
        QTest::addColumn<CallKeyFocus>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<Action>("action");
        for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Space), int(Qt::Key_Left),
                              int(Qt::Key_Down), int(Qt::Key_M)}) {
            const auto name = QKeySequence(key).toString().toLatin1();
            QTest::addRow("end dialog, %s", name.constData())
                << true << false << CallKeyFocus::control << key << Action::none;
            QTest::addRow("sheet, %s", name.constData()) << false << true << CallKeyFocus::call << key << Action::none;
        }
        QTest::newRow("button, Enter") << false << false << CallKeyFocus::control << int(Qt::Key_Return)
                                       << Action::none;
        QTest::newRow("button, Space") << false << false << CallKeyFocus::control << int(Qt::Key_Space) << Action::none;
        QTest::newRow("button, M") << false << false << CallKeyFocus::control << int(Qt::Key_M) << Action::toggleMic;
        QTest::newRow("button, Left") << false << false << CallKeyFocus::control << int(Qt::Key_Left)
                                      << Action::arrowLeft;
        QTest::newRow("button, Escape") << false << false << CallKeyFocus::control << int(Qt::Key_Escape)
                                        << Action::endCall;
    }
    void dialogsAndButtonsKeepTheirKeys()
    {
        QFETCH(bool, endDialogOpen);
        QFETCH(bool, overlayOpen);
        QFETCH(CallKeyFocus, focus);
        QFETCH(int, key);
        QFETCH(Action, action);
        CallKeyContext context;
        context.endDialogOpen = endDialogOpen;
        context.overlayOpen = overlayOpen;
        QCOMPARE(callKeyDecision(key, {}, focus, context), (CallKeyDecision{action, action != Action::none}));
    }

    // With a sheet or dialog over the call, every key is the sheet's: Escape
    // closes it rather than asking how to end the call.
    void anOverlayKeepsEveryKey()
    {
        CallKeyContext context;
        context.overlayOpen = true;
        for (const int key : {int(Qt::Key_Escape), int(Qt::Key_M), int(Qt::Key_Space), int(Qt::Key_Left)})
            QCOMPARE(callKeyDecision(key, {}, CallKeyFocus::call, context), CallKeyDecision{});
    }

    // The filter in front of a real window: a held key acts once, the keys it
    // handles never reach the items, a focused text input keeps its typing
    // (and its focus) until Escape leaves it, and a focused button keeps the
    // keys that press it.
    void filterLeavesTypingToAFocusedField()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Window {
                id: root
                width: 200; height: 100; visible: true
                property alias field: field
                property alias button: button
                property int plainKeys: 0
                property int buttonKeys: 0
                Item { id: plain; focus: true; Keys.onPressed: root.plainKeys++ }
                TextInput { id: field; width: 100; height: 20 }
                Item { id: button; activeFocusOnTab: true; Keys.onPressed: root.buttonKeys++ }
            })",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), window);

        CallKeyFilter filter;
        filter.setActive(true);
        QSignalSpy actions(&filter, &CallKeyFilter::actionTriggered);

        // No field focused: M acts once however long it is held, and the item
        // under focus never sees it; Q is not the call's.
        QTest::keyPress(window, Qt::Key_M);
        for (int i = 0; i < 2; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, QStringLiteral("m"), true);
            QCoreApplication::sendEvent(window, &repeat);
        }
        QTest::keyRelease(window, Qt::Key_M);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).at(0).value<Action>(), Action::toggleMic);
        QCOMPARE(root->property("plainKeys").toInt(), 0);
        QTest::keyClick(window, Qt::Key_M);
        QTest::keyClick(window, Qt::Key_Q);
        QCOMPARE(actions.size(), 2);
        QCOMPARE(root->property("plainKeys").toInt(), 1);

        // A focused field types letters and spaces and keeps the focus.
        auto *field = root->property("field").value<QQuickItem *>();
        field->forceActiveFocus();
        QVERIFY(CallKeyFilter::isTextFieldFocused());
        actions.clear();
        for (const char c : QByteArray("Mv lap"))
            QTest::keyClick(window, c);
        QTest::keyClick(window, Qt::Key_Left);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(field->property("text").toString(), QStringLiteral("Mv lap"));
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(actions.size(), 0);

        // Escape leaves the field; the next one asks to end the call, except
        // while the end dialog is open.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!field->hasActiveFocus());
        QVERIFY(!CallKeyFilter::isTextFieldFocused());
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(1).at(0).value<Action>(), Action::endCall);
        filter.setEndDialogOpen(true);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(actions.size(), 2);
        filter.setEndDialogOpen(false);

        // A button reached by Tab gets Enter and Space; M still acts.
        root->property("button").value<QQuickItem *>()->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(CallKeyFilter::focusKind(), CallKeyFocus::control);
        actions.clear();
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_M);
        QCOMPARE(root->property("buttonKeys").toInt(), 2);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).at(0).value<Action>(), Action::toggleMic);

        // Off again, the filter sees nothing.
        filter.setActive(false);
        QTest::keyClick(window, Qt::Key_M);
        QCOMPARE(actions.size(), 1);
    }
};

QTEST_MAIN(TestCallKeyMap)
#include "tst_call_key_map.moc"
