import QtQuick
import Tovana.Design

PlaceholderPage {
    property string sessionId
    property string title
    property int sessionLength: 0
    subtitle: "Session overview"
}
