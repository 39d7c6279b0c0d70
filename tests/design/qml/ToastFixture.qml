import QtQuick
import Tovana.Design

// A toast over a page, blurring what lies behind it.
Item {
    width: 420
    height: 300

    Rectangle {
        id: page
        anchors.fill: parent
        color: TovanaTheme.scaffoldBg
        Rectangle { x: 40; y: 200; width: 120; height: 60; radius: 30; color: TovanaTheme.brand }
        TvText { x: 180; y: 220; text: "Behind the toast"; role: "body"; color: TovanaTheme.textPrimary }
    }

    ToastCard {
        objectName: "toast"
        message: "Saved"
        backdrop: page
    }
}
