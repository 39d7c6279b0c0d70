import QtQuick
import Tovana.Design

// About the AI companion.
ChatBottomSheet {
    id: root

    Item { width: 1; height: 12 }
    TovanaLogoHolder {
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Item { width: 1; height: 16 }
    TvText {
        anchors.horizontalCenter: parent.horizontalCenter
        role: "pageHeading"
        color: TovanaTheme.textPrimary
        text: "Tovana AI"
    }
    Item { width: 1; height: 6 }
    TvText {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, root.width - 48)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        role: "body"
        color: TovanaTheme.textSecondary
        text: "Your AI companion for meaningful conversations"
    }
    Item { width: 1; height: 18 }
    TvListDivider {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: TovanaTheme.space6
    }
    Item { width: 1; height: 14 }
    TvText {
        anchors.horizontalCenter: parent.horizontalCenter
        role: "caption"
        text: "Version 2.0.139"
    }
    Item { width: 1; height: 12 }

    component TovanaLogoHolder: Rectangle {
        width: 72
        height: 72
        radius: 36
        color: TovanaTheme.brand
        TovanaLogoWidget {
            anchors.centerIn: parent
            size: 52
            animate: true
        }
    }
}
