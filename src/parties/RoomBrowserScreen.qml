import QtQuick
import QtQuick.Layouts
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.Parties

// The group search: a community group found by name and joined, or a new
// one created. The controller searches as the person types and joins.
Item {
    id: root

    readonly property alias controller: controller

    implicitWidth: 800
    implicitHeight: 600

    RoomBrowserController {
        id: controller
        services: AppServices
        onMessage: text => TvSnackBar.error(text)
        onPermissionsDialogRequested: permissionsDialog.open()
    }

    Rectangle {
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space2
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            color: TovanaTheme.textPrimary
            toolTip: "Back"
            onPressed: AppNavigator.maybePop()
        }
        TvText {
            anchors.centerIn: parent
            text: "Join Group"
            role: "barTitle"
            color: TovanaTheme.textPrimary
        }
        TvButton {
            objectName: "createButton"
            anchors.right: parent.right
            anchors.rightMargin: TovanaTheme.space4
            anchors.verticalCenter: parent.verticalCenter
            size: TvButton.Small
            label: "+ Create"
            onPressed: controller.createGroup()
        }
    }

    TvContentColumn {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        centerVertically: false

        ColumnLayout {
            width: parent.width
            height: content.height - content.topPadding - content.bottomPadding
            spacing: TovanaTheme.space4

            AppTextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                hintText: "Search for your church or group..."
                onTextChanged: controller.setQuery(text)
                suffixIcon: Component {
                    Item {
                        implicitWidth: 32
                        implicitHeight: 32
                        TvSpinner {
                            anchors.centerIn: parent
                            visible: controller.isSearching
                            diameter: 18
                            strokeWidth: 2
                            color: TovanaTheme.brand
                        }
                        AppIconButton {
                            objectName: "clearButton"
                            anchors.centerIn: parent
                            visible: !controller.isSearching && searchField.text.length > 0
                            icon: "close"
                            size: ButtonSize.Small
                            toolTip: "Clear"
                            onPressed: searchField.text = ""
                        }
                    }
                }
            }

            // The first visit: what the search is for.
            ColumnLayout {
                objectName: "initialState"
                visible: controller.body === "initial"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space6
                spacing: TovanaTheme.space3
                TvIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "search"
                    size: 56
                    width: 56
                    height: 56
                    color: TovanaTheme.brand
                }
                TvText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Find Your Community"
                    role: "displayHeading"
                    color: TovanaTheme.textPrimary
                }
                TvText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Search for your church or group by name\nto start matching with members"
                    role: "body"
                    color: TovanaTheme.textSecondary
                }
                TvCard {
                    Layout.fillWidth: true
                    Layout.topMargin: TovanaTheme.space3
                    ColumnLayout {
                        width: parent.width
                        spacing: TovanaTheme.space2
                        Repeater {
                            model: [["search", "Search by group name"],
                                ["person_outline", "Join to enter their matchmaking queue"],
                                ["videocam", "Get matched with fellow members"]]
                            delegate: RowLayout {
                                id: hintRow
                                required property var modelData
                                spacing: TovanaTheme.space3
                                TvIcon {
                                    name: hintRow.modelData[0]
                                    size: 20
                                    width: 20
                                    height: 20
                                    color: TovanaTheme.brand
                                }
                                TvText {
                                    Layout.fillWidth: true
                                    text: hintRow.modelData[1]
                                    role: "body"
                                    // The card stays white at night.
                                    color: TovanaTheme.ink
                                }
                            }
                        }
                    }
                }
            }

            // Searched, nothing found.
            ColumnLayout {
                objectName: "noResults"
                visible: controller.body === "noResults"
                Layout.fillWidth: true
                Layout.topMargin: TovanaTheme.space6
                spacing: TovanaTheme.space3
                TvIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "search_off"
                    size: 56
                    width: 56
                    height: 56
                    color: TovanaTheme.textSecondary
                }
                TvText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "No groups found"
                    role: "displayHeading"
                    color: TovanaTheme.textPrimary
                }
                TvText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Try a different name, or create your own group\nfor your community"
                    role: "body"
                    color: TovanaTheme.textSecondary
                }
                TvButton {
                    objectName: "createGroupButton"
                    Layout.alignment: Qt.AlignHCenter
                    label: "Create Group"
                    onPressed: controller.createGroup()
                }
            }

            // The groups found, in the order the backend gave them.
            ListView {
                id: resultList
                objectName: "resultList"
                visible: controller.body === "results"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: TovanaTheme.space3
                model: controller.results
                delegate: GroupResultCard {
                    required property var modelData
                    required property int index
                    width: resultList.width
                    room: modelData
                    onJoinRequested: controller.join(index)
                }
            }

            Item {
                visible: controller.body !== "results"
                Layout.fillHeight: true
            }
        }
    }

    BaseDialog {
        id: permissionsDialog
        objectName: "permissionsDialog"
        dismissible: true
        title: "Permissions Required"
        message: "Video chat requires camera and microphone access. Please enable these in your device settings."
        actions: [
            DialogAction { label: "Cancel"; isText: true; onPressed: permissionsDialog.done(false) },
            DialogAction { label: "Open Settings"; isPrimary: true; onPressed: permissionsDialog.done(true) }
        ]
        onFinished: result => {
            if (result === true)
                controller.openSettings()
        }
    }
}
