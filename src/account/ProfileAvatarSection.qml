import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Account

// The editor's photo: the picture in a turning ring, the camera badge, and
// the source sheet (camera, a file, removal).
ColumnLayout {
    id: root

    required property ProfileEditController controller

    spacing: TovanaTheme.space3

    function openSourceSheet() {
        if (!root.controller.isUploadingImage)
            sourceSheet.open()
    }

    Item {
        id: avatar
        objectName: "avatar"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 136
        Layout.preferredHeight: 136

        Rectangle {
            id: ring
            anchors.fill: parent
            radius: width / 2
            gradient: Gradient {
                GradientStop { position: 0; color: TovanaTheme.brand }
                GradientStop { position: 0.5; color: TovanaTheme.voicePink }
                GradientStop { position: 1; color: TovanaTheme.deepBrand }
            }
            RotationAnimator on rotation {
                objectName: "ringTurn"
                from: 0
                to: 360
                duration: 3000
                loops: Animation.Infinite
                // A decoration: it turns while the person uses the window and
                // rests with it, since every turn redraws the whole window.
                running: root.visible && ActivityMonitor.decorationsRunning
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: 130
            height: 130
            radius: 65
            color: TovanaTheme.scaffoldBg
        }
        Rectangle {
            id: photoCircle
            anchors.centerIn: parent
            width: 120
            height: 120
            radius: 60
            color: TovanaTheme.avatarFallbackBg
            border.width: 2
            border.color: TovanaTheme.whiteAt(0.8)

            TvIcon {
                anchors.centerIn: parent
                visible: !picture.ready
                name: "person_outline"
                size: 50
                width: 50
                height: 50
                color: TovanaTheme.textTertiary
            }
            TvRoundImage {
                id: picture
                objectName: "photo"
                anchors.fill: parent
                anchors.margins: 2
                source: root.controller.photoSource
            }
        }
        Rectangle {
            objectName: "uploadOverlay"
            anchors.centerIn: parent
            width: 120
            height: 120
            radius: 60
            visible: root.controller.isUploadingImage
            color: TovanaTheme.blackAt(0.5)
            TvSpinner { anchors.centerIn: parent; color: TovanaTheme.white }
        }
        Rectangle {
            visible: !root.controller.isUploadingImage
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            width: 36
            height: 36
            radius: 18
            color: TovanaTheme.brand
            border.width: 3
            border.color: TovanaTheme.scaffoldBg
            TvIcon { anchors.centerIn: parent; name: "videocam"; size: 16; width: 16; height: 16; color: TovanaTheme.white }
        }
        MouseArea {
            anchors.fill: parent
            enabled: !root.controller.isUploadingImage
            cursorShape: Qt.PointingHandCursor
            onClicked: root.openSourceSheet()
        }
        TvButtonFeedback {
            toolTip: "Change photo"
            veilColor: "transparent"
            onActivated: root.openSourceSheet()
        }
    }

    TvText {
        Layout.alignment: Qt.AlignHCenter
        text: root.controller.isUploadingImage ? "Uploading..." : "Tap to change photo"
        role: "bodySmall"
        color: TovanaTheme.textSecondary
        MouseArea { anchors.fill: parent; onClicked: root.openSourceSheet() }
    }

    Popup {
        id: sourceSheet
        objectName: "photoSourceSheet"
        parent: Overlay.overlay
        modal: true
        // Open, the sheet takes the keys: Escape closes it and nothing behind.
        focus: true
        width: Math.min(parent ? parent.width : 400, TovanaTheme.sheetMaxWidth)
        x: parent ? (parent.width - width) / 2 : 0
        // Follows its rows (the popup alone keeps the height it first had).
        height: Math.min(parent ? parent.height : 0, contentItem.implicitHeight + topPadding + bottomPadding)
        y: parent ? parent.height - height : 0
        padding: TovanaTheme.space3
        bottomPadding: TovanaTheme.space8
        background: Rectangle {
            color: TovanaTheme.modalBg
            radius: TovanaTheme.radius5
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: TovanaTheme.radius5
                color: TovanaTheme.modalBg
            }
        }
        contentItem: ColumnLayout {
            spacing: 0
            SourceRow {
                objectName: "takePhoto"
                icon: "videocam"
                title: "Take Photo"
                onChosen: root.controller.takePhoto()
            }
            SourceRow {
                objectName: "chooseFromGallery"
                icon: "inbox"
                title: "Choose from Gallery"
                onChosen: root.controller.chooseFromGallery()
            }
            SourceRow {
                objectName: "removePhoto"
                visible: root.controller.hasPhoto
                icon: "delete"
                title: "Remove Photo"
                // The deeper red reads on the white sheet by day.
                tint: TovanaTheme.isDark ? TovanaTheme.danger : TovanaTheme.dangerFill
                onChosen: root.controller.removePhoto()
            }
        }
    }

    component SourceRow: Item {
        id: row
        property string icon
        property string title
        property color tint: TovanaTheme.textPrimary
        signal chosen()
        function activate() {
            sourceSheet.close()
            row.chosen()
        }
        Layout.fillWidth: true
        implicitHeight: 52
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: TovanaTheme.space4
            anchors.rightMargin: TovanaTheme.space4
            spacing: TovanaTheme.space3
            TvIcon {
                name: row.icon
                size: 22
                width: 22
                height: 22
                color: row.tint === TovanaTheme.danger ? TovanaTheme.danger : TovanaTheme.brand
            }
            TvText {
                Layout.fillWidth: true
                text: row.title
                role: "listTitle"
                color: row.tint
            }
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.activate() }
        TvButtonFeedback { radius: TovanaTheme.radius3; veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.04); toolTip: row.title; onActivated: row.activate() }
    }

    TvFileDialog {
        id: files
        title: "Choose a photo"
        nameFilters: ["Images (*.jpg *.jpeg *.png *.webp *.gif)"]
        onAccepted: root.controller.chooseGalleryFile(selectedFile)
        onRejected: root.controller.cancelGallery()
    }
    Connections {
        target: root.controller
        function onGalleryRequested() { files.open() }
    }
}
