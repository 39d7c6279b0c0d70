import QtQuick
import Tovana.Design
import Tovana.PastSessions

// Backend Markdown as rich text: no raw HTML, no images, links shown but
// never opened, bullets in the brand colour.
Text {
    id: root

    property string markdown

    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    textFormat: Text.RichText
    color: TovanaTheme.textPrimary
    font.family: TovanaTheme.fontFamily("body")
    font.pixelSize: TovanaTheme.fontSizeBase
    linkColor: TovanaTheme.brand
    text: renderer.html

    MarkdownRenderer {
        id: renderer
        markdown: root.markdown
        bulletColor: TovanaTheme.brand
        font: root.font
    }
}
