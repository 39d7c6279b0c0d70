import QtQml
import Tovana.Design

// One action of a BaseDialog. A text action (`isText`) is shown as a plain
// link and never carries an icon. The dialog never closes by itself: the
// handler of `pressed` closes it, with or without a result.
QtObject {
    property string label
    property string icon
    property bool isPrimary: false
    property bool isDestructive: false
    property bool isText: false

    signal pressed()
}
