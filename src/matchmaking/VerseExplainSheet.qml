import QtQuick
import Tovana.Design
import Tovana.Shell

// Why this verse: the verse, the explanation when it comes (else the reason),
// and a way into a conversation about it.
ConnectSheet {
    id: root

    required property var state
    // Empty while the explanation is on its way.
    property string explanation

    Text {
        text: root.state.verseReference
        textFormat: Text.PlainText
        color: TovanaTheme.white
        font.pixelSize: TovanaTheme.fontSizeXl
        font.weight: Font.Bold
    }
    Text {
        width: parent.width
        text: "\"" + root.state.verseText + "\""
        textFormat: Text.PlainText
        color: TovanaTheme.whiteAt(0.85)
        font.italic: true
        font.pixelSize: TovanaTheme.fontSizeBase
        wrapMode: Text.WordWrap
    }
    TvSpinner {
        visible: root.explanation === ""
        color: TovanaTheme.whiteAt(0.7)
    }
    Text {
        width: parent.width
        visible: root.explanation !== ""
        text: root.explanation
        textFormat: Text.PlainText
        color: TovanaTheme.whiteAt(0.75)
        font.pixelSize: TovanaTheme.fontSizeSm
        wrapMode: Text.WordWrap
    }
    TvButton {
        width: parent.width
        label: "Discuss with Tovana"
        onPressed: {
            const message = root.state.verseDiscussionMessage()
            root.close()
            AppNavigator.push("ChatHomeWrapper", { "sessionMessage": message })
        }
    }
}
