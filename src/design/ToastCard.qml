import QtQuick
import Tovana.Design

// One toast: a blurred dark card with a coloured icon badge and up to three
// lines of message. It slides up and fades in once; it leaves at once when
// AppToast drops it.
Item {
    id: root

    property string message
    property int type: AppToast.Info
    property int position: AppToast.Bottom
    property Item backdrop: null
    // The lowest a bottom toast may reach (the top of the snack bar showing).
    property real bottomLimit: Infinity

    readonly property color typeColor: AppToast.colorOf(type)
    readonly property real slideOffset: height

    x: 16
    width: parent ? parent.width - 32 : 320
    height: card.implicitHeight
    y: {
        if (!parent)
            return 0
        switch (position) {
        case AppToast.Top: return 50
        case AppToast.Center: return (parent.height - height) / 2
        default: return Math.min(parent.height - 50, bottomLimit) - height
        }
    }

    opacity: 0
    transform: Translate { id: slide; y: root.slideOffset }

    ParallelAnimation {
        running: true
        NumberAnimation {
            target: root; property: "opacity"; from: 0; to: 1; duration: 300
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: slide; property: "y"; from: root.slideOffset; to: 0; duration: 300
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }

    TvBoxShadow {
        anchors.fill: parent
        radius: TovanaTheme.radius3
        shadows: [{ color: TovanaTheme.alpha(root.typeColor, 0.1), offsetX: 0, offsetY: 4, blurRadius: 20, spread: 0 }]
    }

    // What lies behind the toast, blurred and clipped to its corners; the
    // blur comes in with the first toast, not with the window.
    Loader {
        objectName: "toastBackdrop"
        anchors.fill: parent
        active: root.backdrop !== null
        source: "ToastBackdrop.qml"
        onLoaded: {
            item.toast = root
            item.backdrop = Qt.binding(function() { return root.backdrop })
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        implicitHeight: Math.max(row.implicitHeight, 28) + 16
        radius: TovanaTheme.radius3
        color: TovanaTheme.alpha(TovanaTheme.toastSurface, 0.95)
        border.width: 1
        border.color: TovanaTheme.alpha(root.typeColor, 0.3)

        Row {
            id: row
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space4
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32
            spacing: TovanaTheme.space2

            Rectangle {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                radius: TovanaTheme.radius3_5
                color: TovanaTheme.alpha(root.typeColor, 0.2)
                TvIcon {
                    anchors.centerIn: parent
                    name: AppToast.iconOf(root.type)
                    size: 20
                    width: 20
                    height: 20
                    color: root.typeColor
                }
            }
            Text {
                objectName: "toastMessage"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.width - badge.width - row.spacing)
                text: root.message
                textFormat: Text.PlainText
                color: "white"
                font.family: TovanaTheme.fontFamily("input")
                font.pixelSize: TovanaTheme.fontSizeMd
                font.weight: 500
                font.letterSpacing: 0.25
                lineHeightMode: Text.FixedHeight
                lineHeight: 20
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
    }
}
