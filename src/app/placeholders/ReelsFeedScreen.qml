import QtQuick
import Tovana.Design

PlaceholderPage {
    property bool isActive: false
    title: "Clips"
    subtitle: "Highlight clips from your video sessions will play here."
}
