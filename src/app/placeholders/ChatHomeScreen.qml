import QtQuick
import Tovana.Frame

PlaceholderPage {
    id: root

    property string sessionId
    property string initialMessage
    property bool isTextInputMode: false
    property bool isVoiceMode: false

    signal attachmentPickerClosed()

    function closeTextInputMode() { isTextInputMode = false }
    function toggleTextInputMode() { isTextInputMode = !isTextInputMode }
    function toggleVoiceModeFromShortcut() { isVoiceMode = !isVoiceMode }
    function showAttachmentPickerFromShortcut() { attachmentPickerClosed() }

    title: "Talk"
    subtitle: sessionId.length > 0 ? "Continuing your conversation." : "Your AI companion is coming soon."

    TvHeaderIconButton {
        objectName: "sideMenuButton"
        parent: root
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        onTap: AppNavigator.push("SideNavigationScreen", {}, "drawer")
        TvIcon {
            anchors.centerIn: parent
            name: "more_vert"
            size: 20
            width: 20
            height: 20
            color: TovanaTheme.textPrimary
        }
    }
}
