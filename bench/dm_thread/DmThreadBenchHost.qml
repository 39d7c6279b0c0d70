import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell
import Tovana.Messages

// The app's window as far as a conversation needs it: a resizable window
// whose page stack follows the navigator, the inbox at its root, the
// conversation pushed over it with the stack's own transition.
Window {
    id: window
    width: 800
    height: 600
    visible: true

    readonly property alias pages: pages
    readonly property var pageComponents: ({ "DMInboxScreen": inbox, "DmChatScreen": chat })

    Component { id: inbox; DMInboxScreen { showHeader: true } }
    Component { id: chat; DmChatScreen {} }

    TvStackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
    }

    Connections {
        target: AppNavigator
        function onClearAndPushRequested(page, args) {
            pages.clear(StackView.Immediate)
            pages.push(window.pageComponents[page], args, StackView.Immediate)
        }
        function onPushRequested(page, args, presentation) {
            pages.push(window.pageComponents[page], args)
        }
        function onPopRequested(count) {
            for (let i = 0; i < count && pages.depth > 1; ++i)
                pages.pop(StackView.PopTransition)
        }
    }
}
