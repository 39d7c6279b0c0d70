import QtQuick
import Tovana.Design

PlaceholderPage {

    title: "Support & Feedback"

}
