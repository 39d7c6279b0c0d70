import QtQuick
import Tovana.Design
import Tovana.PastSessions

// The knowledge graph drawn natively: the links as one geometry, the
// circles and the names as another, all panned and zoomed by one transform. Pointer events go to the graph's controller, which decides
// drags, pans, clicks and the tooltip.
Item {
    id: root

    required property MemoryGraphView graph

    clip: true
    activeFocusOnTab: true

    Binding { target: root.graph; property: "viewWidth"; value: root.width }
    Binding { target: root.graph; property: "viewHeight"; value: root.height }

    // The layout moves a slice per frame until it settles.
    FrameAnimation {
        running: root.graph.running && root.visible
        onTriggered: root.graph.advanceFrame()
    }

    Keys.onPressed: (event) => {
        const step = TovanaTheme.space10
        if (event.key === Qt.Key_Left) root.graph.panBy(step, 0)
        else if (event.key === Qt.Key_Right) root.graph.panBy(-step, 0)
        else if (event.key === Qt.Key_Up) root.graph.panBy(0, step)
        else if (event.key === Qt.Key_Down) root.graph.panBy(0, -step)
        else if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal) root.graph.zoomBy(1.3)
        else if (event.key === Qt.Key_Minus) root.graph.zoomBy(0.7)
        else if (event.key === Qt.Key_0) root.graph.resetView()
        else return
        event.accepted = true
    }

    MouseArea {
        id: pointer
        objectName: "graphPointer"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.graph.dragging ? Qt.ClosedHandCursor : Qt.ArrowCursor
        onPressed: (mouse) => { root.forceActiveFocus(); root.graph.press(mouse.x, mouse.y) }
        onPositionChanged: (mouse) => root.graph.move(mouse.x, mouse.y)
        onReleased: (mouse) => root.graph.release(mouse.x, mouse.y)
        onDoubleClicked: (mouse) => root.graph.unpinAt(mouse.x, mouse.y)
        onExited: root.graph.leave()
        onWheel: (wheel) => root.graph.zoomAt(wheel.angleDelta.y > 0 ? 1.1 : 1 / 1.1, wheel.x, wheel.y)
    }

    Item {
        id: world
        objectName: "graphWorld"
        transform: [
            Scale { xScale: root.graph.zoom; yScale: root.graph.zoom },
            Translate { x: root.graph.panX; y: root.graph.panY }
        ]

        MemoryGraphLinks {
            objectName: "graphLinks"
            graph: root.graph
            strokeColor: TovanaTheme.alpha(TovanaTheme.slate, 0.45)
            // At least a pixel on screen at every zoom: thinner links
            // break up into dashes.
            strokeWidth: Math.max(1, 1 / root.graph.zoom)
        }

        MemoryGraphNodeLayer {
            objectName: "graphNodes"
            graph: root.graph
            outlineColor: TovanaTheme.white
            selectedOutlineColor: TovanaTheme.brand
            // A node's name, centred under it, in plain text.
            labelFont.family: TovanaTheme.fontFamily("body")
            labelFont.pixelSize: TovanaTheme.fontSize2xs
            labelColor: TovanaTheme.textPrimary
        }
    }

    // The tooltip: plain text only, kept inside the canvas.
    Rectangle {
        id: tooltip
        objectName: "graphTooltip"
        visible: root.graph.tooltipVisible
        // The texts' natural widths, not the column's: its wrapped texts take
        // their width from the column and would shrink it to the tag.
        width: Math.ceil(Math.min(260, Math.max(nameMetrics.advanceWidth, summaryMetrics.advanceWidth,
                                                typeTag.implicitWidth + 2 * TovanaTheme.space1_5))
                         + 2 * TovanaTheme.space3 + 1)
        height: tooltipColumn.implicitHeight + 2 * TovanaTheme.space2_5
        x: Math.max(0, Math.min(root.width - width, root.graph.tooltipX))
        y: Math.max(0, Math.min(root.height - height, root.graph.tooltipY - height))
        radius: TovanaTheme.radius2
        color: TovanaTheme.modalBg
        border.color: TovanaTheme.cardBorder

        TextMetrics {
            id: nameMetrics
            font: nameText.font
            text: nameText.text
        }
        TextMetrics {
            id: summaryMetrics
            font: summaryText.font
            text: summaryText.text
        }

        Column {
            id: tooltipColumn
            x: TovanaTheme.space3
            y: TovanaTheme.space2_5
            width: tooltip.width - 2 * TovanaTheme.space3
            spacing: TovanaTheme.space1

            TvText {
                id: nameText
                width: parent.width
                text: root.graph.tooltipName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
                font.pixelSize: TovanaTheme.fontSizeSm
                color: TovanaTheme.textPrimary
            }
            Rectangle {
                width: typeTag.implicitWidth + 2 * TovanaTheme.space1_5
                height: typeTag.implicitHeight + TovanaTheme.space1
                radius: TovanaTheme.radius1
                color: TovanaTheme.faintFill
                TvText {
                    id: typeTag
                    anchors.centerIn: parent
                    text: root.graph.tooltipType
                    textFormat: Text.PlainText
                    font.pixelSize: TovanaTheme.fontSize2xs
                    color: TovanaTheme.textSecondary
                }
            }
            TvText {
                id: summaryText
                width: parent.width
                text: root.graph.tooltipSummary
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: TovanaTheme.fontSizeXs
                color: TovanaTheme.textSecondary
            }
        }
    }

    // The stats line.
    Rectangle {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: TovanaTheme.space3
        width: stats.implicitWidth + 2 * TovanaTheme.space3
        height: stats.implicitHeight + 2 * TovanaTheme.space1_5
        radius: TovanaTheme.radius2
        color: TovanaTheme.modalBg
        border.color: TovanaTheme.cardBorder
        TvText {
            id: stats
            objectName: "graphStats"
            anchors.centerIn: parent
            text: root.graph.statsText
            textFormat: Text.PlainText
            font.pixelSize: TovanaTheme.fontSizeXs
            color: TovanaTheme.textSecondary
        }
    }

    // Zoom in, zoom out and back to the starting view.
    Column {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: TovanaTheme.space3
        spacing: TovanaTheme.space2

        Repeater {
            model: [
                { glyph: "+", tip: "Zoom in", factor: 1.3 },
                { glyph: "\u2212", tip: "Zoom out", factor: 0.7 },
                { glyph: "\u27F2", tip: "Reset zoom", factor: 0 }
            ]
            delegate: Rectangle {
                id: zoomButton
                required property var modelData
                objectName: "zoomButton" + modelData.factor
                width: 36
                height: 36
                radius: TovanaTheme.radius2
                color: TovanaTheme.modalBg
                border.color: TovanaTheme.cardBorder

                function activate() {
                    if (modelData.factor > 0)
                        root.graph.zoomBy(modelData.factor)
                    else
                        root.graph.resetView()
                }

                TvText {
                    anchors.centerIn: parent
                    text: zoomButton.modelData.glyph
                    font.pixelSize: TovanaTheme.fontSizeLg
                    color: TovanaTheme.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: zoomButton.activate()
                }
                TvButtonFeedback {
                    toolTip: zoomButton.modelData.tip
                    radius: zoomButton.radius
                    veilColor: TovanaTheme.faintFill
                    onActivated: zoomButton.activate()
                }
            }
        }
    }
}
