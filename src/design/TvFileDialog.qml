import QtQuick
import QtQuick.Templates as T
import Tovana.Design

// The app's file dialog, drawn in the app's design in both palettes. It opens
// in the folder that holds what it asks for (`place`: pictures, documents or
// home), never in the program's working folder, and lists that folder's
// folders and the files its `nameFilters` take. Keys: the arrows move, Enter
// opens a folder or takes a file, Backspace goes to the parent folder,
// Escape cancels. `selectedFile` holds the file taken when `accepted` comes.
// With `saving` it asks where to save: a name field (starting with
// `fileName`, holding the keys) under the folders; a file of the list gives
// its name, Enter in the field saves, and a name already there is replaced
// only when Save is pressed a second time.
T.Popup {
    id: root

    property string title: "Choose a file"
    // Filters as "Pictures (*.jpg *.png)"; a file any of them takes is listed.
    property var nameFilters: []
    property int place: FilePlaces.Pictures
    property url selectedFile
    // The folder it opens in.
    property url currentFolder: FilePlaces.folderFor(root.place)
    property bool saving: false
    property string fileName

    signal accepted()
    signal rejected()

    readonly property alias model: browser

    function take(index) {
        const address = browser.activate(index)
        if (String(address).length === 0) {
            // A folder entered: stand on its first row.
            list.currentIndex = browser.count > 0 ? 0 : -1
            root._replacing = false
            return
        }
        if (root.saving) {
            nameField.text = decodeURIComponent(String(address).split("/").pop())
            nameField.forceEditorFocus()
            return
        }
        root.selectedFile = address
        root._answered = true
        root.close()
        root.accepted()
    }
    function goUp() {
        root._replacing = false
        const row = browser.goUp()
        list.currentIndex = row >= 0 ? row : (browser.count > 0 ? 0 : -1)
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }
    function cancel() {
        root.close()
    }
    function save() {
        const name = nameField.text.trim()
        const address = browser.fileNamed(name)
        if (String(address).length === 0)
            return
        if (browser.holds(name) && !root._replacing) {
            root._replacing = true
            return
        }
        root.selectedFile = address
        root._answered = true
        root.close()
        root.accepted()
    }

    property bool _answered: false
    // The name is already in the folder and the person was told.
    property bool _replacing: false

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: TovanaTheme.space5
    width: parent ? Math.min(parent.width - 2 * TovanaTheme.space8, 560) : 480
    height: parent ? Math.min(parent.height - 2 * TovanaTheme.space8, 560) : 480

    onAboutToShow: {
        root._answered = false
        root._replacing = false
        browser.folder = root.currentFolder
        browser.refresh()
        list.currentIndex = browser.count > 0 ? 0 : -1
        if (root.saving) {
            nameField.text = root.fileName
            nameField.forceEditorFocus()
        } else {
            list.forceActiveFocus()
        }
    }
    onClosed: {
        if (!root._answered)
            root.rejected()
    }

    FileBrowserModel {
        id: browser
        nameFilters: root.nameFilters
    }

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(0.5) }

    background: Rectangle {
        radius: TovanaTheme.radius5
        color: TovanaTheme.modalBg
        border.width: 1
        border.color: TovanaTheme.cardBorder
    }

    contentItem: Item {
        Text {
            id: heading
            objectName: "fileDialogTitle"
            anchors.left: parent.left
            anchors.right: parent.right
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: TovanaTheme.textPrimary
            font.family: TovanaTheme.fontFamily("displayHeading")
            font.pixelSize: TovanaTheme.fontSize3xl
            font.weight: 700
        }

        Rectangle {
            id: place
            anchors.top: heading.bottom
            anchors.topMargin: TovanaTheme.space3
            anchors.left: parent.left
            anchors.right: parent.right
            height: 40
            radius: TovanaTheme.radius3
            color: TovanaTheme.inputFill
            border.width: 1
            border.color: TovanaTheme.inputBorder

            Item {
                id: upButton
                objectName: "fileDialogUp"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 40
                opacity: browser.canGoUp ? 1 : 0.4
                TvIcon {
                    anchors.centerIn: parent
                    name: "arrow_back"
                    size: 20
                    width: 20
                    height: 20
                    color: TovanaTheme.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: browser.canGoUp
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.goUp()
                }
            }
            Text {
                objectName: "fileDialogFolder"
                anchors.left: upButton.right
                anchors.right: parent.right
                anchors.rightMargin: TovanaTheme.space3
                anchors.verticalCenter: parent.verticalCenter
                text: browser.folderName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: TovanaTheme.textPrimary
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSizeMd
                font.weight: 600
            }
        }

        ListView {
            id: list
            objectName: "fileDialogList"
            anchors.top: place.bottom
            anchors.topMargin: TovanaTheme.space2
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: root.saving ? nameField.top : actions.top
            anchors.bottomMargin: TovanaTheme.space3
            clip: true
            focus: true
            model: browser
            // Only the rows in view (and one screen either side) are built.
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            currentIndex: -1

            Keys.onReturnPressed: root.take(list.currentIndex)
            Keys.onEnterPressed: root.take(list.currentIndex)
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Backspace) {
                    event.accepted = true
                    root.goUp()
                }
            }

            delegate: Rectangle {
                id: row
                required property int index
                required property string name
                required property bool isFolder
                readonly property bool current: ListView.isCurrentItem
                width: ListView.view.width
                height: 44
                radius: TovanaTheme.radius2
                color: row.current ? TovanaTheme.alpha(TovanaTheme.brand, 0.12)
                                   : (hover.containsMouse ? TovanaTheme.faintFill : "transparent")
                TvIcon {
                    id: glyph
                    anchors.left: parent.left
                    anchors.leftMargin: TovanaTheme.space3
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.isFolder ? "folder" : "description"
                    size: 20
                    width: 20
                    height: 20
                    color: row.isFolder ? TovanaTheme.brand : TovanaTheme.iconSecondary
                }
                Text {
                    anchors.left: glyph.right
                    anchors.leftMargin: TovanaTheme.space3
                    anchors.right: parent.right
                    anchors.rightMargin: TovanaTheme.space3
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: TovanaTheme.textPrimary
                    font.family: TovanaTheme.fontFamily("body")
                    font.pixelSize: TovanaTheme.fontSizeBase
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: list.currentIndex = row.index
                    onDoubleClicked: root.take(row.index)
                }
            }

            Text {
                objectName: "fileDialogEmpty"
                anchors.centerIn: parent
                visible: browser.count === 0
                text: "Nothing to choose in this folder"
                color: TovanaTheme.textSecondary
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSizeMd
            }
        }

        AppTextField {
            id: nameField
            objectName: "fileDialogName"
            visible: root.saving
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: replaceNote.visible ? replaceNote.top : actions.top
            anchors.bottomMargin: TovanaTheme.space3
            labelText: "File name"
            labelColor: TovanaTheme.textSecondary
            onTextChanged: root._replacing = false
            onFieldSubmitted: root.save()
        }
        Text {
            id: replaceNote
            objectName: "fileDialogReplace"
            visible: root.saving && root._replacing
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: actions.top
            anchors.bottomMargin: TovanaTheme.space3
            text: "A file of this name is already here. Save again to replace it."
            wrapMode: Text.Wrap
            color: TovanaTheme.warningText
            font.family: TovanaTheme.fontFamily("body")
            font.pixelSize: TovanaTheme.fontSizeMd
        }

        Row {
            id: actions
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: TovanaTheme.space3
            TvButton {
                objectName: "fileDialogCancel"
                label: "Cancel"
                variant: TvButton.Outline
                onPressed: root.cancel()
            }
            TvButton {
                objectName: "fileDialogOpen"
                label: root.saving ? (root._replacing ? "Replace" : "Save") : "Open"
                enabled: root.saving ? nameField.text.trim().length > 0 : list.currentIndex >= 0
                onPressed: root.saving ? root.save() : root.take(list.currentIndex)
            }
        }
    }
}
