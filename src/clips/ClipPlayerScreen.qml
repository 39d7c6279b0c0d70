import QtQuick
import Tovana.Design
import Tovana.Foundation
import Tovana.Clips
import Tovana.Shell

// One session clip, full screen and looping, with controls a tap shows and
// hides. Opened from a session's clips tab with the clip's record.
Rectangle {
    id: root

    // The clip as the backend sends it.
    property var clip: ({})
    readonly property ClipPlayerController controller: player

    color: TovanaTheme.black
    implicitWidth: 400
    implicitHeight: 600

    ClipPlayerController {
        id: player
        services: AppServices
        clip: root.clip
    }

    Component.onCompleted: player.open()
    Component.onDestruction: player.close()

    function leave() {
        AppNavigator.pop()
    }

    focus: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            root.leave()
        } else if (event.key === Qt.Key_Space && player.initialized) {
            event.accepted = true
            player.togglePlayPause()
        }
    }

    // A tap no control takes shows or hides the controls.
    TapHandler {
        onTapped: player.toggleControls()
    }

    // Loading: the thumbnail under a spinner.
    Image {
        anchors.fill: parent
        visible: !player.hasError && !player.initialized && player.thumbnail.length > 0
        source: player.thumbnail
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    TvSpinner {
        objectName: "loading"
        anchors.centerIn: parent
        visible: !player.hasError && !player.initialized
        diameter: 36
        strokeWidth: 3
    }

    // Playing: the picture in a square frame, centred.
    ClipVideoSurface {
        id: video
        objectName: "video"
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height)
        height: width
        visible: player.initialized && !player.hasError
        onSinkReady: player.bindSurface(video.videoSink)
    }

    Column {
        objectName: "errorView"
        anchors.centerIn: parent
        visible: player.hasError
        spacing: TovanaTheme.space3
        TvIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error_outline"
            size: 48
            width: 48
            height: 48
            color: TovanaTheme.danger
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Unable to play clip"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeLg
        }
        AppTextButton {
            objectName: "goBack"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Go back"
            color: TovanaTheme.brand
            onPressed: root.leave()
        }
    }

    // The top bar: close.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 96
        visible: player.showControls
        gradient: Gradient {
            GradientStop { position: 0.0; color: TovanaTheme.blackAt(0.6) }
            GradientStop { position: 1.0; color: TovanaTheme.blackAt(0) }
        }
        AppIconButton {
            objectName: "closeButton"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: TovanaTheme.space3
            icon: "close"
            color: TovanaTheme.white
            toolTip: "Close"
            onPressed: root.leave()
        }
    }

    // Pause or play, once the player is ready.
    Rectangle {
        objectName: "playPause"
        anchors.centerIn: parent
        width: 80
        height: 80
        radius: 40
        visible: player.showControls && player.initialized
        color: TovanaTheme.blackAt(0.5)
        TvIcon {
            anchors.centerIn: parent
            name: player.isPlaying ? "pause" : "play_arrow"
            size: 48
            width: 48
            height: 48
            color: TovanaTheme.white
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: player.togglePlayPause()
        }
        TvButtonFeedback {
            toolTip: player.isPlaying ? "Pause" : "Play"
            onActivated: player.togglePlayPause()
        }
    }

    // The bottom panel: caption, category and length.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: panel.implicitHeight + TovanaTheme.space10 * 2
        visible: player.showControls
        gradient: Gradient {
            GradientStop { position: 0.0; color: TovanaTheme.blackAt(0) }
            GradientStop { position: 1.0; color: TovanaTheme.blackAt(0.7) }
        }
        Column {
            id: panel
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: TovanaTheme.space6
            width: Math.min(parent.width - TovanaTheme.pageGutter * 2, TovanaTheme.formColumnWidth)
            spacing: TovanaTheme.space2

            Text {
                objectName: "caption"
                width: parent.width
                visible: player.caption.length > 0
                text: player.caption
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.4
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeBase
            }
            Row {
                spacing: TovanaTheme.space3
                Rectangle {
                    width: chip.implicitWidth + TovanaTheme.space3 * 2
                    height: chip.implicitHeight + TovanaTheme.space1 * 2
                    radius: height / 2
                    color: TovanaTheme.whiteAt(0.2)
                    Text {
                        id: chip
                        anchors.centerIn: parent
                        text: player.categoryChip
                        textFormat: Text.PlainText
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeXs
                    }
                }
                Text {
                    objectName: "duration"
                    anchors.verticalCenter: parent.verticalCenter
                    text: player.durationLabel
                    color: TovanaTheme.whiteAt(0.8)
                    font.pixelSize: TovanaTheme.fontSizeXs
                }
            }
        }
    }
}
