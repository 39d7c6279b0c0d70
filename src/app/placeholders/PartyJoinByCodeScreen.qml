import QtQuick
import Tovana.Frame

PlaceholderPage {
    property string shareCode
    title: "Join a party"
    subtitle: "Party code " + shareCode
}
