import QtQuick
import Tovana.Design
import Tovana.Call

// The call's tools at the bottom left: chat, icebreakers, the photo button
// the photo feature gives, and the options.
GlassContainer {
    id: root

    property bool isChatOpen: false
    property bool isChatHistoryOpen: false
    property bool isIcebreakerVisible: false
    property bool isOptionsOpen: false
    property int unreadCount: 0
    // The photo feature's button, placed between icebreakers and options.
    property Component photoButton: null

    // The call's keys, listed where a person looks for more.
    readonly property string keyHelp: "Keys\nSpace: show or hide the controls\nM: microphone \u00B7 V: camera\n"
                                      + "C: chat \u00B7 A: coach \u00B7 S: captions\nL: layout \u00B7 P: self-view size\n"
                                      + "Arrows: move the self-view\nEnter: swap the videos\nEsc: end the round"

    signal chatTap()
    signal chatLongPress()
    signal icebreakerTap()
    signal optionsTap()

    borderRadius: 32
    padding: 4
    width: row.implicitWidth + 8
    height: 64

    Row {
        id: row
        spacing: 4
        UtilityButton {
            objectName: "chatButton"
            icon: "chat"
            isActive: root.isChatOpen || root.isChatHistoryOpen
            badgeCount: root.unreadCount
            toolTip: "Chat (C), hold for history"
            onTapped: root.chatTap()
            onLongPressed: root.chatLongPress()
        }
        UtilityButton {
            objectName: "icebreakerButton"
            icon: "dice"
            isActive: root.isIcebreakerVisible
            toolTip: "Icebreakers"
            onTapped: root.icebreakerTap()
        }
        Loader {
            objectName: "photoButtonSlot"
            active: root.photoButton !== null
            visible: active
            width: active ? 56 : 0
            height: 56
            sourceComponent: root.photoButton
        }
        UtilityButton {
            objectName: "optionsButton"
            icon: "more"
            isActive: root.isOptionsOpen
            toolTip: "More options\n\n" + root.keyHelp
            onTapped: root.optionsTap()
        }
    }
}
