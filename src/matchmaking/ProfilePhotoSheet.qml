import QtQuick
import Tovana.Design

// "Add a profile photo to start matching": a picture from the camera or a file.
ConnectSheet {
    id: root

    required property var flow

    Connections {
        target: root.flow
        function onPromptChanged() { if (root.flow.prompt !== "ProfilePhotoGate") root.close() }
    }

    TvIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "videocam"
        size: 40
        color: TovanaTheme.whiteAt(0.8)
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "Add a profile photo to start matching"
        color: TovanaTheme.white
        font.pixelSize: TovanaTheme.fontSizeXl
        font.weight: Font.Bold
        wrapMode: Text.WordWrap
    }
    TvSpinner {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.flow.photo.uploading
        color: TovanaTheme.white
    }
    TvButton {
        width: parent.width
        visible: !root.flow.photo.uploading
        label: "Take Photo"
        onPressed: root.flow.photo.take()
    }
    TvButton {
        width: parent.width
        visible: !root.flow.photo.uploading
        label: "Choose from Gallery"
        variant: TvButton.Outline
        onPressed: files.open()
    }
    TvFileDialog {
        id: files
        nameFilters: ["Images (*.jpg *.jpeg *.png *.webp)"]
        onAccepted: root.flow.photo.upload(selectedFile.toString().replace(/^file:\/\//, "")) // qmllint disable type
    }
}
