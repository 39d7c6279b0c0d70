import QtQuick
import Tovana.Design

Window {
    id: root
    width: 800
    height: 600
    visible: true

    property alias dialog: dialog
    property int taken: 0
    property int cancelled: 0

    color: TovanaTheme.scaffoldBg

    TvFileDialog {
        id: dialog
        objectName: "fileDialog"
        enter: Transition {}
        exit: Transition {}
        title: "Choose your contacts (vCard)"
        place: FilePlaces.Documents
        nameFilters: ["vCard files (*.vcf *.vcard)"]
        onAccepted: root.taken++
        onRejected: root.cancelled++
    }
}
