import QtQuick
import Tovana.Frame

PlaceholderPage {

    title: "Edit Profile"

}
