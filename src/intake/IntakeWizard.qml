import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Foundation
import Tovana.Intake

// The questionnaire's page: the current question's page, the photo step
// after the first phase, and the busy veil while the answers are saved.
// The route's arguments name the origin and the phase; it closes with true
// only from completion.
Rectangle {
    id: root
    objectName: "intakeWizard"

    property string origin: "connectGate"
    property int phase: 1
    property var initialRequest: ({})
    readonly property alias controller: wizard

    color: TovanaTheme.brand
    implicitWidth: 800
    implicitHeight: 600
    focus: true

    IntakeWizardState {
        id: wizard
        services: AppServices
        origin: root.origin
        phase: root.phase
        initialRequest: root.initialRequest
    }
    Component.onCompleted: wizard.start()

    // A tap outside a text field leaves the field.
    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            root.forceActiveFocus()
            mouse.accepted = false
        }
    }

    TvSpinner {
        objectName: "loadingSpinner"
        anchors.centerIn: parent
        visible: !wizard.ready
        color: TovanaTheme.white
        diameter: 36
        strokeWidth: 3
    }

    // The page on show. It follows the wizard a turn later, so that the page
    // whose own action moved the wizard on is not destroyed inside it; a new
    // question always gets a new page.
    property string shownKind: ""
    function showCurrent() {
        root.shownKind = ""
        root.shownKind = wizard.pageKind
    }
    Connections {
        target: wizard
        function onPageChanged() { showLater.restart() }
        function onReadyChanged() { showLater.restart() }
    }
    Timer {
        id: showLater
        interval: 0
        onTriggered: root.showCurrent()
    }

    Loader {
        id: page
        objectName: "intakePage"
        anchors.fill: parent
        sourceComponent: {
            switch (root.shownKind) {
            case "dob": return dobPage
            case "radio": return radioPage
            case "select": return selectPage
            case "question": return questionPage
            case "photo": return photoPage
            }
            return null
        }
    }
    Component { id: dobPage; IntakeDobPage { wizard: root.controller } }
    Component { id: radioPage; IntakeRadioPage { wizard: root.controller } }
    Component { id: selectPage; IntakeSelectPage { wizard: root.controller } }
    Component { id: questionPage; IntakeQuestionPage { wizard: root.controller } }
    Component { id: photoPage; IntakeProfilePicturePage { wizard: root.controller } }

    // Escape and the window's back go through the wizard's back.
    Keys.onEscapePressed: wizard.back()

    Rectangle {
        objectName: "savingVeil"
        anchors.fill: parent
        visible: wizard.saving
        color: TovanaTheme.blackAt(0.4)
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        TvSpinner { anchors.centerIn: parent; color: TovanaTheme.white; diameter: 36; strokeWidth: 3 }
    }

    Popup {
        id: successDialog
        objectName: "successDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: wizard.successDialogOpen
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        onClosed: wizard.dismissSuccessDialog()
        padding: TovanaTheme.space6
        background: Rectangle { radius: TovanaTheme.radius4; color: TovanaTheme.modalBg }
        contentItem: Column {
            spacing: TovanaTheme.space2
            TvIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "check_circle"; color: TovanaTheme.success; size: 48 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Profile updated"
                color: TovanaTheme.textPrimary
                font.pixelSize: TovanaTheme.fontSizeLg
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Your info has been saved successfully."
                color: TovanaTheme.textSecondary
                font.pixelSize: TovanaTheme.fontSizeSm
            }
        }
    }
}
