import QtQuick
import Tovana.Design

// The two brand glows behind a decorated screen, following the palette.
RadialGlowPainter {
    dark: TovanaTheme.isDark
    // Soft gradients only (each fades over the window's shorter side): drawn
    // at a quarter of the size and stretched, they look the same, keep a
    // sixteenth of the memory, and the painting that holds up a screen's
    // first frame takes a quarter of the time.
    textureSize: Qt.size(Math.ceil(width / 4), Math.ceil(height / 4)) // qmllint disable type
}
