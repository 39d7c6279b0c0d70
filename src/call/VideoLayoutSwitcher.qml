import QtQuick

// Cross-fades from one layout to the next when the mode changes; a redraw in
// the same mode does not animate. `layouts` maps each mode (an integer of
// VideoLayoutMode) to the component that draws it.
Item {
    id: root

    property int mode: 0
    property var layouts: []

    readonly property Item current: (_aFront ? slotA : slotB).item // qmllint disable type
    property bool _aFront: true

    Component.onCompleted: slotA.mode = mode
    onModeChanged: {
        const back = _aFront ? slotB : slotA
        back.mode = mode
        _aFront = !_aFront
    }

    Loader {
        id: slotA
        property int mode: -1
        anchors.fill: parent
        opacity: root._aFront ? 1 : 0
        visible: opacity > 0
        active: visible
        sourceComponent: mode >= 0 ? (root.layouts[mode] ?? null) : null
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
    }
    Loader {
        id: slotB
        property int mode: -1
        anchors.fill: parent
        opacity: root._aFront ? 0 : 1
        visible: opacity > 0
        active: visible
        sourceComponent: mode >= 0 ? (root.layouts[mode] ?? null) : null
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
    }
}
