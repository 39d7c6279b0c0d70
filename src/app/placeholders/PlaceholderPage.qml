import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell

// A plain page standing in for a screen of an area of the app that is not
// built yet: its name, a short line, and a way back when it lies above
// another route.
Rectangle {
    id: root

    property string title
    property string subtitle: "This screen is coming soon."
    property bool showBack: StackView.view !== null && StackView.index > 0
    default property alias extra: extraColumn.data

    color: TovanaTheme.scaffoldBg
    implicitWidth: 400
    implicitHeight: 600

    TvHeaderIconButton {
        visible: root.showBack
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: TovanaTheme.space2
        onTap: AppNavigator.pop()
        TvIcon {
            anchors.centerIn: parent
            name: "arrow_back"
            size: 18
            width: 18
            height: 18
            color: TovanaTheme.textPrimary
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: TovanaTheme.space3

        TvText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            role: "pageHeading"
            color: TovanaTheme.textPrimary
            wrapMode: Text.Wrap
        }
        TvText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.subtitle
            role: "body"
            color: TovanaTheme.textSecondary
            wrapMode: Text.Wrap
        }
        Column {
            id: extraColumn
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: TovanaTheme.space3
        }
    }
}
