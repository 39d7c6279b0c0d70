import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Chat
import Tovana.Design

// The "Add Photo" sheet over the bottom of the window: the library and, when
// a camera action is offered, the camera. The sheet does not close itself
// after an option; with `chatState` set it runs the chat screen's actions:
// close the sheet, then the file dialog or the camera dialog, and the chosen
// picture becomes the pending one.
Popup {
    id: root
    objectName: "attachmentPickerSheet"

    property QtObject chatState: null
    property bool cameraOffered: true
    readonly property alias controller: controller
    readonly property alias fileDialog: fileDialog
    readonly property alias cameraDialog: cameraDialog

    signal libraryRequested()
    signal cameraRequested()
    // A picture the person picked or took (already handed to chatState).
    signal pictureChosen(string path)

    parent: Overlay.overlay
    modal: true
    dim: true
    padding: 0
    // Keeps its form on a wide window: a sheet of readable width, centred.
    width: parent ? Math.min(parent.width, TovanaTheme.sheetMaxWidth) : 420
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Takes the keyboard while open, so Escape reaches it.
    focus: true
    background: Item {}
    Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.35) }

    enter: Transition {
        NumberAnimation { property: "y"; from: root.parent ? root.parent.height : 0; to: root.parent ? root.parent.height - root.height : 0; duration: 260; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: root.parent ? root.parent.height : 0; duration: 200; easing.type: Easing.InCubic }
    }

    function takePicture(path) {
        if (path.length === 0)
            return
        if (root.chatState)
            root.chatState.takePickedImage(path)
        root.pictureChosen(path)
    }

    AttachmentPickerController {
        id: controller
        cameraOffered: root.cameraOffered
        onLibraryChosen: {
            root.libraryRequested()
            if (root.chatState) {
                root.close()
                fileDialog.open()
            }
        }
        onCameraChosen: {
            root.cameraRequested()
            if (root.chatState) {
                root.close()
                cameraDialog.open()
            }
        }
        onCloseRequested: root.close()
    }

    TvFileDialog {
        id: fileDialog
        title: "Choose a photo"
        nameFilters: controller.imageNameFilters
        onAccepted: root.takePicture(controller.localPath(selectedFile))
    }

    CameraCaptureDialog {
        id: cameraDialog
        onCaptured: function(path) { root.takePicture(path) }
    }

    contentItem: Item {
        implicitHeight: sheet.implicitHeight

        Rectangle {
            id: sheet
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            implicitHeight: body.implicitHeight + 28
            height: implicitHeight
            color: "white"
            radius: TovanaTheme.radius6

            // Square lower corners: the sheet meets the window's edge.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }

            ColumnLayout {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: TovanaTheme.space5
                anchors.topMargin: TovanaTheme.space2_5
                spacing: TovanaTheme.space3_5

                // Grab handle.
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 4
                    radius: TovanaTheme.radius0_5
                    color: TovanaTheme.line
                }

                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: "Add Photo"
                        color: TovanaTheme.brand
                        font.family: TovanaTheme.fontFamily("packageButtonLabel")
                        font.pixelSize: TovanaTheme.fontSize2xl
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    Item {
                        objectName: "sheetCloseButton"
                        Layout.preferredWidth: 34
                        Layout.preferredHeight: 34
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: sheetCloseArea.containsMouse ? TovanaTheme.line : TovanaTheme.softSurface
                        }
                        ChatInputBarGlyph {
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            name: "close"
                            color: TovanaTheme.slate
                        }
                        MouseArea {
                            id: sheetCloseArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: controller.tapClose()
                        }
                    }
                }

                RowLayout {
                    objectName: "optionRow"
                    Layout.fillWidth: true
                    Layout.bottomMargin: TovanaTheme.space2
                    spacing: TovanaTheme.space3

                    Repeater {
                        model: controller.options
                        delegate: Item {
                            id: card
                            required property var modelData
                            objectName: "option_" + modelData.key
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.preferredHeight: 112

                            Rectangle {
                                anchors.fill: parent
                                radius: TovanaTheme.radius4_5
                                color: TovanaTheme.alpha(TovanaTheme.brand, optionArea.pressed ? 0.16 : optionArea.containsMouse ? 0.11 : 0.07)
                                border.width: 1
                                border.color: TovanaTheme.alpha(TovanaTheme.brand, 0.18)
                                Behavior on color { ColorAnimation { duration: 120 } }
                            }
                            Column {
                                anchors.centerIn: parent
                                spacing: TovanaTheme.space2_5
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 52
                                    height: 52
                                    radius: TovanaTheme.radius6_5
                                    color: TovanaTheme.brand
                                    ChatInputBarGlyph {
                                        anchors.centerIn: parent
                                        width: 26
                                        height: 26
                                        name: card.modelData.icon
                                        color: "white"
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: card.modelData.label
                                    color: TovanaTheme.ink
                                    font.family: TovanaTheme.fontFamily("packageButtonLabel")
                                    font.pixelSize: TovanaTheme.fontSizeMd
                                    font.weight: Font.Medium
                                }
                            }
                            MouseArea {
                                id: optionArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: controller.choose(card.modelData.key)
                            }
                        }
                    }
                }
            }
        }
    }
}
