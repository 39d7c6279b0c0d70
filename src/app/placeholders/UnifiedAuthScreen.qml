import QtQuick
import Tovana.Frame

PlaceholderPage {

    title: "Sign in"
    subtitle: "Sign-in is coming soon."
}
