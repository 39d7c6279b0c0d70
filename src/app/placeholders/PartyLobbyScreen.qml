import QtQuick
import Tovana.Design

PlaceholderPage {
    property string intent: "make_friends"
    property string partyId
    title: "Party lobby"
    subtitle: partyId.length > 0 ? "Joining party " + partyId : "Creating a party"
}
