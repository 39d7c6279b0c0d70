import QtQuick
import Tovana.Frame

PlaceholderPage {

    title: "Support & Feedback"

}
