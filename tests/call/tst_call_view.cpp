// The call view's components: each loads with its inputs and no warning, the
// self-view drags and snaps under the mouse, the controller reaches only the
// self-view attached to it, and a real-meeting tile follows its own attendee
// and rebuilds only when that attendee's tile changes.
#include "design/scene_renderer.h"
#include "draggable_pip_controller.h"
#include "meeting_tile_source.h"
#include "pattern_meeting_platform.h"
#include "platform/scripted_meeting_platform.h"

#include "manual_clock.h"
#include "qml_load_helper.h"

#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// The first entry is the partner, muted with the camera on, and the second is the person. The
// second has no isMicOn, so a component must cope with a missing key.
QVariantList twoPeople()
{
    return {QVariantMap{{u"name"_s, u"Maya Chen"_s}, {u"isMicOn"_s, false}, {u"isVideoOn"_s, true}},
            QVariantMap{{u"name"_s, u"You"_s}, {u"isVideoOn"_s, true}}};
}

// Adds one person with the camera off and one with nothing but a name, so the group layouts meet
// both a placeholder and missing flags.
QVariantList group()
{
    auto list = twoPeople();
    list.append(QVariantMap{{u"name"_s, u"Noah Park"_s}, {u"isVideoOn"_s, false}});
    list.append(QVariantMap{{u"name"_s, u"Lena Ortiz"_s}});
    return list;
}

// Camera and tile are separate arguments because they can disagree: a camera that is on without a
// tile is a state of its own, with its own text.
MeetingAttendee attendee(const QString &id, bool videoOn, std::optional<int> tile)
{
    MeetingAttendee a;
    a.attendeeId = id;
    a.externalUserId = u"user-"_s + id;
    a.videoOn = videoOn;
    if (tile)
        a.tile = MeetingVideoTile{*tile, {640, 360}};
    return a;
}

// A self-view with its frame, in a 1280 by 720 area.
struct SelfViewFixture
{
    // Loads the widget through QML with a fixed area. The positions expected in the tests come
    // from that 1280 by 720 and a frame of 140 by 186 kept 8 from the edges.
    SelfViewFixture()
    {
        view = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"DraggablePiPWidget"_s, {{u"width"_s, 1280}, {u"height"_s, 720}}));
        frame = itemByName(view, u"selfViewFrame"_s);
    }
    void settle() { QTRY_VERIFY(!view->property("_dragging").toBool()); }
    // Mouse events take window coordinates, so the centre is mapped from the frame to the scene.
    QPoint frameCentre() const { return frame->mapToScene(QPointF(frame->width() / 2, frame->height() / 2)).toPoint(); }

    // Declared first, so the manual clock is in place before the QML loads and is still there when
    // the QML is destroyed.
    ManualClockGuard clock;
    QmlLoadHelper qml;
    QQuickItem *view = nullptr;
    QQuickItem *frame = nullptr;
};

} // namespace

