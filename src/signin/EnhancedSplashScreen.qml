import QtQuick
import Tovana.Design
import Tovana.Foundation
import Tovana.SignIn

// The first screen: the logo rises and grows into place, the wordmark
// follows; the controller decides where to go once the animation has played.
Rectangle {
    id: root
    color: TovanaTheme.deepBrand

    readonly property alias controller: splash

    EnhancedSplashController {
        id: splash
        services: AppServices
    }
    Component.onCompleted: splash.start()

    TvRadialGlow { anchors.fill: parent }
    TvParticleField { anchors.fill: parent }

    // 0..1 over 1200 ms (logo) and 1 s (wordmark), both started at once.
    property real logoProgress
    property real textProgress
    NumberAnimation on logoProgress { from: 0; to: 1; duration: 1200; running: true }
    NumberAnimation on textProgress { from: 0; to: 1; duration: 1000; running: true }

    function easeOutQuart(t) { return 1 - Math.pow(1 - t, 4) }
    function easeOutCubic(t) { return 1 - Math.pow(1 - t, 3) }
    function easeOutBack(t) {
        const c1 = 1.2
        const c3 = c1 + 1
        return 1 + c3 * Math.pow(t - 1, 3) + c1 * Math.pow(t - 1, 2)
    }
    // The wordmark moves during the last 70 % of its run.
    readonly property real textInterval: Math.max(0, Math.min(1, (textProgress - 0.3) / 0.7))

    Column {
        anchors.centerIn: parent
        spacing: TovanaTheme.space6

        TovanaLogoWidget {
            id: logo
            objectName: "splashLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            size: Math.max(140, Math.min(200, root.width * 0.4))
            animate: true
            tappable: false
            opacity: root.logoProgress
            scale: 0.85 + 0.15 * root.easeOutBack(root.logoProgress)
            transform: Translate { y: 40 * (1 - root.easeOutQuart(root.logoProgress)) }
        }

        Text {
            objectName: "splashWordmark"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "tovana"
            color: "white"
            font.family: TovanaTheme.fontFamily("displayHeading")
            font.weight: Font.DemiBold
            font.letterSpacing: 2
            font.pixelSize: Math.max(28, Math.min(44, root.width * 0.08))
            opacity: root.textProgress
            transform: Translate { y: 20 * (1 - root.easeOutCubic(root.textInterval)) }
        }
    }
}
