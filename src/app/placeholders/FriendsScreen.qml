import QtQuick
import Tovana.Design

PlaceholderPage {
    property int initialTab: 0
    title: "Friends"
    subtitle: initialTab === 1 ? "Friend requests" : "Your friends"
}
