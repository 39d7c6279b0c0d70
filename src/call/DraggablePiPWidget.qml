import QtQuick
import Tovana.Design
import Tovana.Call

// The movable self-view. It fills the area it may move in and draws a framed
// tile that can be dragged (at once or after a long press), flicked, pinched
// and double-clicked between two sizes; released, it snaps to a top corner
// and reports that corner. It keeps to that corner when its area changes.
Item {
    id: root

    default property alias content: contentHolder.data
    property real smallWidth: 140
    property real smallHeight: 186
    property real minWidth: 80
    property real minHeight: 106
    property real maxWidth: 200
    property real maxHeight: 266
    property bool disableDrag: false
    property real borderRadius: TovanaTheme.radius3
    property color borderColor: TovanaTheme.whiteAt(0.2)
    property real borderWidth: 1
    property color backgroundColor: TovanaTheme.black
    property DraggablePiPController controller: null

    // Where the frame rests: an integer of PiPCorner (0 topLeft, 1 topRight).
    readonly property int currentCorner: _corner
    readonly property size smallSize: Qt.size(smallWidth, smallHeight)
    readonly property size largeSize: CallViewGeometry.largeSize(smallSize)
    readonly property alias frame: frame
    readonly property bool isLarge: _large
    readonly property bool isDragging: _dragging

    signal tapped()
    signal cornerChanged(int corner)

    property int _corner: 1
    property bool _large: false
    property bool _dragging: false
    property bool _pressed: false
    property bool _scaling: false
    property bool _placed: false
    property int _pendingCorner: -1
    property real _posX: 0
    property real _posY: 0
    property real _w: smallWidth
    property real _h: smallHeight
    readonly property size _area: Qt.size(width, height)

    // The controller's move request, also the corner targets' and keys'.
    function snapToCorner(corner: int) {
        snapAnimation.stop()
        if (!root._placed) {
            root._pendingCorner = corner
            return
        }
        Haptics.light()
        root._settle(corner)
    }

    function toggleSize() {
        Haptics.medium()
        root._large = !root._large
        root._animateSize(root._large ? root.largeSize : root.smallSize)
    }

    function _cornerPlace(corner) {
        return CallViewGeometry.clampPosition(CallViewGeometry.cornerPosition(corner, width, _w), Qt.size(_w, _h), _area)
    }

    function _settle(corner) {
        root._corner = corner
        root.cornerChanged(corner)
        const target = root._cornerPlace(corner)
        snapX.from = root._posX
        snapX.to = target.x
        snapY.from = root._posY
        snapY.to = target.y
        snapAnimation.restart()
    }

    function _animateSize(target) {
        sizeW.from = root._w
        sizeW.to = target.width
        sizeH.from = root._h
        sizeH.to = target.height
        sizeAnimation.restart()
    }

    function _place() {
        const p = CallViewGeometry.clampPosition(Qt.point(width - _w - 8, 8), Qt.size(_w, _h), _area)
        root._posX = p.x
        root._posY = p.y
        root._placed = true
        root._corner = 1
        root.cornerChanged(1)
        if (root._pendingCorner >= 0) {
            const corner = root._pendingCorner
            root._pendingCorner = -1
            root.snapToCorner(corner)
        }
    }

    function _followArea() {
        if (width <= 0 || height <= 0)
            return
        if (!root._placed) {
            root._place()
            return
        }
        // A new area keeps the frame in its corner (a wider window would
        // otherwise leave it mid-screen); one being dragged stays under the
        // pointer, held inside.
        if (root._dragging) {
            root._moveBy(0, 0)
            return
        }
        snapAnimation.stop()
        root._reanchor()
    }

    function _moveBy(dx, dy) {
        const p = CallViewGeometry.clampPosition(Qt.point(_posX + dx, _posY + dy), Qt.size(_w, _h), _area)
        root._posX = p.x
        root._posY = p.y
    }

    function _reanchor() {
        const p = root._cornerPlace(root._corner)
        root._posX = p.x
        root._posY = p.y
    }

    onWidthChanged: Qt.callLater(_followArea) // qmllint disable type
    onHeightChanged: Qt.callLater(_followArea) // qmllint disable type
    on_WChanged: if (sizeAnimation.running || _scaling) _reanchor()
    on_HChanged: if (sizeAnimation.running || _scaling) _reanchor()

    onControllerChanged: if (controller) controller.attach(root)
    Component.onCompleted: {
        if (controller)
            controller.attach(root)
        Qt.callLater(_followArea) // qmllint disable type
    }
    Component.onDestruction: if (controller) controller.detach(root)
    // Tells the screen where the frame is, so its corner controls keep clear.
    Binding {
        target: root.controller
        when: root.controller !== null && !root.disableDrag && root.visible
        property: "frameRect"
        value: Qt.rect(frame.x, frame.y, frame.width, frame.height)
    }

    ParallelAnimation {
        id: snapAnimation
        NumberAnimation { id: snapX; target: root; property: "_posX"; duration: 350; easing.type: Easing.OutCubic }
        NumberAnimation { id: snapY; target: root; property: "_posY"; duration: 350; easing.type: Easing.OutCubic }
    }
    ParallelAnimation {
        id: sizeAnimation
        NumberAnimation { id: sizeW; target: root; property: "_w"; duration: 350; easing.type: Easing.OutCubic }
        NumberAnimation { id: sizeH; target: root; property: "_h"; duration: 350; easing.type: Easing.OutCubic }
    }

    Rectangle {
        id: frame
        objectName: "selfViewFrame"
        readonly property point place: CallViewGeometry.clampPosition(Qt.point(root._posX, root._posY),
                                                                      Qt.size(root._w, root._h), root._area)
        x: root.disableDrag ? 0 : place.x
        y: root.disableDrag ? 0 : place.y
        width: root.disableDrag ? root.width : root._w
        height: root.disableDrag ? root.height : root._h
        radius: root.disableDrag ? 0 : root.borderRadius
        color: root.backgroundColor
        border.width: root.disableDrag ? 0 : root.borderWidth
        border.color: root.borderColor
        scale: root._dragging || root._pressed ? 0.95 : 1
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        TvBoxShadow {
            z: -1
            anchors.fill: parent
            visible: !root.disableDrag
            radius: root.borderRadius
            shadows: root._dragging || root._pressed
                     ? [{ color: TovanaTheme.blackAt(0.4), offsetX: 0, offsetY: 4, blurRadius: 16, spread: 1 }]
                     : [{ color: TovanaTheme.blackAt(0.25), offsetX: 0, offsetY: 2, blurRadius: 12, spread: 0 }]
        }

        Item {
            id: contentHolder
            anchors.fill: parent
            anchors.margins: root.disableDrag ? 0 : root.borderWidth
            clip: true
        }

        MouseArea {
            id: pointer
            objectName: "selfViewPointer"
            anchors.fill: parent
            enabled: !root.disableDrag
            cursorShape: root._dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            pressAndHoldInterval: 500

            property point lastScene
            property point startPos
            property double startTime: 0
            property bool longPress: false
            property bool moved: false
            property real vx: 0
            property real vy: 0
            property double lastTime: 0

            onPressed: mouse => {
                // A press on the video takes the keyboard from a text field,
                // so the call's keys work again.
                forceActiveFocus()
                root._pressed = true
                longPress = false
                moved = false
                vx = 0
                vy = 0
                lastScene = mapToItem(root, mouse.x, mouse.y)
                lastTime = CallViewGeometry.nowMs()
            }
            onPressAndHold: {
                if (!moved)
                    longPress = true
            }
            onPositionChanged: mouse => {
                const scene = mapToItem(root, mouse.x, mouse.y)
                const dx = scene.x - lastScene.x
                const dy = scene.y - lastScene.y
                if (!root._dragging) {
                    if (!longPress && Math.hypot(dx, dy) < Qt.styleHints.startDragDistance)
                        return
                    snapAnimation.stop()
                    root._dragging = true
                    root._pressed = false
                    moved = true
                    startPos = Qt.point(root._posX, root._posY)
                    startTime = CallViewGeometry.nowMs()
                    if (!longPress)
                        Haptics.light()
                }
                const now = CallViewGeometry.nowMs()
                const dt = Math.max(now - lastTime, 1)
                vx = dx * 1000 / dt
                vy = dy * 1000 / dt
                lastTime = now
                root._moveBy(dx, dy)
                lastScene = scene
            }
            onReleased: {
                root._pressed = false
                if (!root._dragging)
                    return
                root._dragging = false
                const elapsed = Math.round(CallViewGeometry.nowMs() - startTime)
                const distance = Math.hypot(root._posX - startPos.x, root._posY - startPos.y)
                if (!longPress && CallViewGeometry.isFlick(distance, elapsed)) {
                    Haptics.medium()
                    root._settle(CallViewGeometry.flickCorner(Qt.point(vx, vy), root._corner))
                    return
                }
                root._settle(CallViewGeometry.nearestCorner(Qt.point(root._posX, root._posY), root.width, root._w))
            }
            onCanceled: {
                root._pressed = false
                if (root._dragging) {
                    root._dragging = false
                    root._settle(CallViewGeometry.nearestCorner(Qt.point(root._posX, root._posY), root.width, root._w))
                }
            }
            onClicked: {
                if (!moved && !longPress)
                    tapWait.restart()
            }
            onDoubleClicked: {
                tapWait.stop()
                root.toggleSize()
            }
            Timer {
                id: tapWait
                interval: Qt.styleHints.mouseDoubleClickInterval // qmllint disable type
                onTriggered: {
                    Haptics.light()
                    root.tapped()
                }
            }
        }

        PinchHandler {
            id: pinch
            target: null
            enabled: !root.disableDrag
            property size startSize
            onActiveChanged: {
                if (active) {
                    snapAnimation.stop()
                    sizeAnimation.stop()
                    startSize = Qt.size(root._w, root._h)
                    root._scaling = true
                    Haptics.light()
                } else if (root._scaling) {
                    root._scaling = false
                    const large = CallViewGeometry.pinchEndsLarge(Qt.size(root._w, root._h), root.smallSize, root.largeSize)
                    root._large = large
                    Haptics.medium()
                    root._animateSize(large ? root.largeSize : root.smallSize)
                }
            }
            onActiveScaleChanged: {
                if (!root._scaling || !CallViewGeometry.pinchAccepted(rotation * Math.PI / 180))
                    return
                const s = CallViewGeometry.pinchSize(startSize, activeScale, Qt.size(root.minWidth, root.minHeight),
                                                     Qt.size(root.maxWidth, root.maxHeight))
                root._w = s.width
                root._h = s.height
            }
        }
    }
}
