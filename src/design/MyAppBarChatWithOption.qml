import QtQuick
import QtQuick.Layouts
import Tovana.Design

// The brand bar of the settings-style screens: back at the left, the title
// in the middle, the option button (which opens the side menu) at the right.
Rectangle {
    id: root

    property string title

    signal back()
    signal option()

    implicitWidth: 400
    implicitHeight: 60
    Layout.fillWidth: true
    color: TovanaTheme.brand

    TvHeaderIconButton {
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space2
        anchors.verticalCenter: parent.verticalCenter
        icon: "arrow_back"
        onTap: root.back()
    }

    TvText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 120)
        role: "barTitle"
        text: root.title
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }

    TvHeaderIconButton {
        objectName: "optionButton"
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space2
        anchors.verticalCenter: parent.verticalCenter
        imageSource: "qrc:/assets/img_option.png"
        haptic: false
        onTap: root.option()
    }
}
