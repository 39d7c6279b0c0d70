import QtQuick
import Tovana.Design

PlaceholderPage {
    property string origin
    property int phase: 1
    title: "Intake questions"
    subtitle: phase === 1 ? "A few questions before your first match." : "A few more questions to improve your matches."
}
