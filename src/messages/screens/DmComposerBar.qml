import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Tovana.Design
import Tovana.Messages

// The input area: the other person's typing row, the edit banner, the field
// with the attachment button and the round action button (send, save the
// edit, leave edit mode, or record a voice note), replaced by the recording
// bar while a note is recorded. Closed while the conversation has no channel.
Column {
    id: root

    required property DmConversationController controller
    property alias field: field
    // Five lines, then the field scrolls.
    readonly property real fieldMaxHeight: 5 * fontMetrics.lineSpacing + 2 * TovanaTheme.space2

    FontMetrics {
        id: fontMetrics
        font.family: TovanaTheme.fontFamily("body")
        font.pixelSize: TovanaTheme.fontSizeBase
    }

    // The attachment button: the page opens the sheet.
    signal attachRequested()

    spacing: TovanaTheme.space1

    Row {
        objectName: "typingRow"
        visible: root.controller.otherTyping
        x: TovanaTheme.space4
        spacing: TovanaTheme.space1
        TvText {
            role: "caption"
            font.italic: true
            color: TovanaTheme.textSecondary
            text: root.controller.contactName + " is typing"
            textFormat: Text.PlainText
        }
        TvText {
            role: "caption"
            color: TovanaTheme.textSecondary
            text: "…"
        }
    }

    Rectangle {
        objectName: "editBanner"
        visible: root.controller.editing
        width: parent.width
        height: visible ? 36 : 0
        color: TovanaTheme.alpha(TovanaTheme.brand, 0.1)
        radius: TovanaTheme.radius2
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: TovanaTheme.space3
            anchors.rightMargin: TovanaTheme.space1
            spacing: TovanaTheme.space2
            TvIcon {
                name: "edit_square"
                size: 16
                width: 16
                height: 16
                color: TovanaTheme.brand
            }
            TvText {
                Layout.fillWidth: true
                role: "label"
                color: TovanaTheme.brand
                text: "Editing message"
            }
            AppIconButton {
                objectName: "cancelEditButton"
                icon: "close"
                color: TovanaTheme.brand
                toolTip: "Cancel editing"
                onPressed: root.controller.cancelEdit()
            }
        }
    }

    Row {
        objectName: "unsentVoiceNote"
        visible: root.controller.hasUnsentVoiceNote && !root.controller.sendingVoiceNote
        x: TovanaTheme.space4
        spacing: TovanaTheme.space2
        TvText {
            anchors.verticalCenter: parent.verticalCenter
            role: "caption"
            color: TovanaTheme.danger
            text: "Voice message not sent"
        }
        AppTextButton {
            objectName: "retryVoiceNoteButton"
            anchors.verticalCenter: parent.verticalCenter
            label: "Retry"
            onPressed: root.controller.retryVoiceNote()
        }
    }

    DmRecordingBar {
        objectName: "recordingBar"
        visible: root.controller.recording
        width: parent.width
        controller: root.controller
    }

    Rectangle {
        visible: !root.controller.recording
        width: parent.width
        height: Math.max(52, fieldScroll.height + 8)
        radius: TovanaTheme.radius6
        color: TovanaTheme.inputFill
        border.width: 1
        border.color: field.activeFocus ? TovanaTheme.brand : TovanaTheme.inputBorder
        opacity: root.controller.inputEnabled ? 1 : 0.6

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: TovanaTheme.space1_5
            anchors.rightMargin: TovanaTheme.space1_5
            spacing: TovanaTheme.space2

            Item {
                id: attach
                objectName: "attachButton"
                readonly property bool usable: root.controller.inputEnabled && !root.controller.uploadingImage
                                               && !root.controller.editing
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                TvSpinner {
                    objectName: "imageUploadSpinner"
                    anchors.centerIn: parent
                    visible: root.controller.uploadingImage
                    diameter: 18
                    strokeWidth: 2
                    color: TovanaTheme.brand
                }
                TvIcon {
                    anchors.centerIn: parent
                    visible: !root.controller.uploadingImage
                    name: "image"
                    size: 22
                    width: 22
                    height: 22
                    color: attach.usable ? TovanaTheme.textSecondary : TovanaTheme.textHint
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: attach.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: if (attach.usable) root.attachRequested()
                }
                TvButtonFeedback {
                    radius: width / 2
                    enabled: attach.usable
                    toolTip: "Send a picture"
                    onActivated: root.attachRequested()
                }
            }

            // Grows with its lines up to a few, then scrolls: Enter sends,
            // Shift+Enter breaks the line.
            Basic.ScrollView {
                id: fieldScroll
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(44, field.implicitHeight), root.fieldMaxHeight)
                Layout.alignment: Qt.AlignVCenter
                clip: true
                Basic.ScrollBar.horizontal.policy: Basic.ScrollBar.AlwaysOff

                Basic.TextArea {
                    id: field
                    objectName: "messageField"
                    enabled: root.controller.inputEnabled
                    text: root.controller.draftText
                    placeholderText: root.controller.editing ? "Edit your message..." : "Type a message..."
                    placeholderTextColor: TovanaTheme.textHint
                    color: TovanaTheme.textPrimary
                    selectionColor: TovanaTheme.alpha(TovanaTheme.brand, 0.3)
                    font.family: TovanaTheme.fontFamily("body")
                    font.pixelSize: TovanaTheme.fontSizeBase
                    wrapMode: TextEdit.Wrap
                    verticalAlignment: TextEdit.AlignVCenter
                    topPadding: TovanaTheme.space2
                    bottomPadding: TovanaTheme.space2
                    leftPadding: 0
                    rightPadding: 0
                    inputMethodHints: Qt.ImhNone
                    background: null
                    // Typed text goes to the controller; text that comes from
                    // it (a draft given back) puts the cursor at its end.
                    onTextChanged: {
                        if (text !== root.controller.draftText)
                            root.controller.draftText = text
                        else
                            cursorPosition = length
                    }
                    Component.onCompleted: cursorPosition = length
                    onCursorPositionChanged: if (activeFocus) root.controller.cursorMoved()
                    Keys.onPressed: function(event) {
                        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                            return
                        if (event.modifiers & Qt.ShiftModifier)
                            return
                        event.accepted = true
                        root.controller.send()
                    }
                    Keys.onEscapePressed: function(event) {
                        event.accepted = root.controller.closeInner()
                    }
                    // Back from edit mode, the draft goes on where it ended.
                    Connections {
                        target: root.controller
                        function onEditingChanged() {
                            if (!root.controller.editing)
                                field.cursorPosition = field.length
                        }
                    }
                }
            }

            Item {
                id: action
                objectName: "actionButton"
                readonly property string kind: root.controller.actionKind
                readonly property bool usable: root.controller.inputEnabled
                                               && !(root.controller.sending && kind !== "close")
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: action.usable ? TovanaTheme.brand : TovanaTheme.faintFill
                }
                TvIcon {
                    anchors.centerIn: parent
                    name: action.kind === "check" ? "check_circle" : action.kind === "close" ? "close"
                          : action.kind === "microphone" ? "mic" : "arrow_upward"
                    size: 22
                    width: 22
                    height: 22
                    color: action.usable ? TovanaTheme.white : TovanaTheme.textHint
                }
                function activate() {
                    if (!action.usable)
                        return
                    if (action.kind === "close") {
                        root.controller.cancelEdit()
                    } else if (action.kind === "microphone") {
                        Haptics.medium()
                        root.controller.startRecording()
                    } else
                        root.controller.send()
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: action.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: action.activate()
                }
                TvButtonFeedback {
                    enabled: action.usable
                    toolTip: action.kind === "check" ? "Save the edit" : action.kind === "close" ? "Cancel editing"
                             : action.kind === "microphone" ? "Record a voice message" : "Send"
                    onActivated: action.activate()
                }
            }
        }
    }
}
