import QtQuick
import Tovana.Design
import Tovana.Shell

PlaceholderPage {
    id: page

    property bool isFirstTime: false
    // Opened in its first-time form with the page to go to once accepted.
    property string nextPage
    title: "Terms & Privacy"

    TvButton {
        visible: page.isFirstTime && page.nextPage.length > 0
        label: "Accept"
        onPressed: AppNavigator.pushAndRemoveUntil(page.nextPage)
    }
}
