import QtQuick
import Tovana.Design

PlaceholderPage {
    property bool takesKeyboardFocus: false

    // Keys the connect screen uses; none yet.
    function handleGlobalKey(key) {
        return false
    }

    title: "Connect"
    subtitle: "Meet people by video. Matching is coming soon."
}
