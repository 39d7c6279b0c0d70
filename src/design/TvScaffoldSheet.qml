import QtQuick
import QtQuick.Controls
import Tovana.Design

// A full page: a brand header with a back button and the title, and below it
// a sheet with rounded top corners in the page background colour, showing a
// spinner while `isLoading` and the body otherwise. The back button closes
// the page when it sits in a StackView and always reports `back()`; a page
// that decides for itself (`holdsBack`) is only told.
Item {
    id: root

    property string title
    property bool isLoading: false
    property bool holdsBack: false
    default property alias body: bodyHolder.data

    signal back()

    implicitWidth: 400
    implicitHeight: 640

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.brand
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60

        TvHeaderIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space2
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            onTap: {
                root.back()
                if (!root.holdsBack && root.StackView.view && root.StackView.view.depth > 1)
                    root.StackView.view.pop()
            }
        }

        TvText {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 120)
            role: "barTitle"
            text: root.title
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Rectangle {
        id: sheet
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        radius: TovanaTheme.radius5
        color: TovanaTheme.scaffoldBg

        // Square off the bottom corners: only the top ones are rounded.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(parent.height, parent.radius)
            color: parent.color
        }

        Item {
            id: bodyHolder
            objectName: "body"
            anchors.fill: parent
            visible: !root.isLoading
        }

        TvSpinner {
            objectName: "spinner"
            anchors.centerIn: parent
            visible: root.isLoading
            diameter: 36
            strokeWidth: 4
            color: TovanaTheme.brand
        }
    }
}
