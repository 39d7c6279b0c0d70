import QtQuick
import Tovana.Design

// An AppCard with a coloured stripe down its left edge; the content sits in
// insets of 16 beside it.
AppCard {
    id: root

    property color color: TovanaTheme.danger
    default property alias body: holder.data

    padding: 0

    contentItem: Item {
        implicitWidth: 4 + holder.childrenRect.width + 32
        implicitHeight: holder.childrenRect.height + 32

        // The left edge of a rounded box, so the stripe follows the card's corners.
        Item {
            id: stripe
            width: 4
            height: parent.height
            clip: true
            Rectangle {
                width: 32
                height: parent.height
                radius: TovanaTheme.radius3
                color: root.color
            }
        }
        Item {
            id: holder
            anchors.left: stripe.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.margins: TovanaTheme.space4
        }
    }
}
