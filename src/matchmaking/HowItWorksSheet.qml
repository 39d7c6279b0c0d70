import QtQuick
import Tovana.Design

// The four steps of a match, from choosing to the call.
ConnectSheet {
    id: root

    Item {
        width: parent.width
        height: 40
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "How it works"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSize2xl
            font.weight: Font.Bold
        }
        ConnectRoundButton { anchors.right: parent.right; icon: "close"; onTapped: root.close() }
    }
    Repeater {
        model: [
            { glyph: "🎚", title: "Choose your match mode",
              text: "Pick Meet People for one-on-one conversations, or Bible Study for a group session." },
            { glyph: "👥", title: "Solo or with friends",
              text: "Queue up by yourself, or create a party and invite friends to queue together." },
            { glyph: "✨", title: "Get matched",
              text: "Our algorithm thoughtfully finds someone to match you with based on your preferences." },
            { glyph: "🎥", title: "Rapid video introductions",
              text: "Jump into a video call. If the conversation is going well, you can extend it." }
        ]
        delegate: Row {
            required property var modelData
            width: parent.width
            spacing: TovanaTheme.space3
            Rectangle {
                width: 44
                height: 44
                radius: TovanaTheme.radius3
                color: TovanaTheme.whiteAt(0.1)
                Text { anchors.centerIn: parent; text: modelData.glyph; font.pixelSize: TovanaTheme.fontSizeXl }
            }
            Column {
                width: parent.width - 44 - parent.spacing
                spacing: TovanaTheme.space0_5
                Text {
                    text: modelData.title
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeBase
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: modelData.text
                    color: TovanaTheme.whiteAt(0.7)
                    font.pixelSize: TovanaTheme.fontSizeSm
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
