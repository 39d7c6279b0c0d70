import QtQuick
import Tovana.Chat
import Tovana.Design

// One entry of the conversation: the assistant's name row above the first
// answer of a run, then the bubble card. Everything it shows comes decided
// from the list model's row.
Item {
    id: root

    required property int index
    required property var bubbleId
    required property bool isAssistantStyled
    required property bool isLast
    required property bool isLatestAssistant
    required property bool opensAssistantRun
    required property string personText
    required property string imagePath
    required property bool pictureReadable
    required property bool showsTimeLabel
    required property string timeLabel
    required property string assistantContent
    required property bool showsRetry
    required property bool isDeleting
    required property string renderMode
    required property string renderText
    required property var sentences
    required property int visibleCount
    required property bool phasesVisible
    required property bool animateEntry

    property real maxBubbleWidth: width * 0.85
    property bool narrationEnabled: true
    property bool ttsPlaying: false
    // Drives the companion's face on the latest answer.
    property ChatAnimationManager companionManager: null

    signal longPressed(int index)
    signal retryRequested(int index)
    signal narrationToggled()
    signal logoTapped()
    signal entered(var bubbleId)

    readonly property real padding: TovanaTheme.space4
    readonly property bool hasPersonContent: personText.length > 0 || imagePath.length > 0

    implicitHeight: isDeleting ? 0 : entry.implicitHeight + 14
    height: implicitHeight
    opacity: isDeleting ? 0 : 1
    clip: isDeleting
    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
    // Only a row that goes folds away; a row whose answer grows (a retry in
    // the middle of the conversation) takes its height at once, so the rows
    // under it are never drawn over.
    Behavior on height {
        enabled: root.isDeleting
        NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
    }

    Column {
        id: entry
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 7
        spacing: TovanaTheme.space2

        // The assistant's name row.
        Item {
            objectName: "nameRow"
            visible: root.opensAssistantRun
            width: parent.width
            height: 30

            Row {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: TovanaTheme.space2

                Rectangle {
                    width: 28
                    height: 28
                    radius: TovanaTheme.radius3_5
                    color: TovanaTheme.brand
                    visible: !companion.visible
                    anchors.verticalCenter: parent.verticalCenter
                    TovanaLogoWidget {
                        anchors.centerIn: parent
                        size: 20
                        animate: root.isLatestAssistant
                        tappable: true
                        onTap: root.logoTapped()
                    }
                }
                // The latest answer carries the companion itself. Named by its
                // file, so Lottie loads with the first companion shown.
                Loader {
                    id: companion
                    objectName: "companionAvatar"
                    active: root.isLatestAssistant && root.companionManager !== null
                    visible: active
                    width: active ? 28 : 0
                    height: 28
                    anchors.verticalCenter: parent.verticalCenter
                    source: ChatViewDecisions.viewUrl("CompanionAnimation.qml")
                    onLoaded: item.manager = Qt.binding(function() { return root.companionManager })
                    TapHandler {
                        enabled: companion.active
                        cursorShape: Qt.PointingHandCursor
                        onTapped: root.logoTapped()
                    }
                }
                TvText {
                    anchors.verticalCenter: parent.verticalCenter
                    role: "listTitle"
                    text: "Tovana"
                    color: TovanaTheme.textPrimary
                }
            }

            // The narration switch of the latest answer.
            Item {
                id: speaker
                objectName: "narrationSwitch"
                visible: root.isLatestAssistant
                anchors.verticalCenter: parent.verticalCenter
                x: Math.min(parent.width, root.maxBubbleWidth) - width
                width: 32
                height: 32
                property real bounce
                scale: 1 + 0.2 * bounce

                SequentialAnimation on bounce {
                    running: root.ttsPlaying && root.narrationEnabled && speaker.visible && ActivityMonitor.windowShown
                    loops: Animation.Infinite
                    NumberAnimation { from: 0; to: 1; duration: 600; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 1; to: 0; duration: 600; easing.type: Easing.InOutQuad }
                    onRunningChanged: if (!running) speaker.bounce = 0
                }

                TvIcon {
                    anchors.centerIn: parent
                    name: root.narrationEnabled ? "volume_up" : "volume_off"
                    size: 20
                    width: 20
                    height: 20
                    color: TovanaTheme.textSecondary
                    opacity: root.narrationEnabled ? 1 : 0.5
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.narrationToggled()
                }
            }
        }

        // The bubble card.
        Item {
            id: cardHolder
            width: parent.width
            height: card.height

            Item {
                id: card
                objectName: "bubbleCard"
                anchors.right: root.isAssistantStyled ? undefined : parent.right
                anchors.left: root.isAssistantStyled ? parent.left : undefined
                width: Math.min(root.maxBubbleWidth, Math.max(contentWidthHint + 2 * root.padding, 64))
                height: body.implicitHeight + 2 * (root.padding - 3)
                transformOrigin: root.isAssistantStyled ? Item.TopLeft : Item.BottomRight

                readonly property real contentWidthHint: {
                    if (root.imagePath.length > 0)
                        return root.maxBubbleWidth
                    if (root.isAssistantStyled) {
                        const retry = root.showsRetry ? 110 : 0
                        if (root.assistantContent === "rendered")
                            return Math.max(measure.implicitWidth + 2, retry)
                        if (root.assistantContent === "cutOff")
                            return Math.max(measure.implicitWidth + 2, statusMeasure.implicitWidth + 2, retry)
                        if (root.assistantContent === "processing")
                            return statusMeasure.implicitWidth + 30
                        if (root.assistantContent === "failed")
                            return Math.max(statusMeasure.implicitWidth + 2, retry)
                        return root.phasesVisible ? 14 : retry
                    }
                    return Math.max(personMeasure.implicitWidth + 2, root.showsTimeLabel ? 60 : 0)
                }

                Text {
                    id: measure
                    visible: false
                    textFormat: Text.MarkdownText
                    font.pixelSize: TovanaTheme.fontSizeXl
                    font.family: TovanaTheme.fontFamily("body")
                    text: root.isAssistantStyled
                          ? (root.sentences.length > 0 ? root.sentences.slice(0, Math.max(1, root.visibleCount)).join(" ")
                                                        : root.renderText) : ""
                }
                TvText {
                    id: statusMeasure
                    visible: false
                    role: "bodySmall"
                    text: root.assistantContent === "processing" ? "Loading conversation..."
                                                                 : "We had trouble loading that response."
                }
                Text {
                    id: personMeasure
                    visible: false
                    font.pixelSize: TovanaTheme.fontSizeLg
                    font.family: TovanaTheme.fontFamily("bodyLarge")
                    text: root.personText
                }

                TvBoxShadow {
                    anchors.fill: parent
                    radius: TovanaTheme.radius5
                    shadows: TovanaTheme.shadowSm
                    visible: root.isAssistantStyled
                }
                Rectangle {
                    anchors.fill: parent
                    radius: TovanaTheme.radius5
                    visible: root.isAssistantStyled
                    color: "white"
                    border.width: 1
                    border.color: TovanaTheme.alpha(TovanaTheme.line, 0.8)
                }
                Rectangle {
                    objectName: "personFill"
                    anchors.fill: parent
                    visible: !root.isAssistantStyled
                    radius: TovanaTheme.radius5
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.lighter(TovanaTheme.brand, 1.1) }
                        GradientStop { position: 1; color: TovanaTheme.deepBrand }
                    }
                }

                // Below the content, so that the retry button takes its own taps.
                MouseArea {
                    objectName: "bubblePressArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onPressAndHold: root.longPressed(root.index)
                    onClicked: function(mouse) {
                        if (mouse.button === Qt.RightButton)
                            root.longPressed(root.index)
                    }
                }

                Column {
                    id: body
                    x: root.padding
                    y: root.padding - 3
                    width: card.width - 2 * root.padding
                    spacing: TovanaTheme.space2

                    UserBubble {
                        width: parent.width
                        visible: !root.isAssistantStyled && root.hasPersonContent
                        text: root.personText
                        imagePath: root.imagePath
                        pictureReadable: root.pictureReadable
                        showsTimeLabel: root.showsTimeLabel
                        timeLabel: root.timeLabel
                    }
                    AssistantBubble {
                        width: parent.width
                        visible: root.assistantContent !== "none" || root.phasesVisible || root.showsRetry
                        assistantContent: root.assistantContent
                        phasesVisible: root.phasesVisible
                        showsRetry: root.showsRetry
                        renderMode: root.renderMode
                        renderText: root.renderText
                        sentences: root.sentences
                        visibleCount: root.visibleCount
                        onRetry: root.retryRequested(root.index)
                    }
                }

                NumberAnimation on scale {
                    id: entrance
                    running: false
                    from: 0.3
                    to: 1
                    duration: 600
                    easing.type: Easing.OutElastic
                    easing.amplitude: 1
                    easing.period: 0.6
                }
            }
        }
    }

    Component.onCompleted: {
        if (animateEntry) {
            entrance.start()
            root.entered(root.bubbleId)
        }
    }
}
