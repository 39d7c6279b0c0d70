import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// "Send Attachment": a picture from the gallery or the camera. Choosing
// closes the sheet first; dismissing it does nothing.
T.Popup {
    id: sheet

    signal chosen(string source)

    parent: T.Overlay.overlay
    width: parent ? Math.min(parent.width, TovanaTheme.sheetMaxWidth) : 0
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.4) }

    background: Rectangle {
        color: TovanaTheme.modalBg
        radius: TovanaTheme.radius5
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Column {
        topPadding: TovanaTheme.space3
        bottomPadding: TovanaTheme.space8
        spacing: TovanaTheme.space5

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 4
            radius: TovanaTheme.radius0_5
            color: TovanaTheme.strongFill
        }
        TvText {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "listTitle"
            font.pixelSize: TovanaTheme.fontSizeLg
            font.weight: Font.DemiBold
            color: TovanaTheme.textPrimary
            text: "Send Attachment"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: TovanaTheme.space10 * 2

            Repeater {
                model: [
                    { source: "gallery", label: "Gallery", icon: "photo_library", accent: TovanaTheme.accentBlue },
                    { source: "camera", label: "Camera", icon: "photo_camera", accent: TovanaTheme.likePink }
                ]
                delegate: Column {
                    id: option
                    required property var modelData
                    objectName: modelData.source + "Option"
                    spacing: TovanaTheme.space2
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 60
                        height: 60
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: TovanaTheme.alpha(option.modelData.accent, 0.15)
                        }
                        TvIcon {
                            anchors.centerIn: parent
                            name: option.modelData.icon
                            size: 28
                            width: 28
                            height: 28
                            color: option.modelData.accent
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: sheet.choose(option.modelData.source)
                        }
                        TvButtonFeedback {
                            radius: width / 2
                            toolTip: option.modelData.label
                            onActivated: sheet.choose(option.modelData.source)
                        }
                    }
                    TvText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        role: "caption"
                        color: TovanaTheme.textPrimary
                        text: option.modelData.label
                    }
                }
            }
        }
    }

    function choose(source) {
        sheet.close()
        sheet.chosen(source)
    }
}
