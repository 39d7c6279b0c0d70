import QtQuick
import Tovana.Frame

PlaceholderPage {

    title: "Community groups"

}
