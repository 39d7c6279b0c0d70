import QtQuick
import Tovana.Design

Window {
    id: root
    width: 480
    height: 640
    visible: true

    property alias dialog: dialog
    property int confirmed: 0
    property int cancelled: 0
    property var result: undefined

    color: TovanaTheme.scaffoldBg

    BaseDialog {
        id: dialog
        objectName: "dialog"
        enter: Transition {}
        title: "Round over"
        message: "Your time together has ended. Would you like to keep talking?"
        icon: Component {
            Rectangle {
                width: 64; height: 64; radius: 32
                color: TovanaTheme.alpha(TovanaTheme.brand, 0.12)
                TvIcon { anchors.centerIn: parent; name: "check_circle"; size: 32; width: 32; height: 32; color: TovanaTheme.brand }
            }
        }
        actions: [
            DialogAction { objectName: "keep"; label: "Keep talking"; icon: "check_circle"; isPrimary: true; onPressed: { root.confirmed++; dialog.done("keep") } },
            DialogAction { objectName: "leave"; label: "Leave"; isDestructive: true; onPressed: root.cancelled++ },
            DialogAction { objectName: "later"; label: "Maybe later"; isText: true; icon: "eye"; onPressed: dialog.done(null) }
        ]
        onFinished: (r) => root.result = r
    }

    Component.onCompleted: dialog.show()
}
