import QtQuick
import Tovana.App
import Tovana.Frame

Rectangle {
    color: TovanaTheme.scaffoldBg

    SplashController { id: splash }
    Component.onCompleted: splash.start()

    TvRadialGlow { anchors.fill: parent }

    Column {
        anchors.centerIn: parent
        spacing: 24
        TovanaLogoWidget {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 120
        }
        TvText {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "displayHeading"
            text: "Tovana"
            color: TovanaTheme.textPrimary
        }
    }
}
