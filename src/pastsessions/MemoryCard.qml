import QtQuick
import QtQuick.Layouts
import Tovana.Design

// One memory: its statement, the entity it is about and its age, and the
// three verdicts. Every text is plain.
TvGlassCard {
    id: root

    required property var card

    signal keep()
    signal reject()
    signal hide()

    padding: TovanaTheme.space4
    borderRadius: TovanaTheme.radius4
    implicitHeight: body.implicitHeight + 2 * padding

    ColumnLayout {
        id: body
        width: parent.width
        spacing: TovanaTheme.space3

        TvText {
            Layout.fillWidth: true
            text: root.card.summary
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: TovanaTheme.fontSizeBase
            color: TovanaTheme.textPrimary
        }

        RowLayout {
            Layout.fillWidth: true
            visible: root.card.entityLabel.length > 0 || root.card.relativeTime.length > 0
            spacing: TovanaTheme.space2

            Rectangle {
                visible: root.card.entityLabel.length > 0
                implicitWidth: Math.min(entity.implicitWidth + 2 * TovanaTheme.space2, 200)
                implicitHeight: entity.implicitHeight + TovanaTheme.space1
                radius: TovanaTheme.radius1_5
                color: TovanaTheme.faintFill
                TvText {
                    id: entity
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, 200 - 2 * TovanaTheme.space2)
                    text: root.card.entityLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: TovanaTheme.fontSize2xs
                    color: TovanaTheme.textSecondary
                }
            }
            Item { Layout.fillWidth: true }
            TvText {
                visible: root.card.relativeTime.length > 0
                text: root.card.relativeTime
                textFormat: Text.PlainText
                font.pixelSize: TovanaTheme.fontSize2xs
                color: TovanaTheme.textSecondary
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: TovanaTheme.space2

            Repeater {
                model: [
                    { kind: "keep", label: root.card.kept ? "Kept" : "Keep", icon: "check_circle" },
                    { kind: "reject", label: "Not accurate", icon: "close" },
                    { kind: "hide", label: "Hide", icon: "eye_off" }
                ]
                delegate: Rectangle {
                    id: verdict
                    required property var modelData
                    readonly property bool done: modelData.kind === "keep" && root.card.kept
                    objectName: "verdict_" + modelData.kind
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 36
                    radius: TovanaTheme.radius2
                    color: done ? TovanaTheme.alpha(TovanaTheme.success, 0.16) : TovanaTheme.faintFill
                    border.color: done ? TovanaTheme.success : TovanaTheme.cardBorder

                    function activate() {
                        if (done)
                            return
                        Haptics.light()
                        if (modelData.kind === "keep") root.keep()
                        else if (modelData.kind === "reject") root.reject()
                        else root.hide()
                    }

                    Row {
                        anchors.centerIn: parent
                        spacing: TovanaTheme.space1
                        TvIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: verdict.modelData.icon
                            width: 14
                            height: 14
                            size: 14
                            color: verdict.done ? TovanaTheme.success : TovanaTheme.textSecondary
                        }
                        TvText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: verdict.modelData.label
                            font.pixelSize: TovanaTheme.fontSizeXs
                            color: verdict.done ? TovanaTheme.success : TovanaTheme.textPrimary
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !verdict.done
                        cursorShape: Qt.PointingHandCursor
                        onClicked: verdict.activate()
                    }
                    TvButtonFeedback {
                        radius: verdict.radius
                        veilColor: TovanaTheme.faintFill
                        activeFocusOnTab: !verdict.done
                        onActivated: verdict.activate()
                    }
                }
            }
        }
    }
}
