import QtQuick
import Tovana.Frame

PlaceholderPage {

    title: "Memories"

}
