import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The app's modal dialog: an icon, a title, a message, optional content and
// a column of actions, on a white card over a dark barrier. `show()` opens
// it; an action closes it through `done(result)`, which reports
// `finished(result)`. It takes the keyboard while open, and Escape closes it
// as an action answering nothing would. The barrier closes it the same way
// only when `dismissible` is set: a plain question the person may wave away,
// where the default is one that waits for an answer.
T.Popup {
    id: root

    property Component icon: null
    property string title
    property string message
    property Component content: null
    property list<QtObject> actions
    property bool dismissible: false

    signal finished(var result)

    // Set by done() until the next opening: one answer per showing, so a
    // second press (a double click, or Enter reaching the dialog after the
    // field that took it closed it) acts no more.
    property bool answered: false
    onAboutToShow: answered = false

    // An action pressed by the mouse or the keyboard, unless the dialog has
    // answered already.
    function press(action) {
        if (answered)
            return
        Haptics.light()
        action.pressed()
    }

    function show() {
        Haptics.medium()
        open()
    }
    // The action Enter presses while no action has the focus: the primary
    // one, unless it destroys something (that one takes a deliberate press).
    function defaultAction() {
        for (let i = 0; i < actions.length; ++i) {
            if (actions[i].isPrimary && !actions[i].isDestructive)
                return actions[i]
        }
        return null
    }
    function pressDefault() {
        // A field in the content answers Enter itself (and lets the key
        // through afterwards): the dialog then does not press a second time.
        const focused = contentItem.Window.activeFocusItem
        if (focused && ("cursorPosition" in focused))
            return
        const action = defaultAction()
        if (action)
            press(action)
    }
    function done(result) {
        answered = true
        close()
        finished(result)
    }
    // Moves the keyboard to the next or the previous action, staying at the
    // ends; from the dialog itself to the first or the last.
    function stepFocus(forward) {
        const count = actionRepeater.count
        if (count === 0)
            return
        let current = -1
        for (let i = 0; i < count; ++i) {
            if (actionRepeater.itemAt(i).activeFocus)
                current = i
        }
        const next = current < 0 ? (forward ? 0 : count - 1)
                                 : Math.max(0, Math.min(count - 1, current + (forward ? 1 : -1)))
        actionRepeater.itemAt(next).forceActiveFocus(Qt.TabFocusReason)
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: dismissible ? T.Popup.CloseOnPressOutside : T.Popup.NoAutoClose
    // Closed by the barrier (or by its owner): answered with nothing, once.
    onClosed: {
        if (dismissible && !answered) {
            answered = true
            finished(null)
        }
    }
    margins: TovanaTheme.space8
    padding: TovanaTheme.space6
    width: parent ? Math.min(parent.width - 64, 420) : 360
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(179 / 255) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 0.95; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    background: Rectangle {
        radius: TovanaTheme.radius6
        color: "white"
    }

    contentItem: Column {
        spacing: 0
        focus: true
        Keys.onEscapePressed: root.done(null)
        Keys.onReturnPressed: root.pressDefault()
        Keys.onEnterPressed: root.pressDefault()
        // The arrows step through the actions (from the dialog itself, to
        // the first or last); every other key stays with the dialog.
        Keys.onDownPressed: root.stepFocus(true)
        Keys.onUpPressed: root.stepFocus(false)

        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: root.icon
            active: root.icon !== null
        }
        Item { width: 1; height: root.icon ? 20 : 0 }
        Text {
            width: parent.width
            text: root.title
            // Titles and messages carry people's names and the backend's
            // words: shown as written, never read as markup.
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: TovanaTheme.ink
            font.family: TovanaTheme.fontFamily("displayHeading")
            font.pixelSize: TovanaTheme.fontSize4xl
            font.weight: 700
        }
        Item { width: 1; height: 8 }
        Text {
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: TovanaTheme.dialogBody
            font.family: TovanaTheme.fontFamily("body")
            font.pixelSize: TovanaTheme.fontSizeMd
        }
        Item { width: 1; height: root.content ? 16 : 0 }
        Loader {
            width: parent.width
            sourceComponent: root.content
            active: root.content !== null
        }
        Item { width: 1; height: 24 }
        Column {
            width: parent.width
            spacing: TovanaTheme.space3

            Repeater {
                id: actionRepeater
                model: root.actions

                delegate: Item {
                    id: actionItem
                    required property DialogAction modelData
                    readonly property bool textLink: modelData.isText
                    readonly property color fill: !modelData.isPrimary ? TovanaTheme.dialogSecondaryFill
                                                : modelData.isDestructive ? TovanaTheme.dialogDestructive : TovanaTheme.brand
                    readonly property color contentColor: modelData.isPrimary ? "white" : TovanaTheme.dialogSecondaryLabel

                    width: parent.width
                    implicitHeight: textLink ? linkLabel.implicitHeight + 16 : boxRow.implicitHeight + 32
                    objectName: "dialogAction"
                    // Tab and the arrows move between the actions; Enter and
                    // Space press the focused one.
                    activeFocusOnTab: true
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            event.accepted = true
                            root.press(actionItem.modelData)
                        }
                    }

                    TvFocusRing {
                        objectName: "focusRing"
                        visible: actionItem.activeFocus
                        radius: TovanaTheme.radius4
                    }

                    Rectangle {
                        anchors.fill: parent
                        visible: !actionItem.textLink
                        radius: TovanaTheme.radius4
                        color: actionItem.fill
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: "black"
                            opacity: actionArea.pressed ? 0.1 : actionArea.containsMouse ? 0.04 : 0
                        }
                    }
                    Row {
                        id: boxRow
                        visible: !actionItem.textLink
                        anchors.centerIn: parent
                        spacing: TovanaTheme.space2
                        TvIcon {
                            visible: actionItem.modelData.icon.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            name: actionItem.modelData.icon
                            size: 18
                            width: 18
                            height: 18
                            color: actionItem.contentColor
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: actionItem.modelData.label
                            color: actionItem.contentColor
                            font.family: TovanaTheme.fontFamily("body")
                            font.pixelSize: TovanaTheme.fontSizeLg
                            font.weight: 600
                        }
                    }
                    Text {
                        id: linkLabel
                        visible: actionItem.textLink
                        anchors.centerIn: parent
                        text: actionItem.modelData.label
                        // Readable on the white dialog (the close grey is not).
                        color: TovanaTheme.dialogSecondaryLabel
                        font.family: TovanaTheme.fontFamily("body")
                        font.pixelSize: TovanaTheme.fontSizeMd
                        font.weight: 500
                    }
                    MouseArea {
                        id: actionArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.press(actionItem.modelData)
                    }
                }
            }
        }
    }
}
