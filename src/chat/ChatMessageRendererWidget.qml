import QtQuick
import Tovana.Design

// The body of an assistant bubble as the renderer decided it: the revealed
// sentences, one after another with a fade, or the whole answer.
Item {
    id: root

    property string renderMode: "Empty"
    property string renderText
    property var sentences: []
    property int visibleCount: 0

    readonly property bool showsSentences: renderMode === "RevealedSentences" || renderMode === "ProgressiveSentences"

    implicitHeight: renderMode === "Empty" ? 0
                  : showsSentences ? sentenceColumn.implicitHeight
                  : renderMode === "Processing" ? processing.implicitHeight
                  : plain.implicitHeight
    implicitWidth: parent ? parent.width : 0

    // Shown sentences live in a list model that only grows at its end, so a
    // sentence already on screen keeps its delegate and does not fade in again.
    ListModel { id: shown }

    function syncSentences() {
        // Read the mode itself: a change handler can run before the
        // showsSentences binding has caught up with it.
        const showing = renderMode === "RevealedSentences" || renderMode === "ProgressiveSentences"
        const wanted = showing ? Math.min(visibleCount, sentences.length) : 0
        while (shown.count > wanted)
            shown.remove(shown.count - 1)
        for (let i = 0; i < wanted; ++i) {
            if (i < shown.count) {
                if (shown.get(i).sentence !== sentences[i])
                    shown.setProperty(i, "sentence", sentences[i])
            } else {
                shown.append({ sentence: sentences[i] })
            }
        }
    }
    onSentencesChanged: syncSentences()
    onVisibleCountChanged: syncSentences()
    onRenderModeChanged: syncSentences()
    onShowsSentencesChanged: syncSentences()
    Component.onCompleted: syncSentences()

    Column {
        id: sentenceColumn
        objectName: "sentenceColumn"
        width: root.width
        spacing: TovanaTheme.space2
        visible: root.showsSentences

        Repeater {
            model: shown
            delegate: Item {
                id: sentenceItem
                required property string sentence
                required property int index
                property real reveal
                readonly property bool progressive: root.renderMode === "ProgressiveSentences"

                width: sentenceColumn.width
                height: progressive ? (reveal > 0 ? sentenceText.implicitHeight : 0) : sentenceText.implicitHeight
                clip: progressive
                Behavior on height {
                    enabled: sentenceItem.progressive
                    NumberAnimation { duration: 400 }
                }

                AnswerText {
                    id: sentenceText
                    objectName: "sentence"
                    width: parent.width
                    text: sentenceItem.sentence
                    opacity: sentenceItem.reveal
                }

                NumberAnimation on reveal {
                    from: 0
                    to: 1
                    duration: sentenceItem.progressive ? 800 : 600
                    easing.type: Easing.InQuad
                }
            }
        }
    }

    AnswerText {
        id: plain
        objectName: "plainAnswer"
        width: root.width
        visible: root.renderMode === "PlainText" || root.renderMode === "StreamingText"
                 || root.renderMode === "SimpleText"
        text: visible ? root.renderText : ""
    }

    AnswerProcessingIndicator {
        id: processing
        visible: root.renderMode === "Processing"
        label: root.renderText
    }
}
