import QtQuick
import Tovana.Design

// The two brand glows behind a decorated screen, following the palette.
RadialGlowPainter {
    dark: TovanaTheme.isDark
    // Soft gradients only: drawn at half the size and stretched, they look
    // the same and keep a quarter of the memory.
    textureSize: Qt.size(Math.ceil(width / 2), Math.ceil(height / 2))
}
