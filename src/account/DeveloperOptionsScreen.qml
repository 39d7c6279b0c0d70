import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Account

// Switches for development, testing and demonstrations; each takes effect at once.
TvScaffoldSheet {
    id: root

    readonly property alias controller: controller

    title: "Developer Options"

    DeveloperOptionsController {
        id: controller
        services: AppServices
    }

    Component.onCompleted: controller.load()

    TvContentColumn {
        anchors.fill: parent
        centerVertically: false
        topPadding: TovanaTheme.space5
        bottomPadding: TovanaTheme.space5

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space4

            TvSectionCard {
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: TovanaTheme.space1
                    TvText {
                        Layout.margins: TovanaTheme.space4
                        Layout.bottomMargin: 0
                        text: "⚠️ Warning"
                        role: "sectionHeading"
                        // The section cards stay light at night.
                        color: TovanaTheme.ink
                    }
                    TvText {
                        Layout.fillWidth: true
                        Layout.margins: TovanaTheme.space4
                        Layout.topMargin: 0
                        text: "These options are for development and testing purposes only. Changing these settings may affect app functionality."
                        role: "bodySmall"
                        wrapMode: Text.Wrap
                    }
                }
            }

            TvSectionCard {
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: TovanaTheme.space2
                    TvText {
                        Layout.margins: TovanaTheme.space4
                        Layout.bottomMargin: 0
                        text: "API Endpoint Version"
                        role: "listTitle"
                        color: TovanaTheme.ink
                    }
                    TvText {
                        Layout.leftMargin: TovanaTheme.space4
                        text: "Select which API version to use for chat (in use: " + controller.endpointVersion + ")"
                        role: "listSubtitle"
                        color: TovanaTheme.slate
                    }
                    RowLayout {
                        Layout.margins: TovanaTheme.space4
                        Layout.topMargin: 0
                        spacing: TovanaTheme.space4
                        Repeater {
                            model: ["v2", "v3"]
                            TvRadioButton {
                                required property string modelData
                                objectName: "version_" + modelData
                                text: modelData
                                checked: controller.endpointVersion === modelData
                                onClicked: controller.setApiEndpointVersion(modelData)
                            }
                        }
                    }
                }
            }

            TvSectionCard {
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: 0
                    TvSwitchListItem {
                        objectName: "mockMatchingSwitch"
                        icon: "videocam"
                        title: "Mock Matching Mode"
                        subtitle: "Use demo mode for Find My Match instead of real backend"
                        value: controller.mockMatching
                        onChanged: function(v) { controller.toggleMockMatchingMode(v) }
                    }
                    TvListDivider { Layout.fillWidth: true }
                    TvSwitchListItem {
                        objectName: "alwaysIntakeSwitch"
                        icon: "edit_square"
                        title: "Always Show Match Questionnaire"
                        subtitle: "Show profile setup questions before each video match (for demos)"
                        value: controller.alwaysShowIntake
                        onChanged: function(v) { controller.toggleAlwaysShowIntake(v) }
                    }
                    TvListDivider { Layout.fillWidth: true }
                    TvSwitchListItem {
                        objectName: "dmMockSwitch"
                        icon: "chat_bubble_outline"
                        title: "DM Mock Data"
                        subtitle: "Show fake messages in DM screens for testing and demos"
                        value: controller.dmMockData
                        onChanged: function(v) { controller.toggleDmMockData(v) }
                    }
                }
            }

            TvText {
                Layout.fillWidth: true
                text: "Note: App restart may be required for some changes to take effect."
                role: "caption"
                color: TovanaTheme.textTertiary
                wrapMode: Text.Wrap
            }
        }
    }
}
