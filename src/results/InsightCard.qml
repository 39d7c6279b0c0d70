import QtQuick
import QtQuick.Layouts
import Tovana.Design

// One insight card of the results screen, laid out from the map the
// controller built. Its texts come from the backend: plain text only.
TvCard {
    id: root

    property var card: ({})

    function toneColor(tone) {
        switch (tone) {
        case "success": return TovanaTheme.success
        case "info": return TovanaTheme.accentBlue
        default: return TovanaTheme.warning
        }
    }

    contentItem: ColumnLayout {
        spacing: TovanaTheme.space2

        RowLayout {
            spacing: TovanaTheme.space2
            TvText { text: root.card.emoji || "" }
            TvText { Layout.fillWidth: true; role: "listTitle"; text: root.card.title || "" }
            // A solid pill in the tone's colour, its text in whichever of
            // white and ink reads on it.
            Rectangle {
                objectName: "badge"
                visible: (root.card.badge || "") !== ""
                radius: TovanaTheme.radius2
                color: root.toneColor(root.card.badgeTone)
                implicitWidth: badgeText.implicitWidth + 2 * TovanaTheme.space2
                implicitHeight: badgeText.implicitHeight + TovanaTheme.space1
                TvText {
                    id: badgeText
                    objectName: "badgeText"
                    anchors.centerIn: parent
                    role: "bodySmall"
                    color: root.card.badgeTone === "success" ? TovanaTheme.white : TovanaTheme.ink
                    text: root.card.badge || ""
                }
            }
        }
        TvText {
            visible: text !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.card.body || ""
        }
        TvText {
            visible: text !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            secondary: true
            font.italic: root.card.noteKind === "assessment" || root.card.noteKind === "example"
            text: root.card.note || ""
        }
        TvText {
            visible: text !== ""
            role: "bodySmall"
            secondary: true
            text: root.card.tagsLabel || ""
        }
        Flow {
            Layout.fillWidth: true
            spacing: TovanaTheme.space1_5
            Repeater {
                model: root.card.tags || []
                delegate: Rectangle {
                    required property string modelData
                    radius: TovanaTheme.radius3
                    color: root.card.tagTone === "amber" ? TovanaTheme.translucent(TovanaTheme.warning, 0.15)
                                                         : TovanaTheme.faintFill
                    implicitWidth: tag.implicitWidth + 2 * TovanaTheme.space2_5
                    implicitHeight: tag.implicitHeight + TovanaTheme.space1_5
                    TvText {
                        id: tag
                        anchors.centerIn: parent
                        role: "bodySmall"
                        textFormat: Text.PlainText
                        text: parent.modelData
                    }
                }
            }
        }
        Repeater {
            model: root.card.rows || []
            delegate: TvText {
                required property string modelData
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: modelData
            }
        }
    }
}
