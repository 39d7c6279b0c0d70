import QtQuick
import Tovana.Design

PlaceholderPage {

    title: "Memories"

}
