#include "matchmaking/matchmaking_service.h"

#include "call/video_chat_api.h"
#include "design/painted_video_surface.h"
#include "platform/fake_camera_capture.h"
#include "qml_load_helper.h"
#include "routes_video_matchmaking.h"
#include "video_fixture.h"

#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

const QUrl kPage(u"qrc:/qt/qml/Tovana/Call/waiting/MatchmakingWaitingScreen.qml"_s);

QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Each state's view of the waiting screen loads without a warning, reached
// the way the page reaches it: through its controller against the stand-in.
class TestWaitingScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The factory is shared by the whole process, so it is set before the first page is built and
    // reset to an empty function once the last test is done. The page then gets frames without a
    // camera on the machine.
    void initTestCase()
    {
        CameraCapture::setFactory([](QObject *parent) { return new FakeCameraCapture(parent); });
    }
    void cleanupTestCase() { CameraCapture::setFactory({}); }

    void stateViews_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("searching") << u"searchingView"_s;
        QTest::newRow("timeout") << u"timeoutView"_s;
        QTest::newRow("error") << u"errorView"_s;
        QTest::newRow("waiting for partner") << u"partnerWaitingView"_s;
        QTest::newRow("match found") << u"matchFoundView"_s;
        QTest::newRow("party preview") << u"partyPreviewView"_s;
        QTest::newRow("party waiting") << u"partyWaitingView"_s;
    }
    // Runs in a fixed order: script the backend, load the page, advance virtual time to the
    // starting state, trigger an action if the view needs one, then check the items in real time.
    void stateViews()
    {
        QFETCH(QString, view);
        VideoFixture f;
        auto &queue = *f.backend->area<standin::VideoMatchmakingArea>();
        queue.scriptedPartnerAfterMs = -1;
        const auto userId = f.backend->demo().userId;
        const auto token = f.backend->demoToken();
        VideoChatApi api;
        // The service is declared before the QML helper further down, so on return the helper is
        // destroyed first and the service is still alive until then.
        MatchmakingService service(api);

        QVariantMap props{{u"width"_s, 1280}, {u"height"_s, 800}, {u"token"_s, token}};
        // Matches partyPreviewView and partyWaitingView but not partnerWaitingView, which differs
        // at the fifth letter and takes the matchmaking path.
        const bool party = view.startsWith(u"party"_s);
        if (party) {
            props.insert(u"partyId"_s, u"party-1"_s);
            props.insert(u"partyCategory"_s, u"make_friends"_s);
            props.insert(u"groupSize"_s, 5);
            props.insert(u"roomId"_s, u"room-p"_s);
        } else {
            props.insert(u"interests"_s, QStringList{u"make_friends"_s});
            MatchmakingJoinRequest r;
            r.interests = {u"make_friends"_s};
            r.token = token;
            // Matchmaking is already running when the page receives the service. The party views
            // get no service and start from the party's own properties instead.
            f.run(service.startMatchmaking(r));
            props.insert(u"matchmakingService"_s, QVariant::fromValue<QObject *>(&service));
        }
        // The error view is reached by way of the timeout, so both rows begin with the same
        // answer.
        if (view == u"timeoutView"_s || view == u"errorView"_s)
            queue.scriptStatus(userId, json(R"({"status":"TIMEOUT"})"));
        // This row and the partner-waiting row share the match and the reply to the response. Only
        // this one also scripts a preview in which the partner has accepted.
        if (view == u"matchFoundView"_s) {
            queue.scriptStatus(userId, json(R"({"status":"MATCHED","room_id":"r","partner_name":"Sam"})"));
            queue.scriptRespond(userId, 200, json(R"({"status":"waiting_for_partner"})"));
            queue.scriptPreview(userId, 200, json(R"({"partner_accepted":true})"));
        }
        if (view == u"partnerWaitingView"_s) {
            queue.scriptStatus(userId, json(R"({"status":"MATCHED","room_id":"r","partner_name":"<b>Sam</b> Lee"})"));
            queue.scriptRespond(userId, 200, json(R"({"status":"waiting_for_partner"})"));
        }
        // The pending reply is used only after acceptMatch is called further down.
        if (view == u"partyWaitingView"_s)
            queue.scriptRespond(userId, 200, json(R"({"status":"pending"})"));

        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(helper.load(kPage, props));
        // A failed load leaves root null, and the collected warnings then say why.
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        auto *controller = root->property("controller").value<QObject *>();
        QVERIFY(controller);
        // Virtual time runs until the view (or the state an action starts
        // from) is there, and no further: the hand-over is not part of this.
        const auto ready = [&] {
            // For the error view the goal is the timeout state, from which the retry starts. The
            // party-waiting row needs no virtual time, since its action can follow straight after
            // loading. The other rows wait for the view's own item.
            if (view == u"errorView"_s)
                return controller->property("viewIdentity").toString() == u"timeout"_s;
            if (view == u"partyWaitingView"_s)
                return true;
            return itemByName(root, view) != nullptr;
        };
        // Steps of 250 ms over at most 10 s make up to 40 checks, so the clock stops within one
        // step of the view appearing and does not run on into the next state.
        QVERIFY(advanceInSteps(*f.clock, 10'000, 250, ready));
        // The connection has to be down before the retry, because it is the failing retry that
        // leads to the error view.
        if (view == u"errorView"_s) {
            f.connectivity->setOnline(false);
            QMetaObject::invokeMethod(controller, "retry");
        }
        if (view == u"partyWaitingView"_s)
            QMetaObject::invokeMethod(controller, "acceptMatch");
        // The peep's video output is in place from the start, its sink the viewer's.
        auto *peepVideo = itemByName(root, u"peepVideo"_s);
        QVERIFY(peepVideo);
        QVERIFY(!peepVideo->isVisible());
        auto *model = root->findChild<QObject *>(u"waitingModel"_s);
        QVERIFY(model);
        auto *viewer = model->property("peepViewer").value<QObject *>();
        QVERIFY(viewer);
        // Two missing sinks would compare as equal, so the viewer's sink is checked for null
        // before the comparison.
        QVERIFY(viewer->property("videoSink").value<QObject *>());
        QCOMPARE(viewer->property("videoSink").value<QObject *>(), peepVideo->property("videoSink").value<QObject *>());
        // This wait uses real time, not the virtual clock: after a retry or an accept, the reply
        // and the view change only need the event loop to run.
        QTRY_VERIFY2_WITH_TIMEOUT(itemByName(root, view),
                                  qPrintable(view + u" state "_s + controller->property("state").toString()), 3000);
        // Warnings that arrive shortly after the view appears still count in the check at the end.
        QTest::qWait(50);
        // The mirrored self-view shows over the search alone, as a tile at the
        // bottom right that a tap grows to the whole window.
        auto *mirror = itemByName(root, u"mirrorSelfView"_s);
        QVERIFY(mirror);
        if (view == u"searchingView"_s) {
            // The main button keeps a form's width, not the window's.
            auto *cancel = itemByName(root, u"cancelButton"_s);
            QVERIFY(cancel);
            // In the 1280 wide page the button has to stay under 640.
            QVERIFY2(cancel->width() < root->width() / 2, qPrintable(QString::number(cancel->width())));
            QTRY_VERIFY(mirror->isVisible());
            QCOMPARE(mirror->width(), 100);
            QVERIFY(mirror->x() > root->width() / 2);
            auto *preview = itemByName(root, u"mirrorPreview"_s);
            QVERIFY(preview);
            QVERIFY(preview->property("videoSink").value<QObject *>());
            // The camera's picture is drawn under the software scene graph
            // too, where a VideoOutput draws nothing.
            if (helper.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
                // The painted surface is looked up inside the preview, and a frame count above
                // zero shows that the fake camera's pictures reach it.
                auto *painted = qobject_cast<PaintedVideoSurface *>(itemByName(preview, u"paintedVideo"_s));
                QVERIFY(painted);
                QTRY_VERIFY(painted->presentedFrames() > 0);
            }
            // Setting TOVANA_GRAB_DIR saves pictures for a look by eye. This one is taken before
            // the toggle, while the mirror is still a tile.
            if (!qEnvironmentVariableIsEmpty("TOVANA_GRAB_DIR"))
                helper.window()->grabWindow().save(qEnvironmentVariable("TOVANA_GRAB_DIR")
                                                   + u"/waiting_mirror_tile.png"_s);
            // Invoking the signal by name stands in for a tap. The width is then retried, as the
            // change need not be complete at once.
            QMetaObject::invokeMethod(mirror, "toggled");
            QTRY_COMPARE(mirror->width(), root->width());
            QVERIFY(root->property("mirrorExpanded").toBool());
        } else {
            QVERIFY(!mirror->isVisible());
        }
        // For the searching row this picture shows the mirror grown to the full window, since the
        // toggle has already happened.
        if (!qEnvironmentVariableIsEmpty("TOVANA_GRAB_DIR"))
            helper.window()->grabWindow().save(qEnvironmentVariable("TOVANA_GRAB_DIR") + u"/waiting_"_s + view
                                               + u".png"_s);
        // Checked last, so that warnings from the actions and the toggle count too, not only those
        // from loading.
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Polls without answers: the search's figures give way to a line that
    // says the service is out of reach and being tried again.
    void theServiceOutOfReach()
    {
        VideoFixture f;
        f.backend->area<standin::VideoMatchmakingArea>()->scriptedPartnerAfterMs = -1;
        const auto token = f.backend->demoToken();
        VideoChatApi api;
        MatchmakingService service(api);
        MatchmakingJoinRequest r;
        r.interests = {u"make_friends"_s};
        r.token = token;
        f.run(service.startMatchmaking(r));
        // The drop is scripted after the join has gone through, so matchmaking starts normally and
        // only the status polls lose their answers.
        standin::Response drop;
        drop.drop = true;
        f.backend.http().script("GET", u"/video/matchmaking/status"_s, drop, 100);

        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.load(kPage, {{u"width"_s, 1280},
                                {u"height"_s, 800},
                                {u"token"_s, token},
                                {u"interests"_s, QStringList{u"make_friends"_s}},
                                {u"matchmakingService"_s, QVariant::fromValue<QObject *>(&service)}}));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        QTRY_VERIFY(itemByName(root, u"searchingView"_s));
        auto *notice = itemByName(root, u"unreachableNotice"_s);
        QVERIFY(notice);
        // The notice exists from the start but is hidden. Checking this first shows that it is the
        // unanswered polls that bring it up.
        QVERIFY(!notice->isVisible());
        QVERIFY(advanceInSteps(*f.clock, 10'000, 250, [&] { return notice->isVisible(); }));
        QVERIFY(notice->isVisible());
        // Both figures have to go when the notice comes, so the page does not show a wait time
        // beside it.
        QVERIFY(!itemByName(root, u"estimatedWaitChip"_s)->isVisible());
        QVERIFY(!itemByName(root, u"elapsedText"_s)->isVisible());
        if (!qEnvironmentVariableIsEmpty("TOVANA_GRAB_DIR"))
            helper.window()->grabWindow().save(qEnvironmentVariable("TOVANA_GRAB_DIR") + u"/waiting_unreachable.png"_s);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

// These tests open windows, so they need a GUI application and not just a core one.
QTEST_MAIN(TestWaitingScreen)
#include "tst_waiting_screen.moc"
