import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Parties

// The group room's developer sheet (developer builds only): every state of
// the keep-talking sheet, the time's-up path and the round's switches.
Popup {
    id: root

    required property GroupRoomScreenState callState

    objectName: "debugSheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * TovanaTheme.space4 : 420, 420)
    modal: true
    focus: true
    padding: TovanaTheme.space5
    background: Rectangle {
        radius: TovanaTheme.radius5
        color: TovanaTheme.modalBg
        border.color: TovanaTheme.cardBorder
    }

    function run(action) {
        root.close()
        action()
    }

    contentItem: ColumnLayout {
        spacing: TovanaTheme.space2
        TvText { text: "🛠 Debug Menu"; role: "sectionHeading"; color: TovanaTheme.textPrimary }
        TvText { text: "Test all modal states"; role: "caption"; color: TovanaTheme.textSecondary }
        TvText { text: "Extension Modal:"; role: "label"; color: TovanaTheme.textPrimary }
        TvButton {
            Layout.fillWidth: true; size: TvButton.Small; variant: TvButton.Outline
            label: "1. Extension Modal (fresh)"
            onPressed: root.run(() => root.callState.debugExtensionModal(false, 0))
        }
        TvButton {
            Layout.fillWidth: true; size: TvButton.Small; variant: TvButton.Outline
            label: "2. Extension Modal (already extended)"
            onPressed: root.run(() => root.callState.debugExtensionModal(true, 1))
        }
        TvButton {
            Layout.fillWidth: true; size: TvButton.Small; variant: TvButton.Outline
            label: "3. Extension Modal (max extensions)"
            onPressed: root.run(() => root.callState.debugExtensionModal(false, 2))
        }
        TvText { text: "Extension Modal (Arcade):"; role: "label"; color: TovanaTheme.textPrimary }
        TvButton {
            Layout.fillWidth: true; size: TvButton.Small; variant: TvButton.Outline
            label: "4. Show Extension Modal"
            onPressed: root.run(() => root.callState.debugArcadeModal())
        }
        TvButton {
            Layout.fillWidth: true; size: TvButton.Small; variant: TvButton.Outline
            label: "5. Trigger Time's Up"
            onPressed: root.run(() => root.callState.showTimesUp())
        }
        TvText { text: "Other:"; role: "label"; color: TovanaTheme.textPrimary }
        TvButton {
            Layout.fillWidth: true; size: TvButton.Small; variant: TvButton.Outline
            label: "8. Leave confirmation"
            onPressed: root.run(() => root.callState.endCall())
        }
        TvButton {
            Layout.fillWidth: true; size: TvButton.Small; variant: TvButton.Outline
            label: "9. Set timer to 5 sec"
            onPressed: root.run(() => root.callState.setRemainingToFiveSeconds())
        }
        TvButton {
            Layout.fillWidth: true; size: TvButton.Small; variant: TvButton.Outline
            label: "10. Toggle permanent connection"
            onPressed: root.run(() => root.callState.toggleUnlimited())
        }
    }
}
