import QtQuick
import QtQuick.Controls
import Tovana.Design

// A round picture of a person, or their initial; a group shows its glyph.
Rectangle {
    id: root

    property string source
    property string name
    property bool isGroup: false
    property bool bordered: false

    radius: width / 2
    color: TovanaTheme.avatarFallbackBg
    border.width: root.bordered ? 2 : 0
    border.color: TovanaTheme.outlineBorder
    clip: true

    Image {
        id: picture
        anchors.fill: parent
        anchors.margins: root.border.width
        visible: status === Image.Ready
        source: root.source
        sourceSize: Qt.size(80, 80) // qmllint disable type
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    Label {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: root.isGroup ? "#" : (root.name.length > 0 ? root.name.charAt(0).toUpperCase() : "?")
        textFormat: Text.PlainText
        color: TovanaTheme.textPrimary
        font.pixelSize: TovanaTheme.fontSizeLg
        font.weight: Font.DemiBold
    }
}
