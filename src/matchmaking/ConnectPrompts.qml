import QtQuick
import QtQuick.Templates as T
import Tovana.Design
import Tovana.Shell

// Shows what the match flow waits for — a dialog, the photo sheet or a page —
// and answers the flow when it closes, whichever way it was closed.
Item {
    id: root

    required property var state
    readonly property var flow: state.flow
    readonly property bool anyOpen: flow.prompt !== "" || permissionsDialog.visible
    // The navigator depth below a page the flow waits for; -1 when none.
    property int pageDepth: -1

    function openPage(name, args) {
        if (args && args.replaceAll)
            AppNavigator.pushAndRemoveUntil(name, {})
        else
            AppNavigator.push(name, args || {})
    }

    Connections {
        target: root.flow
        function onPromptChanged() {
            switch (root.flow.prompt) {
            case "AlreadySearching": alreadySearching.show(); break
            case "MatchmakingUnavailable": unavailable.show(); break
            case "SessionExpired": expired.show(); break
            case "CommunityGuidelines": guidelines.show(); break
            case "ProfilePhotoGate": photoSheet.open(); break
            case "MatchmakingWaitingScreen": {
                // The waiting page polls the queue this flow joined.
                root.pageDepth = AppNavigator.depth
                const args = Object.assign({}, root.flow.promptArguments)
                args.matchmakingService = root.flow.waitingService
                AppNavigator.push(root.flow.prompt, args)
                break
            }
            // The questionnaire's page is opened by the flow itself, which
            // takes the result it closes with.
            case "PartyLobbyScreen":
                root.pageDepth = AppNavigator.depth
                AppNavigator.push(root.flow.prompt, root.flow.promptArguments)
                break
            }
        }
        function onPermissionsDialogRequested() { permissionsDialog.show() }
        function onSnackRequested(text, durationMs) { TvSnackBar.warning(text) }
        function onPageRequested(name, args) { root.openPage(name, args) }
    }
    Connections {
        target: AppNavigator
        function onStackChanged() {
            if (root.pageDepth >= 0 && AppNavigator.depth <= root.pageDepth) {
                root.pageDepth = -1
                root.flow.answerPrompt(false)
            }
        }
    }

    BaseDialog {
        id: alreadySearching
        objectName: "alreadySearching"
        dismissible: true
        title: "Already Searching"
        message: "You're currently searching on another device. Starting here will end that search. Continue?"
        actions: [
            DialogAction { label: "Continue Here"; isPrimary: true; onPressed: alreadySearching.done(true) },
            DialogAction { label: "Cancel"; isText: true; onPressed: alreadySearching.done(false) }
        ]
        onFinished: result => root.flow.answerPrompt(result)
    }
    BaseDialog {
        id: unavailable
        objectName: "unavailable"
        dismissible: true
        title: "Matchmaking Unavailable"
        message: "Unable to start matchmaking. Please try again in a moment."
        actions: [ DialogAction { label: "OK"; isPrimary: true; onPressed: unavailable.done(null) } ]
        onFinished: root.flow.answerPrompt(null)
    }
    BaseDialog {
        id: expired
        objectName: "expired"
        title: "Session Expired"
        message: "Please log in to find a match."
        actions: [ DialogAction { label: "OK"; isPrimary: true; onPressed: expired.done(null) } ]
        onFinished: root.flow.answerPrompt(null)
    }
    BaseDialog {
        id: permissionsDialog
        objectName: "permissionsDialog"
        dismissible: true
        title: "Permissions Required"
        message: "Video chat requires camera and microphone access. Please enable these permissions in your device settings."
        actions: [
            DialogAction { label: "Open Settings"; isPrimary: true; onPressed: { permissionsDialog.done(true); root.flow.openSettings() } },
            DialogAction { label: "Cancel"; isText: true; onPressed: permissionsDialog.done(false) }
        ]
    }
    BaseDialog {
        id: guidelines
        objectName: "guidelines"
        closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
        title: "🤝 Community Guidelines"
        message: "for meaningful connections"
        content: Component {
            Column {
                spacing: TovanaTheme.space3
                Repeater {
                    model: [
                        { emoji: "💝", text: "Treat everyone with kindness and respect. We have zero tolerance for harassment or inappropriate behavior." },
                        { emoji: "✨", text: "Be honest about who you are. Authentic connections start with truthfulness." },
                        { emoji: "🔒", text: "Protect your privacy. Don't share personal details (phone, address) until you've built trust." }
                    ]
                    delegate: Row {
                        required property var modelData
                        spacing: TovanaTheme.space3
                        width: guidelines.availableWidth
                        Rectangle {
                            width: 36
                            height: 36
                            radius: TovanaTheme.radius2_5
                            color: TovanaTheme.brandPanelFill
                            Text { anchors.centerIn: parent; text: modelData.emoji; font.pixelSize: TovanaTheme.fontSizeLg }
                        }
                        Text {
                            width: parent.width - 36 - parent.spacing
                            text: modelData.text
                            color: TovanaTheme.ink
                            font.pixelSize: TovanaTheme.fontSizeSm
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }
        actions: [ DialogAction { label: "I Understand"; isPrimary: true; onPressed: guidelines.done(true) } ]
        // A tap outside closes it without an answer.
        onClosed: if (root.flow.prompt === "CommunityGuidelines") root.flow.answerPrompt(null)
        onFinished: result => root.flow.answerPrompt(result)
    }

    ProfilePhotoSheet {
        id: photoSheet
        objectName: "photoSheet"
        flow: root.flow
        onClosed: if (root.flow.prompt === "ProfilePhotoGate") root.flow.answerPrompt(false)
    }
}
