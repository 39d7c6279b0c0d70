import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Account

// The settings list: each row opens the screen that owns one setting.
TvScaffoldSheet {
    id: root

    readonly property alias controller: controller

    title: "Settings"

    SettingsController {
        id: controller
        services: AppServices
    }

    TvContentColumn {
        id: list
        anchors.fill: parent
        centerVertically: false
        topPadding: TovanaTheme.space5
        bottomPadding: TovanaTheme.space5
        opacity: 0
        Component.onCompleted: entry.start()

        ParallelAnimation {
            id: entry
            NumberAnimation { target: list; property: "opacity"; from: 0; to: 1; duration: 400; easing.type: Easing.OutCubic }
            NumberAnimation { target: list; property: "topPadding"; from: TovanaTheme.space5 + 48; to: TovanaTheme.space5; duration: 400; easing.type: Easing.OutCubic }
        }

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space4

            Repeater {
                model: controller.sections

                TvSectionCard {
                    id: section
                    required property var modelData
                    objectName: "section_" + modelData.heading
                    Layout.fillWidth: true
                    contentItem: ColumnLayout {
                        spacing: 0
                        RowLayout {
                            Layout.margins: TovanaTheme.space4
                            spacing: TovanaTheme.space3
                            Rectangle {
                                width: 32
                                height: 32
                                radius: TovanaTheme.radius2
                                color: TovanaTheme.translucent(TovanaTheme[section.modelData.accent], 0.15)
                                TvIcon {
                                    anchors.centerIn: parent
                                    name: section.modelData.icon
                                    size: 18
                                    color: TovanaTheme[section.modelData.accent]
                                }
                            }
                            TvText {
                                text: section.modelData.heading
                                role: "sectionHeading"
                                // The section card stays light at night.
                                color: TovanaTheme.ink
                            }
                        }
                        Repeater {
                            model: section.modelData.rows
                            ColumnLayout {
                                id: rowHolder
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                spacing: 0
                                TvListDivider {
                                    visible: rowHolder.index > 0
                                    Layout.fillWidth: true
                                }
                                TvListItem {
                                    objectName: "row_" + rowHolder.modelData.key
                                    Layout.fillWidth: true
                                    icon: rowHolder.modelData.icon
                                    title: rowHolder.modelData.title
                                    subtitle: rowHolder.modelData.subtitle
                                    onTap: controller.open(rowHolder.modelData.key)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
