import QtQuick
import Qt5Compat.GraphicalEffects
import Tovana.Design

// The proposed group: one square tile per member, blurred until that member
// accepts, and the decline and accept buttons under them.
Column {
    id: root

    property var members: []
    property int columns: 2
    property bool showActions: false
    property bool hasAccepted: false
    signal accept()
    signal decline()

    readonly property real tileSide: Math.max(40, (width - 2 * TovanaTheme.space6 - TovanaTheme.space3 * (columns - 1)) / columns)
    spacing: TovanaTheme.space6

    Flow {
        objectName: "groupTiles"
        width: root.columns * root.tileSide + (root.columns - 1) * spacing
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: TovanaTheme.space3

        Repeater {
            model: root.members
            delegate: Rectangle {
                id: tile
                required property var modelData
                width: root.tileSide
                height: root.tileSide
                radius: TovanaTheme.radius4
                clip: true
                color: Qt.hsla(modelData.hue / 360, 0.40, 0.35, 1)
                border.width: 2
                border.color: modelData.isCurrentUser ? TovanaTheme.accentBlue
                              : modelData.accepted ? TovanaTheme.success : TovanaTheme.whiteAt(0.15)
                Behavior on border.color { ColorAnimation { duration: 600 } }

                Item {
                    id: face
                    anchors.fill: parent
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            orientation: Gradient.Vertical
                            GradientStop { position: 0; color: Qt.hsla(tile.modelData.hue / 360, 0.40, 0.35, 1) }
                            GradientStop { position: 1; color: Qt.hsla(((tile.modelData.hue + 40) % 360) / 360, 0.50, 0.25, 1) }
                        }
                    }
                    Text {
                        anchors.centerIn: parent
                        text: tile.modelData.initial
                        textFormat: Text.PlainText
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSize4xl
                        font.bold: true
                    }
                    Image {
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: tile.modelData.imageUrl
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    layer.enabled: !tile.modelData.shownAccepted
                    layer.effect: FastBlur { radius: 40 }
                }
                Rectangle {
                    anchors.fill: parent
                    visible: tile.modelData.declined
                    color: TovanaTheme.blackAt(0.6)
                    TvIcon { anchors.centerIn: parent; name: "close"; size: 28; color: TovanaTheme.white }
                }
                Text {
                    visible: tile.modelData.isCurrentUser
                    anchors { left: parent.left; top: parent.top; margins: TovanaTheme.space2 }
                    text: "You"
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeXs
                    font.bold: true
                }
                Rectangle {
                    visible: tile.modelData.accepted && !tile.modelData.isCurrentUser
                    anchors { right: parent.right; top: parent.top; margins: TovanaTheme.space2 }
                    width: 22; height: 22; radius: 11
                    color: TovanaTheme.success
                    TvIcon { anchors.centerIn: parent; name: "check_circle"; size: 14; color: TovanaTheme.white }
                }
                Text {
                    visible: !tile.modelData.accepted && !tile.modelData.declined && !tile.modelData.isCurrentUser
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: nameBar.top; bottomMargin: TovanaTheme.space2 }
                    text: "Waiting..."
                    color: TovanaTheme.whiteAt(0.8)
                    font.pixelSize: TovanaTheme.fontSizeXs
                }
                Rectangle {
                    id: nameBar
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 28
                    color: TovanaTheme.blackAt(0.45)
                    Text {
                        anchors.fill: parent
                        anchors.margins: TovanaTheme.space1
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: tile.modelData.barName
                        textFormat: Text.PlainText
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeSm
                    }
                }
            }
        }
    }

    Row {
        visible: root.showActions
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: TovanaTheme.space8

        Rectangle {
            objectName: "declineButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 56; height: 56; radius: 28
            color: TovanaTheme.strongFill
            border.color: TovanaTheme.cardBorder
            TvIcon { anchors.centerIn: parent; name: "close"; size: 24; color: TovanaTheme.textPrimary }
            TapHandler { onTapped: root.decline() }
        }
        Rectangle {
            objectName: "acceptButton"
            width: 72; height: 72; radius: 36
            color: root.hasAccepted ? TovanaTheme.textTertiary : TovanaTheme.success
            Behavior on color { ColorAnimation { duration: 300 } }
            TvIcon { anchors.centerIn: parent; name: root.hasAccepted ? "check_circle" : "check_circle_outline"; size: 32; color: TovanaTheme.white }
            TapHandler { enabled: !root.hasAccepted; onTapped: root.accept() }
        }
    }
}
