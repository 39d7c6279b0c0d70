import QtQuick
import Tovana.Design

PlaceholderPage {
    // The connect screen's controller, which takes a confirmed place.
    property var controller: null
    title: "Choose a location"
    subtitle: "Picking a place on the map is coming soon."
}
