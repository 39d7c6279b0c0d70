import QtQuick
import Tovana.Design

// Answer text in the chat's body style. Answers carry light Markdown
// (emphasis, lists, code), drawn as such.
Text {
    readonly property var bodyStyle: TovanaTheme.textStyle("body")

    width: parent ? parent.width : implicitWidth
    textFormat: Text.MarkdownText
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignLeft
    color: TovanaTheme.ink
    linkColor: TovanaTheme.brand
    font.family: bodyStyle.family
    font.pixelSize: TovanaTheme.fontSizeXl
    lineHeightMode: Text.ProportionalHeight
    lineHeight: 1.2
    onLinkActivated: function(link) { Qt.openUrlExternally(link) }
}
