import QtQuick
import Tovana.Design

PlaceholderPage {
    title: "Developer options"
}
