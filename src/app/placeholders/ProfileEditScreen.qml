import QtQuick
import Tovana.Design

PlaceholderPage {

    title: "Edit Profile"

}
