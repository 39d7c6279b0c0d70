import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The component package's form field: an optional label above a filled,
// rounded box, a hint inside it, an optional suffix, and a note or error
// text under it. `validator` is a function of the text returning an error
// text ("" when valid); `validate()` runs it. An obscured field is always
// one line; otherwise the field grows up to `maxLines` lines (0: no limit).
Item {
    id: root

    property string text
    property string labelText
    property string hintText
    property string helperText
    property string errorText
    property Component suffixIcon: null
    property int keyboardType: Qt.ImhNone
    property string textInputAction: "done"
    property bool obscureText: false
    property int maxLines: 1
    property var validator: null
    property var autofillHints: []

    property color fillColor: TovanaTheme.softSurface
    property color textColor: TovanaTheme.ink
    property color hintColor: TovanaTheme.fieldHint
    property color labelColor: TovanaTheme.fieldLabel
    property color borderColor: TovanaTheme.fieldLine
    property color focusedBorderColor: TovanaTheme.accentBlue
    property real focusedBorderWidth: 2
    property real borderRadius: 8
    property real contentPadding: TovanaTheme.space4
    // On a brand-coloured screen the error red cannot be read against the
    // page; the error then sits on a light chip.
    property bool errorOnChip: false

    readonly property bool singleLine: obscureText || maxLines === 1
    readonly property bool hasError: errorText.length > 0
    readonly property bool editing: editorLoader.item ? editorLoader.item.activeFocus : false // qmllint disable type
    readonly property color currentBorderColor: !enabled ? TovanaTheme.fieldLine
                                              : hasError ? TovanaTheme.danger
                                              : editing ? focusedBorderColor : borderColor
    readonly property real currentBorderWidth: !enabled ? 1 : editing ? (hasError ? 2 : focusedBorderWidth) : 1
    readonly property int lineCount: editorLoader.item ? editorLoader.item.lineCount || 1 : 1 // qmllint disable type
    readonly property Item editor: editorLoader.item // qmllint disable type

    signal fieldSubmitted(string text)

    function validate() {
        errorText = typeof validator === "function" ? (validator(text) || "") : "" // qmllint disable type
        return errorText.length === 0
    }
    function forceEditorFocus() {
        if (editorLoader.item)
            editorLoader.item.forceActiveFocus() // qmllint disable type
    }

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: TovanaTheme.space1_5

        Text {
            objectName: "label"
            visible: root.labelText.length > 0
            text: root.labelText
            color: root.labelColor
            font.family: TovanaTheme.fontFamily("input")
            font.pixelSize: TovanaTheme.fontSizeMd
            font.letterSpacing: 0.25
            lineHeightMode: Text.FixedHeight
            lineHeight: 20
        }

        Rectangle {
            id: box
            width: parent.width
            height: Math.max(editorLoader.height + 2 * root.contentPadding, suffix.height)
            radius: root.borderRadius
            color: root.fillColor
            border.width: root.currentBorderWidth
            border.color: root.currentBorderColor
            opacity: root.enabled ? 1 : 0.6

            Loader {
                id: editorLoader
                anchors.left: parent.left
                anchors.right: suffix.left
                anchors.leftMargin: root.contentPadding
                anchors.rightMargin: suffix.width > 0 ? TovanaTheme.space1 : root.contentPadding
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.singleLine ? singleLineEditor : multiLineEditor
            }

            Loader {
                id: suffix
                anchors.right: parent.right
                anchors.rightMargin: item ? TovanaTheme.space1 : 0
                anchors.verticalCenter: parent.verticalCenter
                width: item ? item.implicitWidth : 0 // qmllint disable type
                height: item ? item.implicitHeight : 0 // qmllint disable type
                sourceComponent: root.suffixIcon
            }

            Text {
                anchors.fill: editorLoader
                visible: root.text.length === 0
                text: root.hintText
                color: root.hintColor
                font.family: TovanaTheme.fontFamily("input")
                font.pixelSize: TovanaTheme.fontSizeMd
                font.letterSpacing: 0.25
                verticalAlignment: root.singleLine ? Text.AlignVCenter : Text.AlignTop
                elide: Text.ElideRight
            }
        }

        Text {
            id: note
            readonly property bool chip: root.errorOnChip && root.hasError
            objectName: "fieldNote"
            width: chip ? Math.min(parent.width, implicitWidth) : parent.width
            visible: text.length > 0
            text: root.hasError ? root.errorText : root.helperText
            color: root.hasError ? TovanaTheme.danger : TovanaTheme.fieldLabel
            leftPadding: chip ? TovanaTheme.space2 : 0
            rightPadding: chip ? TovanaTheme.space2 : 0
            topPadding: chip ? TovanaTheme.space0_5 : 0
            bottomPadding: chip ? TovanaTheme.space0_5 : 0
            font.family: TovanaTheme.fontFamily("input")
            font.pixelSize: TovanaTheme.fontSizeXs
            font.letterSpacing: 0.4
            lineHeightMode: Text.FixedHeight
            lineHeight: 16
            wrapMode: Text.Wrap

            Rectangle {
                objectName: "errorChip"
                z: -1
                anchors.fill: parent
                visible: note.chip
                radius: TovanaTheme.radius1_5
                color: TovanaTheme.errorChip
            }
        }
    }

    Component {
        id: singleLineEditor

        T.TextField {
            text: root.text
            onTextChanged: root.text = text
            echoMode: root.obscureText ? TextInput.Password : TextInput.Normal
            inputMethodHints: root.keyboardType
            enabled: root.enabled
            color: root.textColor
            selectionColor: TovanaTheme.alpha(root.focusedBorderColor, 0.35)
            selectedTextColor: root.textColor
            font.family: TovanaTheme.fontFamily("input")
            font.pixelSize: TovanaTheme.fontSizeLg
            font.letterSpacing: 0.5
            padding: 0
            implicitHeight: 24
            verticalAlignment: TextInput.AlignVCenter
            onAccepted: root.fieldSubmitted(text)
        }
    }

    Component {
        id: multiLineEditor

        T.TextArea {
            readonly property real lineHeightPx: 24
            text: root.text
            onTextChanged: root.text = text
            inputMethodHints: root.keyboardType
            enabled: root.enabled
            color: root.textColor
            selectionColor: TovanaTheme.alpha(root.focusedBorderColor, 0.35)
            selectedTextColor: root.textColor
            font.family: TovanaTheme.fontFamily("input")
            font.pixelSize: TovanaTheme.fontSizeLg
            font.letterSpacing: 0.5
            wrapMode: TextEdit.Wrap
            padding: 0
            clip: true
            implicitHeight: {
                const lines = Math.max(1, lineCount)
                const shown = root.maxLines > 0 ? Math.min(lines, root.maxLines) : lines
                return shown * lineHeightPx
            }
            Keys.onReturnPressed: (event) => {
                if (event.modifiers & Qt.ShiftModifier) {
                    event.accepted = false
                    return
                }
                root.fieldSubmitted(text)
            }
        }
    }
}
