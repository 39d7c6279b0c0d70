import QtQuick
import Tovana.Design
import Tovana.Call

// A 44-pixel round action of the lobby: a call glyph or a text glyph; an
// alerting one (a closed microphone) is red.
Item {
    id: root

    property string iconName
    property string glyph
    property bool alert: false
    property string toolTip

    signal pressed()

    implicitWidth: 44
    implicitHeight: 44

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.alert ? TovanaTheme.alpha(TovanaTheme.danger, 0.3) : TovanaTheme.strongFill
        border.width: root.alert ? 1 : 0
        border.color: TovanaTheme.danger
    }
    CallIcon {
        anchors.centerIn: parent
        width: 22
        height: 22
        visible: root.iconName.length > 0
        name: root.iconName
        color: root.alert ? TovanaTheme.danger : TovanaTheme.textPrimary
    }
    TvText {
        anchors.centerIn: parent
        visible: root.glyph.length > 0
        text: root.glyph
        font.pixelSize: TovanaTheme.fontSize4xl
        color: TovanaTheme.textPrimary
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.pressed()
    }
    TvButtonFeedback {
        toolTip: root.toolTip
        onActivated: root.pressed()
    }
}
