import QtQuick
import QtQuick.Controls
import Tovana.Frame

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: "Tovana"
    color: TovanaTheme.scaffoldBg
    font.family: "Poppins"

    TvStackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        initialItem: startPage
    }

    Component {
        id: startPage

        Rectangle {
            color: TovanaTheme.scaffoldBg

            TvRadialGlow {
                anchors.fill: parent
            }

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
    }

    ToastLayer {
        objectName: "toastLayer"
        anchors.fill: parent
        backdrop: pages
    }
}
