import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.InCall

// The call's "Options" sheet: report or block whom the person picks (the
// partner, or anyone in a group room), with the reasons and the block
// confirmation as its further steps.
Rectangle {
    id: root

    required property ReportBlockFeature feature
    // "options", "report" or "block"; the target is whom the step is about.
    property string step: "options"
    property var target: feature.targets.length > 0 ? feature.targets[0] : ({ userId: "", name: "Partner" })
    // The call's options also lead to the reactions.
    property bool offersReactions: false

    signal reactionsRequested()

    implicitWidth: 400
    implicitHeight: column.implicitHeight + TovanaTheme.space6 * 2
    radius: TovanaTheme.radius5
    color: TovanaTheme.whiteAt(1)

    function close() {
        step = "options"
        feature.closeUtilityModal()
    }

    Keys.onEscapePressed: close()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: TovanaTheme.space6
        spacing: TovanaTheme.space2_5

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: root.step === "options" ? "Options"
                    : root.step === "report" ? "Report " + root.target.name
                    : "Block " + root.target.name + "?"
                textFormat: Text.PlainText
                color: TovanaTheme.ink
                font.pixelSize: TovanaTheme.fontSize2xl
                font.bold: true
            }
            AppIconButton {
                objectName: "closeButton"
                icon: "close"
                toolTip: "Close"
                onPressed: root.close()
            }
        }

        TvButton {
            objectName: "reactionsRow"
            visible: root.offersReactions && root.step === "options"
            variant: TvButton.Outline
            label: "Send a Reaction"
            onPressed: root.reactionsRequested()
        }

        Repeater {
            model: root.step === "options" ? root.feature.targets : []
            delegate: ColumnLayout {
                id: targetRows
                required property var modelData
                Layout.fillWidth: true
                TvButton {
                    objectName: "reportRow"
                    variant: TvButton.Outline
                    label: "Report " + targetRows.modelData.name
                    onPressed: { root.target = targetRows.modelData; root.step = "report" }
                }
                TvButton {
                    objectName: "blockRow"
                    variant: TvButton.Outline
                    label: "Block " + targetRows.modelData.name
                    onPressed: { root.target = targetRows.modelData; root.step = "block" }
                }
            }
        }

        Label {
            visible: root.step === "report"
            text: "Why are you reporting this person?"
            color: TovanaTheme.slate
        }
        Repeater {
            model: root.step === "report" ? root.feature.reasons : []
            delegate: TvButton {
                required property string modelData
                objectName: "reasonRow"
                variant: TvButton.Outline
                label: modelData
                onPressed: {
                    root.feature.submitReport(root.target.userId, modelData)
                    root.close()
                }
            }
        }

        Label {
            visible: root.step === "block"
            Layout.fillWidth: true
            text: "They won't be able to contact you or see your profile. This will end the current call."
            color: TovanaTheme.slate
            wrapMode: Text.Wrap
        }
        TvButton {
            objectName: "blockButton"
            visible: root.step === "block"
            variant: TvButton.Primary
            label: "Block"
            onPressed: {
                root.feature.blockUser(root.target.userId)
                root.close()
            }
        }
        TvButton {
            objectName: "cancelButton"
            visible: root.step !== "options"
            variant: TvButton.Ghost
            label: "Cancel"
            onPressed: root.close()
        }
    }
}
