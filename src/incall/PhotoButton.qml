import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.InCall

// The camera button of the call's utility bar, with the approve or decline
// bubble while the partner asks for photos.
Item {
    id: root

    required property PhotoFeature feature

    implicitWidth: 48
    implicitHeight: 48

    RoundButton {
        id: button
        objectName: "cameraButton"
        anchors.fill: parent
        text: root.feature.isCountdownActive ? "\u23F1" : "\uD83D\uDCF7"
        palette.button: root.feature.photosApproved ? TovanaTheme.whiteAt(1) : TovanaTheme.blackAt(0.5)
        palette.buttonText: root.feature.isRequestPending ? TovanaTheme.warning : TovanaTheme.ink
        onClicked: root.feature.onPhotoButtonTap()
    }

    Column {
        objectName: "consentBubble"
        visible: root.feature.hasIncomingRequest
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        spacing: TovanaTheme.space1
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: TovanaTheme.space2
            RoundButton {
                objectName: "approveButton"
                width: 32
                height: 32
                text: "\u2713"
                palette.button: TovanaTheme.success
                onClicked: root.feature.approvePhotoRequest()
            }
            RoundButton {
                objectName: "denyButton"
                width: 32
                height: 32
                text: "\u2715"
                palette.button: TovanaTheme.danger
                onClicked: root.feature.denyPhotoRequest()
            }
        }
        Label {
            text: "Approve photos?"
            color: TovanaTheme.whiteAt(1)
            font.pixelSize: TovanaTheme.fontSizeXs
        }
    }
}
