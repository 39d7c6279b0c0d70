import QtQuick
import Tovana.Design

// A one-line password field whose eye button shows or hides the text.
AppTextField {
    id: root

    property bool obscured: true
    property color toggleIconColor: "white"

    obscureText: obscured
    maxLines: 1
    keyboardType: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
    autofillHints: ["password"]
    enabled: true
    textColor: "white"
    borderColor: "transparent"
    focusedBorderColor: "white"
    focusedBorderWidth: 1.5
    borderRadius: 16
    fillColor: TovanaTheme.whiteAt(0.1)
    errorOnChip: true

    suffixIcon: Component {
        AppIconButton {
            objectName: "visibilityToggle"
            icon: root.obscured ? "eye" : "eye_off"
            color: root.toggleIconColor
            onPressed: root.obscured = !root.obscured
        }
    }
}
