import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// A picture: 240 wide, as high as its shape asks within 80 to 360, a grey
// box with a spinner while it loads and "Image unavailable" when it cannot
// be shown. A tap opens it full screen, where it zooms with the wheel or a
// pinch and moves by dragging.
Item {
    id: bubble

    required property var media
    required property bool isMe

    readonly property string imageUrl: media.imageUrl || ""

    implicitWidth: 240
    implicitHeight: (bubble.media.boxHeight || 240) + TovanaTheme.space2

    Rectangle {
        id: frame
        width: 240
        height: bubble.media.boxHeight || 240
        radius: TovanaTheme.radius3
        color: TovanaTheme.faintFill
        border.width: 1.5
        border.color: bubble.isMe ? TovanaTheme.alpha(TovanaTheme.brand, 0.3) : TovanaTheme.cardBorder
        clip: true

        Image {
            id: picture
            objectName: "picture"
            anchors.fill: parent
            anchors.margins: 1.5
            source: bubble.imageUrl
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
            sourceSize.width: 480
        }
        TvSpinner {
            anchors.centerIn: parent
            visible: picture.status === Image.Loading
            diameter: 24
            strokeWidth: 2
            color: TovanaTheme.brand
        }
        Column {
            objectName: "unavailable"
            anchors.centerIn: parent
            visible: picture.status === Image.Error || bubble.imageUrl.length === 0
            spacing: TovanaTheme.space1
            TvIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "broken_image"
                size: 32
                width: 32
                height: 32
                color: TovanaTheme.textHint
            }
            TvText {
                role: "caption"
                color: TovanaTheme.textSecondary
                text: "Image unavailable"
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: viewer.open()
        }
        TvButtonFeedback {
            radius: frame.radius
            toolTip: "Open picture"
            onActivated: viewer.open()
        }
    }

    T.Popup {
        id: viewer
        objectName: "imageViewer"
        parent: T.Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        focus: true
        padding: 0
        closePolicy: T.Popup.CloseOnEscape
        T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.87) }
        background: Item {}
        onClosed: zoom.scale = 1

        Flickable {
            id: pan
            anchors.fill: parent
            contentWidth: Math.max(width, zoom.width * zoom.scale)
            contentHeight: Math.max(height, zoom.height * zoom.scale)
            clip: true
            Image {
                id: zoom
                objectName: "zoomedPicture"
                width: pan.width
                height: pan.height
                transformOrigin: Item.TopLeft
                x: Math.max(0, (pan.contentWidth - width * scale) / 2)
                y: Math.max(0, (pan.contentHeight - height * scale) / 2)
                source: viewer.opened ? bubble.imageUrl : ""
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            TapHandler { onTapped: viewer.close() }
            WheelHandler {
                onWheel: function(event) {
                    zoom.scale = Math.max(1, Math.min(5, zoom.scale * (event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)))
                }
            }
            PinchHandler {
                target: null
                onActiveScaleChanged: zoom.scale = Math.max(1, Math.min(5, activeScale))
            }
        }
        TvSpinner {
            anchors.centerIn: parent
            visible: zoom.status === Image.Loading
            diameter: 32
            strokeWidth: 3
            color: TovanaTheme.white
        }
        TvIcon {
            anchors.centerIn: parent
            visible: zoom.status === Image.Error || (viewer.opened && bubble.imageUrl.length === 0)
            name: "broken_image"
            size: 64
            width: 64
            height: 64
            color: TovanaTheme.whiteAt(0.54)
        }
        AppIconButton {
            objectName: "closeViewerButton"
            anchors.right: parent.right
            anchors.rightMargin: TovanaTheme.space4
            anchors.top: parent.top
            anchors.topMargin: TovanaTheme.space2
            icon: "close"
            color: TovanaTheme.white
            toolTip: "Close"
            onPressed: viewer.close()
        }
    }
}
