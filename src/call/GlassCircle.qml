import QtQuick
import Tovana.Design

// A round frosted button face.
GlassContainer {
    id: root

    property real size: 56
    property color borderColor: TovanaTheme.whiteAt(0.25)
    property real borderWidth: 0.5

    width: size
    height: size
    borderRadius: size / 2
    blurSigma: 8
    shadows: []
}
