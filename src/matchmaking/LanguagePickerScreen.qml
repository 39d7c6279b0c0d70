import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell
import Tovana.Matchmaking

// Select Language: the languages a person can be matched in, with a search.
// The chosen id goes to the connect screen's controller; the page closes.
Rectangle {
    id: root
    objectName: "languagePicker"

    // The connect screen's controller (given by the route's arguments).
    property var controller: null

    color: TovanaTheme.cameraPanel
    implicitWidth: 400
    implicitHeight: 700

    LanguagePickerState {
        id: picker
        selected: root.controller ? root.controller.language : ""
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: TovanaTheme.space4
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 2 * TovanaTheme.pageGutter, TovanaTheme.formColumnWidth)
        height: parent.height - TovanaTheme.space4
        spacing: TovanaTheme.space3

        Item {
            width: parent.width
            height: 40
            ConnectRoundButton { objectName: "languageBack"; icon: "arrow_back"; onTapped: AppNavigator.pop() }
            Text {
                anchors.centerIn: parent
                text: "Select Language"
                color: TovanaTheme.white
                font.pixelSize: TovanaTheme.fontSizeXl
                font.weight: Font.Bold
            }
        }
        Rectangle {
            width: parent.width
            height: 44
            radius: TovanaTheme.radius3
            color: TovanaTheme.whiteAt(0.08)
            TvIcon { id: searchIcon; anchors.left: parent.left; anchors.leftMargin: TovanaTheme.space3; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 18; color: TovanaTheme.whiteAt(0.6) }
            TextField {
                objectName: "languageSearch"
                anchors.left: searchIcon.right
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "Search languages..."
                placeholderTextColor: TovanaTheme.whiteAt(0.4)
                color: TovanaTheme.white
                background: null
                onTextChanged: picker.query = text
            }
        }
        ListView {
            objectName: "languageList"
            width: parent.width
            height: parent.height - 40 - 44 - 2 * parent.spacing
            clip: true
            model: picker.options
            delegate: Item {
                required property var modelData
                width: ListView.view.width
                height: 52
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: TovanaTheme.space3
                    Text { text: modelData.flag; font.pixelSize: TovanaTheme.fontSize2xl }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeBase
                        font.weight: modelData.selected ? Font.DemiBold : Font.Normal
                    }
                }
                TvIcon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: modelData.selected
                    name: "check_circle"
                    size: 20
                    color: TovanaTheme.brand
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (root.controller)
                            root.controller.chooseLanguage(modelData.id)
                        AppNavigator.pop()
                    }
                }
            }
        }
    }
}