// Components are loaded into a real window. What is animated or laid out later is awaited with the
// QTRY macros, while plain comparisons are used where a binding must have followed at once. Many
// tests end by demanding that the QML engine gave no warning, which catches broken bindings that
// no comparison looks at.
class TestCallView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void componentsLoad_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("inputs");
        const QVariantMap size{{u"width"_s, 1280}, {u"height"_s, 720}};
        // Adds the common area to a row's own inputs. Inserting one map into another replaces
        // equal keys, so the common width and height win.
        auto with = [&](QVariantMap extra) {
            extra.insert(size);
            return extra;
        };
        QTest::newRow("pip") << u"PiPLayout"_s << with({{u"participants"_s, twoPeople()}});
        QTest::newRow("pip minimised") << u"PiPLayout"_s
                                       << with({{u"participants"_s, twoPeople()}, {u"isMinimized"_s, true}});
        QTest::newRow("split") << u"SplitViewLayout"_s << with({{u"participants"_s, twoPeople()}});
        // Index 9 with four people is out of range on purpose: the layout must still load without
        // a warning.
        QTest::newRow("pinned") << u"PinnedLayout"_s << with({{u"participants"_s, group()}, {u"pinnedIndex"_s, 9}});
        QTest::newRow("grid") << u"GridLayout"_s << with({{u"participants"_s, group()}});
        QTest::newRow("switcher") << u"VideoLayoutSwitcher"_s << with({{u"mode"_s, 1}});
        QTest::newRow("tile") << u"VideoTile"_s << with({{u"participant"_s, twoPeople().constFirst()}});
        // No platform and no participant are given, so the tile has to stand on its own defaults.
        QTest::newRow("real tile") << u"RealModeVideoTile"_s << with({});
        QTest::newRow("placeholder") << u"VideoPlaceholder"_s << with({{u"name"_s, u"Maya Chen"_s}});
        QTest::newRow("thumbnail") << u"GroupThumbnailTile"_s
                                   << QVariantMap{{u"width"_s, 240},
                                                  {u"height"_s, 135},
                                                  {u"participant"_s, twoPeople().constFirst()},
                                                  {u"isActiveSpeaker"_s, true}};
        QTest::newRow("self-view") << u"DraggablePiPWidget"_s << with({});
        QTest::newRow("chip") << u"MinimizedPiP"_s << QVariantMap{};
        QTest::newRow("corner targets") << u"CornerTouchTargets"_s << with({{u"highlightedCorner"_s, 0}});
        QTest::newRow("controls") << u"CallControls"_s << QVariantMap{{u"isExpanded"_s, true}};
        QTest::newRow("left controls") << u"LeftSideControls"_s << QVariantMap{{u"isMicEnabled"_s, false}};
        QTest::newRow("control button") << u"CallControlButton"_s << QVariantMap{{u"icon"_s, u"mic"_s}};
        QTest::newRow("utility bar") << u"UtilityBar"_s << QVariantMap{{u"unreadCount"_s, 120}};
        QTest::newRow("utility button") << u"UtilityButton"_s << QVariantMap{{u"icon"_s, u"chat"_s}};
        QTest::newRow("top bar") << u"VideoCallTopBar"_s
                                 << QVariantMap{{u"width"_s, 1280},
                                                {u"participants"_s, twoPeople()},
                                                {u"elapsedSeconds"_s, 65},
                                                {u"connectionQuality"_s, 2}};
        QTest::newRow("glass") << u"GlassContainer"_s << QVariantMap{{u"width"_s, 200}, {u"height"_s, 60}};
        QTest::newRow("glass circle") << u"GlassCircle"_s << QVariantMap{};
        QTest::newRow("connecting") << u"VideoConnectingTransition"_s << with({{u"isAudioOnly"_s, true}});
        QTest::newRow("reconnecting") << u"ReconnectingOverlay"_s << with({{u"reconnectSeconds"_s, 16}});
        QTest::newRow("success icon") << u"ConnectionSuccessIcon"_s << QVariantMap{};
        QTest::newRow("audio call") << u"AudioCallOverlay"_s
                                    << with({{u"partnerName"_s, u"mary ann lee"_s}, {u"elapsedSeconds"_s, 65}});
        QTest::newRow("network banner") << u"NetworkWarningBanner"_s
                                        << QVariantMap{{u"width"_s, 600}, {u"isPoor"_s, true}};
        QTest::newRow("safety banner") << u"SafetyWarningBanner"_s
                                       << QVariantMap{{u"width"_s, 600}, {u"strikeCount"_s, 2}};
        QTest::newRow("reactions") << u"FloatingReactionsOverlay"_s << with({});
        QTest::newRow("reaction") << u"FloatingReaction"_s << QVariantMap{{u"emoji"_s, u"🔥"_s}};
        QTest::newRow("heart capsule") << u"StandaloneReactionButton"_s << QVariantMap{{u"isExtended"_s, true}};
    }
    void componentsLoad()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, inputs);
        // A fresh helper for each row keeps the warnings of one component out of the next one's
        // result.
        QmlLoadHelper qml;
        // The last argument is made from the row name with its spaces replaced, so "pip minimised"
        // becomes call_pip_minimised.
        QVERIFY(qml.loadType(u"Tovana.Call"_s, type, inputs,
                             u"call_"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void glassBlursTheVideoOnlyOnAGpu_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<bool>("blurred");
        // Both rows report OpenGL, so the device name alone decides. llvmpipe draws on the
        // processor, where blurring live video would be too slow.
        QTest::newRow("GPU") << QByteArray("AMD Radeon RX 6600 (RADV NAVI23)") << true;
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << false;
    }
    void glassBlursTheVideoOnlyOnAGpu()
    {
        QFETCH(QByteArray, device);
        QFETCH(bool, blurred);
        QmlLoadHelper qml;
        // QML singletons belong to an engine, so the renderer has to come from the engine that
        // loads the glass. The device is set before the load, so the component sees it from its
        // first binding on.
        auto *renderer = qml.engine()->singletonInstance<SceneRenderer *>(
            qmlTypeId("Tovana.Design", 1, 0, "SceneRenderer"));
        QVERIFY(renderer);
        renderer->setDevice(QSGRendererInterface::OpenGL, device);
        QQuickItem backdrop;
        backdrop.setSize({400, 300});
        auto *glass = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"GlassContainer"_s,
                         {{u"width"_s, 200}, {u"height"_s, 60}, {u"backdrop"_s, QVariant::fromValue(&backdrop)}}));
        QVERIFY(glass);
        QCOMPARE(glass->property("blurred").toBool(), blurred);
        // The scrim belongs to the blurred look and must be hidden together with it.
        QCOMPARE(itemByName(glass, u"glassScrim"_s)->isVisible(), blurred);
    }

    // The default shadow under a glass control is black at 27 %, 4 down, and
    // shows; an empty list of shadows draws none. It is drawn without an
    // effect layer, whose blur shader would be compiled for every control
    // while the call page is built.
    void glassShadow_data()
    {
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<bool>("shown");
        QTest::newRow("default") << QVariantMap{{u"width"_s, 200}, {u"height"_s, 60}} << true;
        QTest::newRow("none") << QVariantMap{{u"width"_s, 200}, {u"height"_s, 60}, {u"shadows"_s, QVariantList{}}}
                              << false;
    }
    void glassShadow()
    {
        QFETCH(QVariantMap, properties);
        QFETCH(bool, shown);
        QmlLoadHelper qml;
        auto *glass = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Call"_s, u"GlassContainer"_s, properties));
        QVERIFY(glass);
        // The shadow item exists in both rows and keeps its place and colour; the empty list
        // merely hides it. That is why the geometry checks hold for the second row too.
        auto *shadow = itemByName(glass, u"glassShadow"_s);
        QCOMPARE(shadow->isVisible(), shown);
        QCOMPARE(shadow->y(), 4.0);
        QCOMPARE(shadow->height(), 60.0);
        const auto color = shadow->property("color").value<QColor>();
        // QColor::rgb() carries 0xff in its top byte, so that is masked off before comparing with
        // black. The opacity is checked on its own in the next line.
        QCOMPARE(color.rgb() & 0xffffff, 0u);
        // Colour channels are stored as integers, so 0.27 does not come back exactly and needs a
        // tolerance.
        QVERIFY(qAbs(color.alphaF() - 0.27) < 0.01);
        // The layer object is there even when no layer is in use, so its enabled flag has to be
        // read.
        auto *layer = shadow->property("layer").value<QObject *>();
        QVERIFY(layer);
        QVERIFY(!layer->property("enabled").toBool());
    }

    void textsFollowTheirInputs()
    {
        QmlLoadHelper qml;
        // Starts at 4 seconds, one below the point where the end button appears. Setting 5 on the
        // same item then shows that the binding follows and is not read once at load.
        auto *overlay = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"ReconnectingOverlay"_s, {{u"reconnectSeconds"_s, 4}}));
        QVERIFY(overlay);
        auto *end = itemByName(overlay, u"endCallButton"_s);
        QVERIFY(!end->isVisible());
        overlay->setProperty("reconnectSeconds", 5);
        QVERIFY(end->isVisible());
        QCOMPARE(itemByName(overlay, u"reconnectStatus"_s)->property("text").toString(),
                 u"Still trying to reconnect..."_s);

        // One strike gives the title "Content Warning" and the count out of three.
        auto *banner = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"SafetyWarningBanner"_s, {{u"strikeCount"_s, 1}, {u"width"_s, 400}}));
        QCOMPARE(itemByName(banner, u"safetyTitle"_s)->property("text").toString(), u"Content Warning"_s);
        QCOMPARE(itemByName(banner, u"strikeText"_s)->property("text").toString(), u"Strike 1/3"_s);
        QCOMPARE(itemByName(banner, u"safetyMessage"_s)->property("text").toString(),
                 u"Please follow community guidelines."_s);

        // A partner muted with the camera on: one red chip. Outside names are plain text.
        auto *bar = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Call"_s, u"VideoCallTopBar"_s,
            {{u"width"_s, 800},
             {u"participants"_s, QVariantList{QVariantMap{{u"name"_s, u"<b>Eve</b>"_s}, {u"isMicOn"_s, false}}}}}));
        // isVideoOn is missing from this entry, and the hidden camera chip shows that a missing
        // flag counts as on.
        QVERIFY(itemByName(bar, u"micOffChip"_s)->isVisible());
        QVERIFY(!itemByName(bar, u"videoOffChip"_s)->isVisible());
        auto *title = itemByName(bar, u"title"_s);
        // The tags must stay in the text as typed. With an automatic text format Qt would take
        // them for markup and draw the name in bold.
        QCOMPARE(title->property("text").toString(), u"<b>Eve</b>"_s);
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void collapsedControlsShowOnlyTheArrow()
    {
        QmlLoadHelper qml;
        auto *controls = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Call"_s, u"CallControls"_s));
        // Awaited, because the buttons may still be on their way out just after loading.
        QTRY_VERIFY(!itemByName(controls, u"mediaButtons"_s)->isVisible());
        QVERIFY(itemByName(controls, u"expandToggle"_s)->isVisible());
        // The signal is declared in QML and has no C++ member to point to, so the string form of
        // the spy is needed.
        QSignalSpy toggled(controls, SIGNAL(toggleExpanded()));
        auto *toggle = itemByName(controls, u"expandToggle"_s);
        QTest::mouseClick(qml.window(), Qt::LeftButton, {},
                          toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
        QCOMPARE(toggled.size(), 1);
        // The click merely reports; the owner decides. The test plays the owner here and sets the
        // property that brings the buttons back.
        controls->setProperty("isExpanded", true);
        QTRY_VERIFY(itemByName(controls, u"mediaButtons"_s)->isVisible());
    }

    void selfViewIsPlacedTopRight()
    {
        SelfViewFixture f;
        QVERIFY(f.frame);
        // 1280 - 140 - 8 = 1132: the frame's width and the margin taken from the right edge.
        QTRY_COMPARE(f.frame->position(), QPointF(1132, 8));
        QCOMPARE(f.view->property("currentCorner").toInt(), 1);
    }

    void selfViewDragsAndSnaps_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("corner");
        QTest::addColumn<QPointF>("rest");
        // The frame goes from x = 1132 to 432, so its centre at 502 is left of the middle at 640.
        // In the next row it stops at 832 with its centre at 902, still on the right, and goes
        // back.
        QTest::newRow("slow drag past half-way ends top left") << -700 << 600 << 100 << 0 << QPointF(8, 8);
        QTest::newRow("slow short drag returns top right") << -300 << 600 << 100 << 1 << QPointF(1132, 8);
        // The same 300 to the left as in the row above, but 30 every 5 ms instead of every 100 ms:
        // the speed takes the frame across although the distance would not.
        QTest::newRow("quick short flick to the left") << -300 << 0 << 5 << 0 << QPointF(8, 8);
        // This move goes 5 to the left and 50 down at each step. A fast move that is mainly
        // downward must not count as a flick to the left.
        QTest::newRow("quick downward flick keeps the corner") << -50 << 500 << 5 << 1 << QPointF(1132, 8);
    }
    void selfViewDragsAndSnaps()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(int, stepMs);
        QFETCH(QPointF, rest);
        SelfViewFixture f;
        // Waits for the first placement; pressing earlier would aim at a frame that is not yet
        // where it belongs.
        QTRY_COMPARE(f.frame->position(), QPointF(1132, 8));
        QSignalSpy corners(f.view, SIGNAL(cornerChanged(int)));

        auto *window = f.qml.window();
        QPoint at = f.frameCentre();
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        // Ten steps, each stepMs apart on the app clock; the frame follows
        // and, dragged down past the bottom, is held 8 inside.
        for (int i = 0; i < 10; ++i) {
            // The clock moves before the mouse does, so that time has passed between two positions
            // and a speed can be worked out from them.
            f.clock->advance(stepMs);
            // The division loses nothing because the distances in the rows are multiples of 10;
            // another value would make the drag fall short.
            at += QPoint(dx / 10, dy / 10);
            QTest::mouseMove(window, at);
        }
        // From y = 8 a drag of 600 would reach 608, but the lowest place allowed is 720 - 186 - 8
        // = 526. The row with 500 stops at 508 and never meets the limit.
        if (dy >= 600)
            QCOMPARE(f.frame->y(), 720 - 186 - 8.0);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QTRY_COMPARE(f.frame->position(), rest);
        // The corner is reported once per drag, even if the frame returns to the corner it came
        // from.
        QCOMPARE(corners.size(), 1);
        // QTEST compares with the column of the current row, which is why "corner" is not fetched
        // above.
        QTEST(corners.constFirst().at(0).toInt(), "corner");
    }

    void sizeToggleGrowsFromItsCorner()
    {
        SelfViewFixture f;
        QTRY_COMPARE(f.frame->position(), QPointF(1132, 8));
        DraggablePiPController controller;
        // The controller can reach the view from the moment this property is set; before that its
        // calls have no target.
        f.view->setProperty("controller", QVariant::fromValue(&controller));
        controller.toggleSize();
        // Both sides grow by 1.43: 140 becomes 200.2 and 186 becomes 265.98.
        QTRY_COMPARE(f.frame->size(), QSizeF(200.2, 265.98));
        // The right edge keeps its distance of 8, so the left one moves to 1280 - 200.2 - 8 =
        // 1071.8. Growing from the top left point instead would push the frame out of the area.
        QCOMPARE(f.frame->position(), QPointF(1280 - 200.2 - 8, 8));
        controller.moveToCorner(PiPCorner::topLeft);
        QTRY_COMPARE(f.frame->position(), QPointF(8, 8));
        QCOMPARE(f.view->property("currentCorner").toInt(), 0);
        controller.toggleSize();
        // The second toggle returns to the first size. In the left corner the position stays put,
        // since the frame now shrinks towards that side.
        QTRY_COMPARE(f.frame->size(), QSizeF(140, 186));
        QCOMPARE(f.frame->position(), QPointF(8, 8));
    }

    void selfViewKeepsItsCornerWhenTheAreaChanges_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("rest");
        // The expected x is the new width less the frame and the margin, 1772 here and 652 in the
        // narrower area. At the top left nothing depends on the width.
        QTest::newRow("top right, wider") << 1 << QSizeF(1920, 1080) << QPointF(1920 - 140 - 8, 8);
        QTest::newRow("top right, narrower") << 1 << QSizeF(800, 600) << QPointF(800 - 140 - 8, 8);
        QTest::newRow("top left, wider") << 0 << QSizeF(1920, 1080) << QPointF(8, 8);
    }
    void selfViewKeepsItsCornerWhenTheAreaChanges()
    {
        QFETCH(int, corner);
        QFETCH(QSizeF, area);
        QFETCH(QPointF, rest);
        SelfViewFixture f;
        QTRY_COMPARE(f.frame->position(), QPointF(1132, 8));
        DraggablePiPController controller;
        f.view->setProperty("controller", QVariant::fromValue(&controller));
        controller.moveToCorner(corner);
        // The move has to be finished before the area changes, so that the resize is tested on a
        // frame at rest.
        QTRY_COMPARE(f.frame->position(), corner == 0 ? QPointF(8, 8) : QPointF(1132, 8));
        f.view->setSize(area);
        QTRY_COMPARE(f.frame->position(), rest);
        QCOMPARE(f.view->property("currentCorner").toInt(), corner);
    }

    void controllerReachesOnlyTheAttachedView()
    {
        // Declared before the helper and both views, so the controller still exists when they are
        // destroyed.
        DraggablePiPController controller;
        QmlLoadHelper qml;
        auto *older = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"DraggablePiPWidget"_s,
                         {{u"width"_s, 800}, {u"height"_s, 600}, {u"controller"_s, QVariant::fromValue(&controller)}}));
        QQmlComponent component(qml.engine());
        component.setData("import Tovana.Call\nDraggablePiPWidget { width: 800; height: 600 }", QUrl());
        // The second view is created in the same engine with the controller among its initial
        // properties, so it attaches after the older one and takes its place.
        std::unique_ptr<QQuickItem> newer(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"controller"_s, QVariant::fromValue(&controller)}})));
        QVERIFY(newer);
        // An item made from a component has no visual parent; it has to be put into the window to
        // be part of the scene.
        newer->setParentItem(qml.window()->contentItem());
        QTRY_VERIFY(newer->property("_placed").toBool());
        QTRY_VERIFY(older->property("_placed").toBool());

        // The older view letting go leaves the newer one attached.
        controller.detach(older);
        QVERIFY(controller.isAttached());
        controller.moveToCorner(PiPCorner::topLeft);
        QCOMPARE(newer->property("currentCorner").toInt(), 0);
        QCOMPARE(older->property("currentCorner").toInt(), 1);

        // Destroying the attached view detaches it. The controller does not fall back to the older
        // view, which was given the same controller but has been replaced.
        newer.reset();
        QVERIFY(!controller.isAttached());
        controller.moveToCorner(PiPCorner::topLeft); // nothing to reach: nothing happens
        QCOMPARE(older->property("currentCorner").toInt(), 1);
    }

    void moveBeforeTheFirstLayoutWaits()
    {
        ManualClockGuard clock;
        DraggablePiPController controller;
        QmlLoadHelper qml;
        QQmlComponent component(qml.engine());
        component.setData("import Tovana.Call\nDraggablePiPWidget {}", QUrl());
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"controller"_s, QVariant::fromValue(&controller)}})));
        QVERIFY(view);
        // The view has no size yet, so a corner has no coordinates. The request must be remembered
        // and used at the first layout, or the view would come up in its default corner, 1.
        controller.moveToCorner(PiPCorner::topLeft);
        view->setSize({640, 480});
        QTRY_COMPARE(view->property("currentCorner").toInt(), 0);
    }

    void realTileFollowsItsOwnAttendee()
    {
        ManualClockGuard clock;
        ScriptedMeetingPlatform platform;
        MeetingConfiguration configuration;
        // Names the own attendee, so that "me" is left out when the sources count the remote ones.
        configuration.attendeeId = u"me"_s;
        auto configured = platform.configure(configuration);
        platform.pushAttendees({attendee(u"me"_s, true, 1), attendee(u"a"_s, false, {}), attendee(u"b"_s, true, 7)});

        MeetingTileSource first;
        first.setPlatform(&platform);
        MeetingTileSource second;
        second.setRemoteIndex(1);
        second.setPlatform(&platform);
        // Index 0 among the others is "a" and index 1 is "b"; "me" comes first in the list but
        // takes no index.
        QTRY_COMPARE(first.chosenAttendeeId(), u"a"_s); // once the entry is whole
        // "a" has the camera off and no tile, which reads as paused.
        QCOMPARE(first.placeholderText(), u"Camera paused"_s);
        QCOMPARE(second.chosenAttendeeId(), u"b"_s);
        QCOMPARE(second.tileId(), 7);

        // A change elsewhere in the meeting, or in this attendee's mute,
        // does not rebuild the tile; a new tile id does.
        QSignalSpy rebuilt(&second, &MeetingTileSource::tileChanged);
        auto b = attendee(u"b"_s, true, 7);
        b.muted = false;
        platform.putAttendee(b);
        // "a" gets a tile while the spy listens to the source of "b". The first source must follow
        // to tile 3 and the second must stay silent.
        platform.putAttendee(attendee(u"a"_s, true, 3));
        QCOMPARE(rebuilt.size(), 0);
        QCOMPARE(first.tileId(), 3);
        platform.putAttendee(attendee(u"b"_s, true, 8));
        QCOMPARE(rebuilt.size(), 1);
        QCOMPARE(second.tileId(), 8);
        // The camera is still on but the tile is gone, which reads as a connection problem. With
        // the camera off the text would be "Camera paused", as for "a" above.
        platform.putAttendee(attendee(u"b"_s, true, {}));
        QCOMPARE(second.placeholderText(), u"Reconnecting video..."_s);
    }

    // Without video a tile says why, and says it anew when the reason
    // changes though no video surface does: the own attendee arriving with
    // the camera off, a partner with a paused camera who then leaves.
    void aTileWithoutVideoSaysWhyAsThatChanges()
    {
        ManualClockGuard clock;
        ScriptedMeetingPlatform platform;
        MeetingConfiguration configuration;
        configuration.attendeeId = u"me"_s;
        auto configured = platform.configure(configuration);
        // An empty meeting: the own attendee has not arrived either, so its tile says the camera
        // is starting, not that it is off.
        platform.pushAttendees({});

        MeetingTileSource own;
        // Marks the source as the person's own tile before it gets the platform, so it looks for
        // the own attendee from the start.
        own.setIsLocal(true);
        own.setPlatform(&platform);
        MeetingTileSource partner;
        partner.setPlatform(&platform);
        QTRY_COMPARE(own.placeholderText(), u"Starting camera..."_s);
        QCOMPARE(partner.placeholderText(), u"Waiting for partner..."_s);

        platform.pushAttendees({attendee(u"me"_s, false, {}), attendee(u"a"_s, false, {})});
        QTRY_COMPARE(own.placeholderText(), u"Camera off"_s);
        QTRY_COMPARE(partner.placeholderText(), u"Camera paused"_s);
        // Read after both texts have settled. The sum must be the same at the end: the text
        // changes when the partner leaves, but there was no video surface to rebuild.
        const int rebuilds = own.rebuilds() + partner.rebuilds();

        platform.pushAttendees({attendee(u"me"_s, false, {})});
        QTRY_COMPARE(partner.placeholderText(), u"Waiting for partner..."_s);
        QCOMPARE(own.rebuilds() + partner.rebuilds(), rebuilds);
    }

    void reactionsFloatWhileTheirEntryLives()
    {
        QmlLoadHelper qml;
        auto *overlay = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"FloatingReactionsOverlay"_s, {{u"width"_s, 800}, {u"height"_s, 600}}));
        QVERIFY(!overlay->isEnabled()); // never takes the controls' taps
        // Searched anew at each call, because the items come and go with the entries and a kept
        // list would go stale.
        auto floating = [&] { return itemsByName(overlay, u"floatingReaction"_s); };
        QVERIFY(floating().isEmpty());
        const QVariantMap fire{{u"emoji"_s, u"🔥"_s}, {u"id"_s, u"1"_s}};
        const QVariantMap heart{{u"emoji"_s, u"❤️"_s}, {u"id"_s, u"2"_s}};
        overlay->setProperty("reactions", QVariantList{fire});
        QCOMPARE(floating().size(), 1);
        auto *first = floating().constFirst();
        QVERIFY(first->isVisible());
        QCOMPARE(itemByName(first, u"reactionEmoji"_s)->property("text").toString(), u"🔥"_s);
        QVERIFY(first->y() > 0 && first->y() < 600);
        // The whole list is replaced, yet the entry with id "1" must keep its item. Building it
        // again would restart its flight in the middle.
        overlay->setProperty("reactions", QVariantList{fire, heart});
        QCOMPARE(floating().size(), 2);
        QVERIFY(floating().contains(first)); // keeps its animation
        overlay->setProperty("reactions", QVariantList{heart});
        QCOMPARE(floating().size(), 1);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void pickerClosesBeforeItReportsTheChoice()
    {
        QTemporaryDir dir;
        // The component is written as a QML file because the handler has to note whether the
        // picker is visible at the very moment of the signal; a look from C++ afterwards would
        // come too late to show the order.
        QFile file(dir.filePath(u"Picker.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Tovana.Call\n"
                   "Item {\n"
                   "    width: 600; height: 500\n"
                   "    property bool openWhenChosen: true\n"
                   "    property var chosen: []\n"
                   "    ReactionsPicker {\n"
                   "        id: picker\n"
                   "        objectName: \"picker\"\n"
                   "        onReactionSelected: emoji => { parent.openWhenChosen = picker.visible;"
                   " parent.chosen = parent.chosen.concat([emoji]) }\n"
                   "    }\n"
                   "}\n");
        // Closing flushes the text to disk before the engine reads the file.
        file.close();
        QmlLoadHelper qml;
        auto *view = qobject_cast<QQuickItem *>(qml.load(QUrl::fromLocalFile(file.fileName())));
        QVERIFY(view);
        auto *picker = view->findChild<QObject *>(u"picker"_s);
        QMetaObject::invokeMethod(picker, "open");
        // "opened" turns true when the opening transition has ended, so the click does not land on
        // a picker still in motion.
        QTRY_VERIFY(picker->property("opened").toBool());
        QQuickItem *cell = nullptr;
        // A popup's content is shown in the window's overlay and not below the item that declares
        // it, so the search starts at the window's content item.
        QTRY_VERIFY((cell = itemByName(qml.window()->contentItem(), u"reaction_🔥"_s)));
        QTest::mouseClick(qml.window(), Qt::LeftButton, {},
                          cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint());
        QCOMPARE(view->property("chosen").toStringList(), QStringList{u"🔥"_s});
        // Starts as true in the QML, so false proves that the handler ran and found the picker
        // closed already.
        QVERIFY(!view->property("openWhenChosen").toBool());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // In a real meeting the large tile and the self-view hold the partner's
    // and the own video through the platform, and swap without a gap.
    void pipBindsEachTileToItsAttendee()
    {
        // Declared before the helper, so the platform outlives the tiles that attach to it.
        PatternMeetingPlatform platform;
        QmlLoadHelper qml;
        const QVariantList entries{QVariantMap{{u"name"_s, u"Maya Chen"_s}, {u"attendeeId"_s, u"partner-attendee"_s}},
                                   QVariantMap{{u"name"_s, u"You"_s}, {u"isLocal"_s, true}}};
        auto *pip = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"PiPLayout"_s,
                         {{u"width"_s, 1280},
                          {u"height"_s, 720},
                          {u"participants"_s, entries},
                          {u"isRealMode"_s, true},
                          {u"platform"_s, QVariant::fromValue<QObject *>(&platform)}},
                         u"call_pip_real"_s));
        QVERIFY(pip);
        // Both tiles are attached once. Tile 1 is the own video and tile 2 the partner's, as the
        // surface names below show.
        QTRY_COMPARE(platform.attachedTiles(), (QList<int>{1, 2}));
        // Surfaces are named after the tile they show.
        auto *main = itemByName(pip, u"mainVideo"_s);
        auto *self = itemByName(pip, u"selfView"_s);
        QVERIFY(itemByName(main, u"partner_2"_s));
        QVERIFY(itemByName(self, u"video_1"_s));
        pip->setProperty("isSwapped", true);
        // Waits until the partner's surface has left the large tile; the lines that follow then
        // look at the finished swap.
        QTRY_VERIFY(!itemByName(main, u"partner_2"_s));
        QVERIFY(itemByName(main, u"video_1"_s));
        QVERIFY(itemByName(self, u"partner_2"_s));
        // After the swap the same two tiles are attached, with none missing and none listed twice.
        QCOMPARE(platform.attachedTiles(), (QList<int>{1, 2}));
        // Each surface is the one its tile's frames go to, through a swap
        // and back.
        auto sinkOf = [](QQuickItem *surface) { return surface->property("videoSink").value<QVideoSink *>(); };
        // The name of a surface does not prove where frames go. Comparing the platform's sink with
        // the surface's own catches a tile that still feeds the surface from before the swap.
        QCOMPARE(platform.sinkOf(1), sinkOf(itemByName(main, u"video_1"_s)));
        QCOMPARE(platform.sinkOf(2), sinkOf(itemByName(self, u"partner_2"_s)));
        // Swapping back goes through the same handover in the other direction, so names and sinks
        // are checked once more.
        pip->setProperty("isSwapped", false);
        QTRY_VERIFY(itemByName(main, u"partner_2"_s));
        QVERIFY(itemByName(self, u"video_1"_s));
        QCOMPARE(platform.sinkOf(2), sinkOf(itemByName(main, u"partner_2"_s)));
        QCOMPARE(platform.sinkOf(1), sinkOf(itemByName(self, u"video_1"_s)));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void layoutsDrawTheirEntries()
    {
        QmlLoadHelper qml;
        auto *pinned = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"PinnedLayout"_s,
                         {{u"width"_s, 800}, {u"height"_s, 600}, {u"participants"_s, twoPeople()}}));
        // The grid button is offered in a group room alone and appears as soon as the property is
        // set.
        QVERIFY(!itemByName(pinned, u"gridButton"_s)->isVisible());
        pinned->setProperty("isGroupRoom", true);
        QVERIFY(itemByName(pinned, u"gridButton"_s)->isVisible());
        // With two people the last index is 1, so a pinned index of 5 is brought down to 1.
        pinned->setProperty("pinnedIndex", 5);
        QCOMPARE(pinned->property("pinned").toInt(), 1);

        // 599 is one below the width at which the tiles go side by side; at 600 they do.
        auto *split = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Call"_s, u"SplitViewLayout"_s,
                         {{u"width"_s, 599}, {u"height"_s, 600}, {u"participants"_s, twoPeople()}}));
        QVERIFY(!split->property("sideBySide").toBool());
        split->setWidth(600);
        QVERIFY(split->property("sideBySide").toBool());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

// Windows, mouse events and QML items need a GUI application, so the variant without one would not
// do here.
QTEST_MAIN(TestCallView)
#include "tst_call_view.moc"
