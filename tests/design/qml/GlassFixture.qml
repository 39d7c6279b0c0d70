import QtQuick
import Tovana.Design

Item {
    width: 420
    height: 300

    Rectangle {
        id: scene
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
        TvRadialGlow { anchors.fill: parent }
        Rectangle { x: 40; y: 60; width: 120; height: 120; radius: 60; color: TovanaTheme.brand }
        Rectangle { x: 250; y: 150; width: 140; height: 90; color: "#2BC5FF" }
    }

    TvGlassCard {
        objectName: "glass"
        x: 60; y: 70; width: 300; height: 160
        padding: 20
        backdrop: scene
        TvText { text: "Glass card"; role: "sectionHeading"; color: TovanaTheme.textPrimary }
    }
}
