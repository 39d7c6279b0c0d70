import QtQuick
import Tovana.Design

// Text in one of the shared styles ("body", "barTitle", "listTitle", ...).
// `secondary` turns it to the secondary text colour.
Text {
    id: root

    property string role: "body"
    property bool secondary: false
    readonly property var textStyle: TovanaTheme.textStyle(role)

    font.family: textStyle.family
    font.pixelSize: textStyle.pixelSize
    font.weight: textStyle.weight
    font.letterSpacing: textStyle.letterSpacing
    lineHeightMode: textStyle.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: textStyle.lineHeight > 0 ? Math.round(textStyle.pixelSize * textStyle.lineHeight) : 1.0
    verticalAlignment: Text.AlignVCenter
    color: secondary ? TovanaTheme.slate : (textStyle.color !== undefined ? textStyle.color : TovanaTheme.ink)
}
