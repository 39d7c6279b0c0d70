import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design

// The captions panel. Calls carry no live transcript yet, so it says so
// rather than standing empty.
Rectangle {
    id: root

    implicitWidth: 320
    implicitHeight: column.implicitHeight + TovanaTheme.space3 * 2
    radius: TovanaTheme.radius4
    color: TovanaTheme.blackAt(0.85)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: TovanaTheme.space3
        spacing: TovanaTheme.space1_5
        Label {
            text: "CAPTIONS"
            color: TovanaTheme.whiteAt(0.9)
            font.pixelSize: TovanaTheme.fontSize2xs
            font.bold: true
        }
        Label {
            objectName: "captionsText"
            Layout.fillWidth: true
            text: "Live captions aren't available in this call."
            color: TovanaTheme.whiteAt(0.75)
            font.pixelSize: TovanaTheme.fontSizeSm
            wrapMode: Text.Wrap
        }
    }
}
