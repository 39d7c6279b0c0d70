import QtQuick
import Tovana.Design

PlaceholderPage {
    property string token
    property var interests: []
    property bool mockMode: false
    property bool isLocalMode: false
    property bool showPartnerNoShowMessage: false
    title: "Finding your match"
    subtitle: mockMode ? "Searching in practice mode…" : "You're in the queue. Go back to stop searching."
}
