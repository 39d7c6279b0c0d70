import QtQuick
import Tovana.Design

PlaceholderPage {
    property var contacts: []
    property bool standalone: true
    title: "Messages"
    subtitle: "Your conversations with friends will appear here."
}
