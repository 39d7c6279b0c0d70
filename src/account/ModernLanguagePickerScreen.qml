import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Account
import Tovana.Shell

// The interface language: twelve cards; a choice applies at once and the
// screen closes half a second later.
Rectangle {
    id: root

    readonly property alias controller: controller

    color: TovanaTheme.brand

    LanguagePickerController {
        id: controller
        services: AppServices
        onCloseRequested: AppNavigator.pop()
    }

    Component.onCompleted: controller.load()

    TvContentColumn {
        anchors.fill: parent
        centerVertically: false
        maxWidth: 720
        topPadding: TovanaTheme.space5
        bottomPadding: TovanaTheme.space5

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space5

            RowLayout {
                Layout.fillWidth: true
                spacing: TovanaTheme.space4
                TvHeaderIconButton {
                    objectName: "backButton"
                    icon: "arrow_back"
                    onTap: AppNavigator.pop()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space1
                    TvText {
                        objectName: "pickerTitle"
                        text: controller.title
                        role: "displayHeading"
                        color: TovanaTheme.white
                    }
                    TvText {
                        Layout.fillWidth: true
                        text: controller.subtitle
                        role: "bodySmall"
                        color: TovanaTheme.whiteAt(0.9)
                        wrapMode: Text.Wrap
                    }
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: TovanaTheme.windowWidth >= 900 ? 3 : 2
                columnSpacing: TovanaTheme.space4
                rowSpacing: TovanaTheme.space4

                Repeater {
                    model: controller.languages

                    Rectangle {
                        id: card
                        required property var modelData
                        objectName: "language_" + modelData.code
                        Layout.fillWidth: true
                        Layout.preferredHeight: 128
                        radius: TovanaTheme.radius4
                        color: modelData.selected ? TovanaTheme.white : TovanaTheme.whiteAt(0.1)
                        border.width: modelData.selected ? 2 : 1
                        border.color: modelData.selected ? TovanaTheme.white : TovanaTheme.whiteAt(0.2)
                        Behavior on color { ColorAnimation { duration: 200 } }
                        activeFocusOnTab: true
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                                event.accepted = true
                                controller.select(card.modelData.code)
                            }
                        }

                        ColumnLayout {
                            anchors.centerIn: parent
                            spacing: TovanaTheme.space2
                            Rectangle {
                                Layout.alignment: Qt.AlignHCenter
                                width: 64
                                height: 42
                                radius: TovanaTheme.radius3
                                color: card.modelData.selected ? TovanaTheme.translucent(TovanaTheme.brand, 0.15) : TovanaTheme.blackAt(0.15)
                                TvText {
                                    anchors.centerIn: parent
                                    text: card.modelData.code.toUpperCase()
                                    role: "listTitle"
                                    color: card.modelData.selected ? TovanaTheme.brand : TovanaTheme.white
                                }
                            }
                            TvText {
                                Layout.alignment: Qt.AlignHCenter
                                text: card.modelData.nativeName
                                role: "sectionHeading"
                                color: card.modelData.selected ? TovanaTheme.brand : TovanaTheme.white
                            }
                            Rectangle {
                                objectName: "selectedChip"
                                visible: card.modelData.selected
                                Layout.alignment: Qt.AlignHCenter
                                implicitWidth: chip.implicitWidth + TovanaTheme.space4
                                implicitHeight: chip.implicitHeight + TovanaTheme.space1
                                radius: TovanaTheme.radius2
                                color: TovanaTheme.translucent(TovanaTheme.brand, 0.2)
                                RowLayout {
                                    id: chip
                                    anchors.centerIn: parent
                                    spacing: TovanaTheme.space1
                                    TvIcon { name: "check_circle"; size: 14; color: TovanaTheme.deepBrand }
                                    TvText { text: controller.selectedWord; role: "caption"; color: TovanaTheme.deepBrand }
                                }
                            }
                        }

                        TvFocusRing {
                            visible: card.activeFocus
                            radius: TovanaTheme.radius4
                        }

                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                Haptics.light()
                                controller.select(card.modelData.code)
                            }
                        }
                    }
                }
            }
        }
    }
}
