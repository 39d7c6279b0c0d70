import QtQuick
import Tovana.Design

// The frosted card of the past-session screens: the design system's glass
// card with corners of 20.
TvGlassCard {
    borderRadius: TovanaTheme.radius5
}
