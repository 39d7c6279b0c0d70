import QtQuick
import Tovana.Design

PlaceholderPage {
    title: "Match history"
}
