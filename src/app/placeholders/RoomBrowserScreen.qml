import QtQuick
import Tovana.Design

PlaceholderPage {

    title: "Community groups"

}
