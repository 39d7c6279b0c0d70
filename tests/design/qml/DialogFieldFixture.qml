import QtQuick
import Tovana.Design

// A dialog whose one field answers Enter itself, beside a primary action
// that does the same: as a name dialog is made.
Window {
    id: root
    width: 480
    height: 640
    visible: true

    property alias dialog: dialog
    property int created: 0

    color: TovanaTheme.scaffoldBg

    function create() {
        root.created++
        dialog.done(true)
    }

    BaseDialog {
        id: dialog
        objectName: "dialog"
        enter: Transition {}
        title: "Name Your Group"
        content: Component {
            AppTextField {
                id: field
                objectName: "nameField"
                hintText: "Group name"
                Component.onCompleted: field.forceEditorFocus()
                onFieldSubmitted: root.create()
            }
        }
        actions: [
            DialogAction { label: "Create"; isPrimary: true; onPressed: root.create() },
            DialogAction { label: "Cancel"; isText: true; onPressed: dialog.done(false) }
        ]
    }

    Component.onCompleted: dialog.show()
}
