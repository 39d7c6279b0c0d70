import QtQuick
import Tovana.Design
import Tovana.Messages

// A voice note: the play button, the bars with the played share, the time
// (the length, or what is left while it plays) and the transcript, cut to
// two lines until tapped. Taps and drags on the bars seek; a note that is
// not the one loaded only moves its own start point.
Rectangle {
    id: bubble

    required property var media
    required property bool isMe
    required property DmAudioService audio

    readonly property string audioUrl: media.audioUrl || ""
    readonly property bool current: audioUrl.length > 0 && audio !== null && audio.currentUrl === audioUrl
    readonly property bool isPlaying: current && audio.playing
    readonly property bool loadingNote: current && audio.loadingNote
    // This bubble's own start point while its note is not the loaded one.
    property real startMs: 0
    readonly property real totalMs: current && audio.durationMs > 0 ? audio.durationMs : (media.durationSeconds || 0) * 1000
    readonly property real positionMs: current ? audio.positionMs : startMs
    readonly property real played: DmMedia.progress(positionMs, totalMs)
    readonly property string transcript: media.transcript || ""
    property bool transcriptExpanded: false

    readonly property color primary: isMe ? TovanaTheme.white : TovanaTheme.textPrimary
    readonly property color secondary: isMe ? TovanaTheme.onBrandMuted : TovanaTheme.textSecondary
    readonly property color unplayedBar: isMe ? TovanaTheme.whiteAt(0.38) : TovanaTheme.outlineBorder
    readonly property color playedBar: isMe ? TovanaTheme.white : TovanaTheme.brand

    implicitWidth: 280
    implicitHeight: content.implicitHeight + 2 * TovanaTheme.space2_5
    radius: TovanaTheme.radius5
    color: isMe ? TovanaTheme.brand : TovanaTheme.cardBg
    border.width: isMe ? 0 : 1
    border.color: TovanaTheme.cardBorder

    Connections {
        target: bubble.audio
        function onStartPointsChanged() {
            if (!bubble.current)
                bubble.startMs = bubble.audio.startPointOf(bubble.audioUrl)
        }
    }

    Column {
        id: content
        x: TovanaTheme.space3
        y: TovanaTheme.space2_5
        width: parent.width - 2 * TovanaTheme.space3
        spacing: TovanaTheme.space2

        Row {
            width: parent.width
            height: 36
            spacing: TovanaTheme.space2

            Item {
                id: playButton
                objectName: "playButton"
                width: 36
                height: 36
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: TovanaTheme.alpha(bubble.primary, 0.15)
                }
                TvSpinner {
                    anchors.centerIn: parent
                    visible: bubble.loadingNote
                    diameter: 18
                    strokeWidth: 2
                    color: bubble.primary
                }
                TvIcon {
                    anchors.centerIn: parent
                    visible: !bubble.loadingNote
                    name: bubble.isPlaying ? "pause" : "play_arrow"
                    size: 20
                    width: 20
                    height: 20
                    color: bubble.audioUrl.length > 0 ? bubble.primary : bubble.secondary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bubble.toggle()
                }
                TvButtonFeedback {
                    radius: width / 2
                    enabled: bubble.audioUrl.length > 0
                    toolTip: bubble.isPlaying ? "Pause voice message" : "Play voice message"
                    onActivated: bubble.toggle()
                }
            }

            Item {
                id: wave
                objectName: "waveform"
                width: parent.width - playButton.width - timeLabel.width - 2 * parent.spacing
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                readonly property var bars: DmMedia.bars(bubble.media.waveform || [], width)
                readonly property int playedBars: Math.floor(bubble.played * bars.length)

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: wave.bars.length > 1 ? (wave.width - 2 * wave.bars.length) / (wave.bars.length - 1) : 0
                    Repeater {
                        model: wave.bars
                        delegate: Rectangle {
                            id: waveBar
                            required property var modelData
                            required property int index
                            anchors.verticalCenter: parent.verticalCenter
                            width: 2
                            height: DmMedia.barHeight(waveBar.modelData)
                            radius: TovanaTheme.radius0_5
                            color: waveBar.index < wave.playedBars ? bubble.playedBar : bubble.unplayedBar
                        }
                    }
                }
                MouseArea {
                    objectName: "seekArea"
                    anchors.fill: parent
                    preventStealing: true
                    onPressed: function(mouse) { bubble.seekTo(mouse.x, wave.width) }
                    onPositionChanged: function(mouse) { if (pressed) bubble.seekTo(mouse.x, wave.width) }
                }
            }

            TvText {
                id: timeLabel
                objectName: "timeLabel"
                anchors.verticalCenter: parent.verticalCenter
                role: "caption"
                color: bubble.secondary
                text: DmMedia.durationText(Math.floor((bubble.isPlaying ? bubble.totalMs - bubble.positionMs : bubble.totalMs) / 1000))
            }
        }

        Item {
            objectName: "transcript"
            visible: bubble.transcript.length > 0
            width: parent.width
            height: bubble.transcript.length > 0 ? transcriptColumn.implicitHeight : 0
            Column {
                id: transcriptColumn
                width: parent.width
                spacing: TovanaTheme.space0_5
                TvText {
                    objectName: "transcriptText"
                    width: parent.width
                    role: "listSubtitle"
                    color: TovanaTheme.alpha(bubble.primary, 0.85)
                    text: bubble.transcript
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: bubble.transcriptExpanded ? 1000 : 2
                    elide: Text.ElideRight
                }
                TvText {
                    objectName: "transcriptToggle"
                    visible: bubble.transcript.length > 80
                    role: "caption"
                    font.weight: Font.DemiBold
                    color: bubble.secondary
                    text: bubble.transcriptExpanded ? "Show Less" : "Show More"
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bubble.transcriptExpanded = !bubble.transcriptExpanded
            }
        }
    }

    function toggle() {
        if (bubble.audioUrl.length === 0)
            return
        bubble.audio.play(bubble.audioUrl)
    }

    function seekTo(x, width) {
        const to = DmMedia.seekPosition(x, width, bubble.totalMs)
        if (to < 0)
            return
        if (!bubble.current)
            bubble.startMs = to
        bubble.audio.seek(bubble.audioUrl, to)
    }
}
