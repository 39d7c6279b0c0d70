import QtQuick
import QtQuick.Shapes
import Tovana.Design
import Tovana.PastSessions

// The mood over a session: value labels on the left (-1 to +1), index
// labels below, horizontal grid lines, the line with a dot per point and a
// shaded area below it. The geometry comes from MoodChartModel.
Item {
    id: root

    property var points: []

    readonly property real leftInset: 40
    readonly property real bottomInset: 24
    readonly property real topInset: 8
    readonly property real rightInset: 12
    readonly property alias model: chartModel

    MoodChartModel {
        id: chartModel
        points: root.points
        plotWidth: Math.max(0, root.width - root.leftInset - root.rightInset)
        plotHeight: Math.max(0, root.height - root.topInset - root.bottomInset)
    }

    Item {
        id: plot
        x: root.leftInset
        y: root.topInset
        width: chartModel.plotWidth
        height: chartModel.plotHeight

        Repeater {
            model: chartModel.leftLabels
            delegate: Item {
                id: gridRow
                required property var modelData
                Rectangle {
                    x: 0
                    y: gridRow.modelData.y
                    width: plot.width
                    height: 1
                    color: TovanaTheme.divider
                }
                TvText {
                    role: "caption"
                    color: TovanaTheme.textSecondary
                    text: gridRow.modelData.text
                    x: -width - TovanaTheme.space2
                    y: gridRow.modelData.y - height / 2
                }
            }
        }

        Repeater {
            model: chartModel.bottomLabels
            delegate: TvText {
                required property var modelData
                role: "caption"
                color: TovanaTheme.textSecondary
                text: modelData.text
                x: Math.max(-root.leftInset / 2, Math.min(plot.width - width, modelData.x - width / 2))
                y: plot.height + TovanaTheme.space1
            }
        }

        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeWidth: 0
                strokeColor: "transparent"
                fillColor: TovanaTheme.alpha(TovanaTheme.brand, 0.15)
                PathPolyline { path: chartModel.areaPoints }
            }
            ShapePath {
                strokeWidth: 3
                strokeColor: TovanaTheme.brand
                fillColor: "transparent"
                joinStyle: ShapePath.RoundJoin
                capStyle: ShapePath.RoundCap
                PathPolyline { path: chartModel.linePoints }
            }
        }

        Repeater {
            model: chartModel.linePoints
            delegate: Rectangle {
                required property point modelData
                width: 8
                height: 8
                radius: 4
                x: modelData.x - 4
                y: modelData.y - 4
                color: TovanaTheme.white
                border.width: 2
                border.color: TovanaTheme.brand
            }
        }
    }
}
