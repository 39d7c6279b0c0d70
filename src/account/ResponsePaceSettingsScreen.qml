import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Account

// How long the companion's replies are by default, on four stops.
TvScaffoldSheet {
    id: root

    readonly property alias controller: controller

    title: "Response Pace"

    ResponsePaceController {
        id: controller
        services: AppServices
    }

    Component.onCompleted: controller.load()

    TvContentColumn {
        anchors.fill: parent
        centerVertically: false
        topPadding: TovanaTheme.space8
        bottomPadding: TovanaTheme.space8

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space4

            TvText {
                Layout.fillWidth: true
                text: "How long should Tovana’s replies be by default?"
                role: "sectionHeading"
                // The brand colour reads on the page by day only.
                color: TovanaTheme.isDark ? TovanaTheme.textPrimary : TovanaTheme.brand
                wrapMode: Text.Wrap
            }
            TvText {
                Layout.fillWidth: true
                text: "You can still ask for more or less detail any time. This just sets the usual pace that feels best for you."
                role: "bodySmall"
                color: TovanaTheme.textSecondary
                wrapMode: Text.Wrap
            }

            TvSectionCard {
                Layout.fillWidth: true
                contentItem: ColumnLayout {
                    spacing: TovanaTheme.space2
                    RowLayout {
                        Layout.margins: TovanaTheme.space4
                        Layout.bottomMargin: 0
                        TvText {
                            objectName: "levelName"
                            Layout.fillWidth: true
                            text: controller.levelName
                            role: "sectionHeading"
                            color: TovanaTheme.brand
                        }
                        TvSpinner {
                            objectName: "savingSpinner"
                            visible: controller.isSaving
                            diameter: 16
                        }
                    }
                    TvText {
                        Layout.fillWidth: true
                        Layout.leftMargin: TovanaTheme.space4
                        Layout.rightMargin: TovanaTheme.space4
                        text: controller.levelDescription
                        role: "bodySmall"
                        color: TovanaTheme.slate
                        wrapMode: Text.Wrap
                    }
                    TvSlider {
                        id: slider
                        objectName: "paceSlider"
                        Layout.fillWidth: true
                        Layout.leftMargin: TovanaTheme.space3
                        Layout.rightMargin: TovanaTheme.space3
                        from: 0
                        to: 3
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        value: controller.level
                        onMoved: controller.choose(value)
                        Accessible.name: controller.levelName
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: TovanaTheme.space4
                        Layout.topMargin: 0
                        TvText { text: "Very Brief"; role: "caption"; color: TovanaTheme.slate }
                        Item { Layout.fillWidth: true }
                        TvText { text: "Detailed"; role: "caption"; color: TovanaTheme.slate }
                    }
                }
            }

            TvText { text: "Tip"; role: "label"; color: TovanaTheme.isDark ? TovanaTheme.textPrimary : TovanaTheme.brand }
            TvText {
                Layout.fillWidth: true
                text: "You can still say \"shorter\" or \"give me more detail\" anytime during a conversation to override the default for that turn."
                role: "bodySmall"
                color: TovanaTheme.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }
}
