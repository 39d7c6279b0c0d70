import QtQuick
import Tovana.Design

PlaceholderPage {
    title: "Create a group"
}
