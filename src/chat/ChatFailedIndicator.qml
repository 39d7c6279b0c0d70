import QtQuick
import Tovana.Design

// An answer that did not arrive.
TvText {
    property string statusText

    role: "bodySmall"
    secondary: true
    horizontalAlignment: Text.AlignLeft
    wrapMode: Text.Wrap
    text: statusText
}
