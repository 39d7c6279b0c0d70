import QtQuick
import Tovana.Design

PlaceholderPage {
    property string shareCode
    title: "Join a party"
    subtitle: "Party code " + shareCode
}
