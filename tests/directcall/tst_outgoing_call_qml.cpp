/*
 * Places a call through the fixture, loads the outgoing ring screen with the arguments of the
 * route that call pushed, and ends it from the screen. The effects are then read from the fixture:
 * one cancel request, the page popped and one message marked as cancelled. A separate table checks
 * the initials shown for a name.
 */
#include "call_fixture.h"
#include "outgoing_call_controller.h"
#include "qml_load_helper.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The ring screen offscreen: it loads without a warning, shows who is
// called and ends that call once, by its button or by Escape.
class TestOutgoingCallQml : public QObject
{
    Q_OBJECT

    std::unique_ptr<CallFixture> f;

private slots:
    // Qt Test runs init() and cleanup() around every data row, so recorded cancels, routes and
    // messages start afresh for each.
    void init() { f = std::make_unique<CallFixture>(); }
    void cleanup() { f.reset(); }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("three words") << u"ada byron lovelace"_s << u"AB"_s;
        QTest::newRow("one word") << u"sam"_s << u"S"_s;
        // The double space gives "S" and not "SS", as if the empty piece between the two spaces
        // were the second word.
        QTest::newRow("two spaces") << u"Sam  Stone"_s << u"S"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(OutgoingCallController::initialsOf(name), initials);
    }

    void ringScreen_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("video, end button") << false << false;
        QTest::newRow("audio, Escape") << true << true;
    }
    void ringScreen()
    {
        QFETCH(bool, audio);
        QFETCH(bool, byEscape);
        auto &channel = f->messages().directChannel(f->me(), f->other());
        f->messages().post(channel, f->other(), u"Hi!"_s);
        const auto channelId = channel.channelId;
        const auto callId = f->call(f->other(), channelId, audio ? CallApiService::kAudio : CallApiService::kVideo);
        QCOMPARE(f->navigator().topPage(), CallService::kRingPage);

        QmlLoadHelper qml;
        auto arguments = f->navigator().routes().constLast().arguments;
        // The route brings no size, so one is added here.
        arguments.insert(u"width"_s, 800);
        arguments.insert(u"height"_s, 600);
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.DirectCall"_s, u"OutgoingCallScreen"_s, arguments,
                                                             audio ? u"ring_audio"_s : u"ring_video"_s));
        // A failed load leaves page null; stopping here reports the QML warnings before the
        // pointer is used.
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        QCOMPARE(itemByName(page, u"calleeName"_s)->property("text").toString(), u"Sam Stone"_s);
        QCOMPARE(itemByName(page, u"initials"_s)->property("text").toString(), u"SS"_s);
        QVERIFY(itemByName(page, u"initialsDisc"_s)->isVisible());
        QCOMPARE(itemByName(page, u"callLabel"_s)->property("text").toString(),
                 audio ? u"Audio Calling..."_s : u"Video Calling..."_s);

        if (byEscape) {
            // Key events go to the item with active focus, so the page must hold it before Escape
            // is sent.
            page->forceActiveFocus();
            QTest::keyClick(qml.window(), Qt::Key_Escape);
        } else {
            auto *button = itemByName(page, u"endCallButton"_s);
            // mouseClick() takes window coordinates, so the button's own centre is mapped to the
            // scene first.
            const auto centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centre);
            // The second click must not send a second cancel; the list compared below holds the
            // call's id once.
            QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centre);
        }
        QVERIFY(f->runUntil([&] { return f->area().cancels.size() == 1 && f->navigator().depth() == 1; }));
        QVERIFY(f->runUntil([&] { return f->callMessages(channelId).size() == 1; }));
        QCOMPARE(f->callMessages(channelId).constFirst().status, u"cancelled"_s);
        QCOMPARE(f->area().cancels, QList<QString>{callId});
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestOutgoingCallQml)
#include "tst_outgoing_call_qml.moc"
