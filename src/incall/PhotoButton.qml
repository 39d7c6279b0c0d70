import QtQuick
import Tovana.Design
import Tovana.Call
import Tovana.InCall

// The camera button of the call's utility bar: a timer while the shared
// countdown runs, the camera otherwise; lit once photos are approved (its
// icon orange while a new request waits), with the approve or decline bubble
// above it while the partner asks for photos.
Item {
    id: root

    required property PhotoFeature feature
    // Who asks for the photo, named in the bubble; empty names nobody.
    property string askerName: ""

    implicitWidth: 56
    implicitHeight: 56

    UtilityButton {
        id: button
        objectName: "photoButton"
        anchors.fill: parent
        icon: root.feature.isCountdownActive ? "timer" : "photo_camera"
        isActive: root.feature.photosApproved
        toolTip: "Photo"
        activeIconColor: root.feature.isRequestPending ? TovanaTheme.warning : TovanaTheme.black
        onTapped: {
            Haptics.light()
            root.feature.onPhotoButtonTap()
        }
    }

    // On a dark scrim, so it reads over any video.
    Rectangle {
        objectName: "consentScrim"
        visible: bubble.visible
        anchors.fill: bubble
        anchors.margins: -TovanaTheme.space2
        radius: TovanaTheme.radius3
        color: TovanaTheme.blackAt(0.75)
    }

    Column {
        id: bubble
        objectName: "consentBubble"
        visible: root.feature.hasIncomingRequest
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        spacing: TovanaTheme.space1
        Text {
            objectName: "consentAsker"
            visible: root.askerName.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.askerName + " asks for a photo"
            textFormat: Text.PlainText
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeXs
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Repeater {
                model: [
                    { name: "approveButton", icon: "check", fill: TovanaTheme.success, approve: true },
                    { name: "denyButton", icon: "close", fill: TovanaTheme.danger, approve: false }
                ]
                delegate: Rectangle {
                    required property var modelData
                    objectName: modelData.name
                    width: 32
                    height: 32
                    radius: 16
                    color: modelData.fill
                    border.width: 1
                    border.color: TovanaTheme.whiteAt(0.6)
                    CallIcon {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        name: parent.modelData.icon
                        color: TovanaTheme.white
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (parent.modelData.approve)
                                root.feature.approvePhotoRequest()
                            else
                                root.feature.denyPhotoRequest()
                        }
                    }
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Approve photos?"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeXs
            font.weight: Font.DemiBold
        }
    }
}
