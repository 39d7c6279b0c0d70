import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design

// The coach's tip card: the latest tip, or what the coach is doing.
Rectangle {
    id: root

    property string tipType
    property string tipText
    property bool isListening: false
    // Listening without a microphone: say so rather than wait forever.
    property bool hearsNothing: false

    readonly property string kind: tipText.length > 0 ? tipType : "tip"
    readonly property string label: kind === "icebreaker" ? "Icebreaker"
        : kind === "suggestion" ? "Suggestion"
        : kind === "emotional" ? "Connection" : "Tip"

    implicitWidth: 320
    implicitHeight: column.implicitHeight + TovanaTheme.space3_5 * 2
    radius: TovanaTheme.radius4
    color: TovanaTheme.whiteAt(0.92)
    border.width: 1.5
    border.color: Qt.rgba(TovanaTheme.brand.r, TovanaTheme.brand.g, TovanaTheme.brand.b, 0.25)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: TovanaTheme.space3_5
        spacing: TovanaTheme.space2_5
        Label {
            objectName: "kindLabel"
            text: root.label.toUpperCase()
            color: TovanaTheme.brand
            font.pixelSize: TovanaTheme.fontSize2xs
            font.weight: Font.ExtraBold
            font.letterSpacing: 0.8
        }
        Label {
            objectName: "tipText"
            Layout.fillWidth: true
            text: root.tipText.length > 0 ? root.tipText
                : root.isListening && root.hearsNothing
                  ? "No microphone found, so the coach can't hear your conversation. Connect one and start the coach again."
                : root.isListening ? "Listening to your conversation..." : "Tap to start Tovana Coach"
            textFormat: Text.PlainText
            color: TovanaTheme.blackAt(0.75)
            font.pixelSize: TovanaTheme.fontSizeMd
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
    }
}
