import QtQuick
import Tovana.Design

// The two brand glows behind a decorated screen, following the palette.
RadialGlowPainter {
    dark: TovanaTheme.isDark
}
