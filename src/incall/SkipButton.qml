import QtQuick
import QtQuick.Shapes
import Tovana.Design
import Tovana.Call

// The frosted "Skip" pill with its double chevron: moves on to the next
// person.
GlassContainer {
    id: root

    signal tapped()

    borderRadius: 20
    blurSigma: 10
    shadows: []
    width: row.implicitWidth + 28
    height: 40

    Row {
        id: row
        x: 14 - root.padding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Skip"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeSm
            font.weight: Font.DemiBold
        }
        // Two chevrons, the second a little fainter, drawn from the centre
        // of a 20 by 20 box.
        Shape {
            objectName: "skipArrows"
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: TovanaTheme.white
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                startX: 6; startY: 5
                PathLine { x: 12; y: 10 }
                PathLine { x: 6; y: 15 }
            }
            ShapePath {
                strokeColor: TovanaTheme.whiteAt(0.7)
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                startX: 11; startY: 5
                PathLine { x: 17; y: 10 }
                PathLine { x: 11; y: 15 }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            Haptics.light()
            root.tapped()
        }
    }
}
