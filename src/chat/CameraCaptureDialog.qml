import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Chat
import Tovana.Design

// The desktop camera dialog: the live camera, one photo, "Cancel". A tap
// outside does not close it; Escape cancels like "Cancel". `captured`
// carries the written JPEG file; `cancelled` means no picture.
Popup {
    id: root
    objectName: "cameraCaptureDialog"

    readonly property alias controller: controller

    signal captured(string path)
    signal cancelled()

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    // Takes the keyboard while open, so keys never reach the page under it.
    focus: true
    width: 480
    height: 440
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: TovanaTheme.space4
    Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.55) }

    background: Rectangle {
        radius: TovanaTheme.radius5
        color: TovanaTheme.cameraPanel
        border.width: 1
        border.color: TovanaTheme.whiteAt(0.08)
    }

    onOpened: controller.start()
    onClosed: controller.release()

    CameraCaptureController {
        id: controller
        videoOutput: preview.videoSink
        onPhotoTaken: function(path) {
            root.close()
            root.captured(path)
        }
        onCancelled: {
            root.close()
            root.cancelled()
        }
    }

    contentItem: ColumnLayout {
        spacing: TovanaTheme.space3
        focus: true
        Keys.onEscapePressed: controller.cancel()

        // The camera view, cropped to fill.
        Rectangle {
            objectName: "cameraView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: TovanaTheme.radius3_5
            color: TovanaTheme.cameraBacking
            clip: true

            TvVideoSurface {
                id: preview
                anchors.fill: parent
                visible: controller.cameraReady
            }

            TvSpinner {
                objectName: "cameraStartingSpinner"
                anchors.centerIn: parent
                diameter: 34
                strokeWidth: 3
                color: "white"
                visible: controller.phase === CameraCaptureController.Starting
            }

            Column {
                anchors.centerIn: parent
                spacing: TovanaTheme.space2_5
                visible: controller.cameraUnavailable
                ChatInputBarGlyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 36
                    height: 36
                    name: "camera"
                    color: TovanaTheme.whiteAt(0.35)
                }
                Text {
                    objectName: "cameraUnavailableText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Camera not available"
                    color: TovanaTheme.whiteAt(0.8)
                    font.family: TovanaTheme.fontFamily("packageButtonLabel")
                    font.pixelSize: TovanaTheme.fontSizeBase
                }
            }
        }

        Text {
            objectName: "captureErrorText"
            Layout.fillWidth: true
            visible: controller.errorText.length > 0
            text: controller.errorText
            color: TovanaTheme.cameraError
            font.family: TovanaTheme.fontFamily("packageButtonLabel")
            font.pixelSize: TovanaTheme.fontSizeSm
            horizontalAlignment: Text.AlignHCenter
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                objectName: "cancelButton"
                Layout.preferredWidth: cancelLabel.implicitWidth + 32
                Layout.preferredHeight: 44
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: cancelArea.containsMouse ? TovanaTheme.whiteAt(0.08) : "transparent"
                }
                Text {
                    id: cancelLabel
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: TovanaTheme.whiteAt(0.85)
                    font.family: TovanaTheme.fontFamily("packageButtonLabel")
                    font.pixelSize: TovanaTheme.fontSizeBase
                    font.weight: Font.Medium
                }
                MouseArea {
                    id: cancelArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: controller.cancel()
                }
            }

            Item { Layout.fillWidth: true }

            // The photo pill: enabled only with the camera ready and no capture running.
            Item {
                id: photoButton
                objectName: "photoButton"
                readonly property bool interactive: controller.canCapture
                Layout.preferredWidth: photoRow.implicitWidth + 40
                Layout.preferredHeight: 44
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: photoButton.interactive ? TovanaTheme.brand : TovanaTheme.whiteAt(0.14)
                    Behavior on color { ColorAnimation { duration: 150 } }
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: "white"
                        opacity: photoArea.pressed && photoButton.interactive ? 0.18
                                 : photoArea.containsMouse && photoButton.interactive ? 0.08 : 0
                    }
                }
                Row {
                    id: photoRow
                    anchors.centerIn: parent
                    spacing: TovanaTheme.space2
                    ChatInputBarGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: "camera"
                        color: photoButton.interactive ? "white" : TovanaTheme.whiteAt(0.5)
                        visible: !controller.isTakingPhoto
                    }
                    TvSpinner {
                        anchors.verticalCenter: parent.verticalCenter
                        diameter: 16
                        strokeWidth: 2
                        color: "white"
                        visible: controller.isTakingPhoto
                    }
                    Text {
                        objectName: "photoButtonLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: controller.photoButtonLabel
                        color: photoButton.interactive || controller.isTakingPhoto ? "white" : TovanaTheme.whiteAt(0.5)
                        font.family: TovanaTheme.fontFamily("packageButtonLabel")
                        font.pixelSize: TovanaTheme.fontSizeBase
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: photoArea
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: photoButton.interactive
                    cursorShape: Qt.PointingHandCursor
                    onClicked: controller.capture()
                }
            }
        }
    }
}
