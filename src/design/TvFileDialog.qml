import QtQuick
import QtQuick.Dialogs
import Tovana.Design

// The app's file dialog: it opens in the folder that holds what it asks for
// (`place`: pictures, documents or home), never in the program's working
// folder. Where the system offers no dialog of its own,
// the one drawn in the window takes its colours from the window's palette,
// which follows the theme.
FileDialog {
    id: root

    property int place: FilePlaces.Pictures

    currentFolder: FilePlaces.folderFor(place)
}
