import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Tovana.Design
import Tovana.Foundation
import Tovana.Intake

// The photo step after the first phase: add a photo from a file or the
// camera, or leave it for later where that is a choice (not on the road to a
// match, which asks for the photo next). It passes by itself when a photo is
// stored.
Rectangle {
    id: root
    objectName: "intakeProfilePicturePage"

    required property IntakeWizardState wizard
    readonly property alias state: photo
    readonly property alias sourceSheet: sourceSheet

    color: TovanaTheme.brand

    IntakeProfilePicturePageState {
        id: photo
        services: AppServices
        onCompleted: root.wizard.finish()
    }
    Component.onCompleted: photo.start()

    function openSourceSheet() {
        if (!photo.uploading)
            sourceSheet.open()
    }

    TvSpinner {
        objectName: "checkingSpinner"
        anchors.centerIn: parent
        visible: photo.checkingExisting
        color: TovanaTheme.white
        diameter: 36
        strokeWidth: 3
    }

    IntakeHeader {
        id: header
        visible: !photo.checkingExisting
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Add a Profile Photo"
        questionIndex: root.wizard.questionCount
        totalQuestions: root.wizard.totalSteps
        showSkip: root.wizard.photoOptional
        skipLabel: "Skip for Now"
        onBack: root.wizard.back()
        onSkip: root.wizard.finish()
    }

    TvContentColumn {
        visible: !photo.checkingExisting
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom

        Column {
            width: parent.width
            spacing: TovanaTheme.space5

            IntakeInfoBox {
                width: parent.width
                text: root.wizard.photoOptional
                      ? "Adding a photo helps personalize your experience. You can always change it later in settings."
                      : "A profile photo is needed to start matching. You can always change it later in settings."
            }

            Item {
                id: circle
                objectName: "photoCircle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 180
                height: 180
                property real pulse: 1
                scale: photo.hasChosenPhoto ? 1 : pulse
                SequentialAnimation {
                    running: !photo.hasChosenPhoto && circle.visible && ActivityMonitor.decorationsRunning
                    loops: Animation.Infinite
                    NumberAnimation { target: circle; property: "pulse"; to: 1.05; duration: 1500; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: circle; property: "pulse"; to: 1; duration: 1500; easing.type: Easing.InOutQuad }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: TovanaTheme.whiteAt(0.12)
                }
                Rectangle {
                    id: disc
                    anchors.centerIn: parent
                    width: 160
                    height: 160
                    radius: 80
                    color: TovanaTheme.whiteAt(0.2)
                    border.width: 3
                    border.color: TovanaTheme.white
                    clip: true
                    Image {
                        id: photoImage
                        objectName: "photoImage"
                        anchors.fill: parent
                        anchors.margins: 3
                        visible: photo.hasPhoto
                        source: photo.photo
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        // Round, as the circle it sits in.
                        layer.enabled: true
                        layer.effect: OpacityMask {
                            maskSource: Rectangle {
                                width: photoImage.width
                                height: photoImage.height
                                radius: width / 2
                            }
                        }
                    }
                    TvIcon {
                        anchors.centerIn: parent
                        visible: !photo.hasPhoto
                        name: "person_outline"
                        color: TovanaTheme.white
                        size: 72
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        visible: photo.uploading
                        color: TovanaTheme.blackAt(0.5)
                        TvSpinner { anchors.centerIn: parent; color: TovanaTheme.white; diameter: 32; strokeWidth: 3 }
                    }
                }
                Rectangle {
                    visible: !photo.hasChosenPhoto && !photo.uploading
                    anchors.right: disc.right
                    anchors.bottom: disc.bottom
                    width: 40
                    height: 40
                    radius: 20
                    color: TovanaTheme.white
                    TvIcon { anchors.centerIn: parent; name: "photo_camera"; color: TovanaTheme.brand; size: 20 }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !photo.uploading
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.openSourceSheet()
                }
                TvButtonFeedback { toolTip: "Add a photo"; onActivated: root.openSourceSheet() }
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: photo.hasPhoto ? "Tap to change photo" : "Tap to add your photo"
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeBase
            }

            TvButton {
                objectName: "addPhotoButton"
                width: parent.width
                variant: TvButton.Outline
                label: photo.hasChosenPhoto ? "Change Photo" : "Add Photo"
                enabled: !photo.uploading
                onPressed: root.openSourceSheet()
            }

            AppTextButton {
                objectName: "laterButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.wizard.photoOptional
                label: "I'll do this later"
                color: TovanaTheme.whiteAt(0.85)
                onPressed: root.wizard.finish()
            }
        }
    }

    Popup {
        id: sourceSheet
        objectName: "photoSourceSheet"
        parent: Overlay.overlay
        modal: true
        focus: true
        width: Math.min(parent ? parent.width : 400, TovanaTheme.sheetMaxWidth)
        x: parent ? (parent.width - width) / 2 : 0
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
            spacing: TovanaTheme.space1
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 40
                height: 4
                radius: 2
                color: TovanaTheme.divider
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: TovanaTheme.space2
                Layout.bottomMargin: TovanaTheme.space2
                text: "Add Profile Photo"
                color: TovanaTheme.brand
                font.pixelSize: TovanaTheme.fontSizeLg
                font.weight: Font.DemiBold
            }
            SourceRow {
                objectName: "takePhoto"
                icon: "photo_camera"
                title: "Take Photo"
                subtitle: "Use your camera"
                onChosen: photo.pickImage("camera")
            }
            SourceRow {
                objectName: "chooseFromGallery"
                icon: "photo_library"
                title: "Choose from Gallery"
                subtitle: "Select an existing photo"
                onChosen: photo.pickImage("gallery")
            }
        }
    }

    component SourceRow: Item {
        id: row
        property string icon
        property string title
        property string subtitle
        signal chosen()
        function activate() {
            root.sourceSheet.close()
            row.chosen()
        }
        Layout.fillWidth: true
        implicitHeight: 60
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: TovanaTheme.space4
            anchors.rightMargin: TovanaTheme.space4
            spacing: TovanaTheme.space3
            TvIcon { name: row.icon; size: 24; width: 24; height: 24; color: TovanaTheme.brand }
            Column {
                Layout.fillWidth: true
                Text { text: row.title; color: TovanaTheme.textPrimary; font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold }
                Text { text: row.subtitle; color: TovanaTheme.textSecondary; font.pixelSize: TovanaTheme.fontSizeSm }
            }
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.activate() }
        TvButtonFeedback { radius: TovanaTheme.radius3; veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.04); toolTip: row.title; onActivated: row.activate() }
    }

    TvFileDialog {
        id: files
        title: "Choose a photo"
        nameFilters: ["Images (*.jpg *.jpeg *.png *.webp *.gif)"]
        onAccepted: photo.chooseGalleryFile(selectedFile)
        onRejected: photo.cancelGallery()
    }
    Connections {
        target: photo
        function onGalleryRequested() { files.open() }
    }
}
