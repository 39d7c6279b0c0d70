import QtQuick
import Tovana.Design

// The questionnaire's bar on the brand colour: back, the title with the step
// counter under it, and the white skip button when the page offers one.
Item {
    id: root

    property string title
    property int questionIndex: 0
    property int totalQuestions: 1
    property string skipLabel: "Save Progress and Skip"
    property bool showSkip: false

    signal back()
    signal skip()

    implicitHeight: 64

    TvHeaderIconButton {
        id: backButton
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: TovanaTheme.space2
        anchors.verticalCenter: parent.verticalCenter
        icon: "arrow_back"
        toolTip: "Back"
        onTap: root.back()
    }

    Column {
        anchors.left: backButton.right
        anchors.leftMargin: TovanaTheme.space2
        anchors.right: skipButton.visible ? skipButton.left : parent.right
        anchors.rightMargin: TovanaTheme.space3
        anchors.verticalCenter: parent.verticalCenter
        spacing: TovanaTheme.space0_5
        Text {
            objectName: "headerTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeLg
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            objectName: "headerCounter"
            text: "Question " + (root.questionIndex + 1) + " of " + root.totalQuestions
            color: TovanaTheme.whiteAt(0.85)
            font.pixelSize: TovanaTheme.fontSizeXs
        }
    }

    Rectangle {
        id: skipButton
        objectName: "skipButton"
        visible: root.showSkip
        anchors.right: parent.right
        anchors.rightMargin: TovanaTheme.space4
        anchors.verticalCenter: parent.verticalCenter
        width: skipText.implicitWidth + TovanaTheme.space4 * 2
        height: 36
        radius: height / 2
        color: TovanaTheme.white
        Accessible.role: Accessible.Button
        Accessible.name: root.skipLabel
        Text {
            id: skipText
            anchors.centerIn: parent
            text: root.skipLabel
            color: TovanaTheme.brand
            font.pixelSize: TovanaTheme.fontSizeSm
            font.weight: Font.DemiBold
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.skip()
        }
        TvButtonFeedback {
            radius: skipButton.radius
            veilColor: TovanaTheme.alpha(TovanaTheme.brand, 0.12)
            onActivated: root.skip()
        }
    }
}
