import QtQuick
import Tovana.Design

PlaceholderPage {
    property bool isFirstTime: false
    title: "Terms & Privacy"

}
