import QtQuick
import Tovana.Frame

PlaceholderPage {
    property bool isFirstTime: false
    title: "Terms & Privacy"

}
