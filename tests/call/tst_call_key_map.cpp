// The call screen's key map, with and without a focused text field, and its
// application filter in front of a real text input.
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
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("handledWithoutField");
        QTest::addColumn<bool>("handledWithField");

        const Qt::KeyboardModifiers none;
        // key, modifiers, end dialog open, action, handled (no field), handled (field focused)
        QTest::newRow("Space") << int(Qt::Key_Space) << none << false << Action::toggleControls << true << false;
        QTest::newRow("M") << int(Qt::Key_M) << none << false << Action::toggleMic << true << false;
        QTest::newRow("Shift+M acts like M") << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false
                                             << Action::toggleMic << true << false;
        QTest::newRow("V") << int(Qt::Key_V) << none << false << Action::toggleCamera << true << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << false << Action::arrowLeft << true << false;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << false << Action::arrowRight << true << false;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << false << Action::arrowUp << true << false;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << false << Action::arrowDown << true << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << false << Action::flipSwapped << true << false;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false
                                      << Action::flipSwapped << true << false;
        QTest::newRow("F is kept, does nothing")
            << int(Qt::Key_F) << none << false << Action::reserved << true << false;
        QTest::newRow("P") << int(Qt::Key_P) << none << false << Action::toggleSelfViewSize << true << false;
        QTest::newRow("S") << int(Qt::Key_S) << none << false << Action::toggleCaptions << true << false;
        QTest::newRow("A") << int(Qt::Key_A) << none << false << Action::toggleCoach << true << false;
        QTest::newRow("C") << int(Qt::Key_C) << none << false << Action::toggleChat << true << false;
        QTest::newRow("L") << int(Qt::Key_L) << none << false << Action::switchLayout << true << false;
        QTest::newRow("Escape ends, even from a field")
            << int(Qt::Key_Escape) << none << false << Action::endCall << true << true;
        QTest::newRow("Escape with the end dialog open")
            << int(Qt::Key_Escape) << none << true << Action::none << false << false;
        QTest::newRow("other letter") << int(Qt::Key_Q) << none << false << Action::none << false << false;
        QTest::newRow("digit") << int(Qt::Key_5) << none << false << Action::none << false << false;
        QTest::newRow("Ctrl+C is a shortcut, not chat")
            << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << Action::none << false << false;
        QTest::newRow("Alt+M") << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::AltModifier) << false << Action::none
                               << false << false;
    }

    void keyMap()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, dialogOpen);
        QFETCH(Action, action);
        QFETCH(bool, handledWithoutField);
        QFETCH(bool, handledWithField);

        const CallKeyContext context{dialogOpen};
        const auto free = callKeyDecision(key, modifiers, false, context);
        QCOMPARE(free.handled, handledWithoutField);
        QCOMPARE(free.action, handledWithoutField ? action : Action::none);
        const auto typing = callKeyDecision(key, modifiers, true, context);
        QCOMPARE(typing.handled, handledWithField);
        QCOMPARE(typing.action, handledWithField ? action : Action::none);
    }

    // With a sheet or dialog over the call, every key is the sheet's: Escape
    // closes it rather than asking how to end the call.
    void anOverlayKeepsEveryKey()
    {
        CallKeyContext context;
        context.overlayOpen = true;
        for (const int key : {int(Qt::Key_Escape), int(Qt::Key_M), int(Qt::Key_Space), int(Qt::Key_Left)})
            QCOMPARE(callKeyDecision(key, {}, false, context), CallKeyDecision{});
    }

    // The filter in front of a real window: a held key acts once, the keys it
    // handles never reach the items, and a focused text input keeps its typing
    // (and its focus) while Escape still asks to end the call.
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
                property int plainKeys: 0
                Item { id: plain; focus: true; Keys.onPressed: root.plainKeys++ }
                TextInput { id: field; width: 100; height: 20 }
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

        // Escape still asks to end the call, except while the end dialog is open.
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).at(0).value<Action>(), Action::endCall);
        filter.setEndDialogOpen(true);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(actions.size(), 1);

        // Off again, the filter sees nothing.
        filter.setActive(false);
        field->setFocus(false);
        QTest::keyClick(window, Qt::Key_M);
        QCOMPARE(actions.size(), 1);
    }
};

QTEST_MAIN(TestCallKeyMap)
#include "tst_call_key_map.moc"
