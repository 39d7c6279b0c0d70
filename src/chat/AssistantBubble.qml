import QtQuick
import Tovana.Design

// The answer part of a bubble: the phase indicator, the answer (or its
// processing or failure line) and the retry button of a failed answer.
Column {
    id: root

    property string assistantContent: "none"
    property bool phasesVisible: false
    property bool showsRetry: false
    property string renderMode: "Empty"
    property string renderText
    property var sentences: []
    property int visibleCount: 0

    signal retry()

    spacing: TovanaTheme.space2_5

    AgentPhasesWidget {
        indicatorVisible: root.phasesVisible
    }

    ChatProcessingIndicator {
        objectName: "processingIndicator"
        visible: root.assistantContent === "processing"
        statusText: "Loading conversation..."
    }

    ChatMessageRendererWidget {
        objectName: "answer"
        width: root.width
        visible: root.assistantContent === "rendered" || root.assistantContent === "cutOff"
        renderMode: root.renderMode
        renderText: root.renderText
        sentences: root.sentences
        visibleCount: root.visibleCount
    }

    ChatFailedIndicator {
        objectName: "failedIndicator"
        width: root.width
        visible: root.assistantContent === "failed" || root.assistantContent === "cutOff"
        statusText: "We had trouble loading that response."
    }

    ChatRetryButton {
        objectName: "retryButton"
        visible: root.showsRetry
        onRetry: root.retry()
    }
}
