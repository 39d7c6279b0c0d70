import QtQuick
import Tovana.Design

// "How do you want to connect?": one to one or a group.
ConnectSheet {
    id: root
    signal chosen(string mode)

    Text {
        text: "How do you want to connect?"
        color: TovanaTheme.white
        font.pixelSize: TovanaTheme.fontSizeXl
        font.weight: Font.Bold
    }
    ConnectGlassCard {
        objectName: "oneOnOneOption"
        width: parent.width
        emoji: "🤝"
        title: "1-on-1 Match"
        subtitle: "Connect with one person"
        onTapped: { root.close(); root.chosen("1on1") }
    }
    ConnectGlassCard {
        width: parent.width
        emoji: "🌍"
        title: "Group Match"
        subtitle: "Join a group conversation (3-6 people)"
        onTapped: { root.close(); root.chosen("group") }
    }
}
