import QtQuick
import Tovana.Design

// An answer on its way: a small blue ring and the status line.
Row {
    id: root

    property string statusText

    spacing: TovanaTheme.space2_5

    TvSpinner {
        anchors.verticalCenter: parent.verticalCenter
        diameter: 16
        strokeWidth: 2
        color: TovanaTheme.accentBlue
    }
    TvText {
        anchors.verticalCenter: parent.verticalCenter
        role: "bodySmall"
        secondary: true
        text: root.statusText
    }
}
