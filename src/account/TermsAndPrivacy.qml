import QtQuick
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.Shell
import Tovana.Account

// "Before You Start": the community rules, safety, age and data terms, the
// three legal pages on the website, and the button that accepts the terms.
// In its first-time form it has no back button and accepting goes on to
// `nextPage`. Opened as a plain page (from the profile, the side menu, the
// sign-in screen) it is there to be read: a back button and no acceptance,
// which the person gave when they signed in.
Rectangle {
    id: root
    objectName: "termsAndPrivacy"

    property bool isFirstTime: false
    property string nextPage
    readonly property alias controller: controller

    // Two palettes, chosen when the page is built.
    readonly property bool dark: TovanaTheme.isDark
    readonly property color subtleText: TovanaTheme.whiteAt(0.9)

    color: dark ? TovanaTheme.scaffoldBg : TovanaTheme.brand

    TermsAndPrivacyController {
        id: controller
        services: AppServices
        isFirstTime: root.isFirstTime
        nextPage: root.nextPage
    }

    Component.onCompleted: controller.open()

    Item {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56

        TvHeaderIconButton {
            objectName: "backButton"
            visible: !root.isFirstTime
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space4
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            toolTip: "Back"
            onTap: AppNavigator.pop()
        }

        TvText {
            anchors.centerIn: parent
            role: "barTitle"
            color: TovanaTheme.white
            text: root.isFirstTime ? "Before You Start" : "Terms & Privacy"
        }
    }

    TvContentColumn {
        id: page
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: footer.top
        centerVertically: false
        topPadding: TovanaTheme.space2
        bottomPadding: TovanaTheme.space10

        ColumnLayout {
            width: parent.width
            spacing: TovanaTheme.space3

            TvText {
                Layout.fillWidth: true
                Layout.bottomMargin: TovanaTheme.space2
                horizontalAlignment: Text.AlignHCenter
                role: "body"
                color: root.subtleText
                text: "A few important things to know"
            }

            Repeater {
                model: controller.cards
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "termsCard" + index
                    Layout.fillWidth: true
                    implicitHeight: cardRow.implicitHeight + 2 * TovanaTheme.space4
                    radius: TovanaTheme.radius3
                    color: TovanaTheme.whiteAt(root.dark ? 0.07 : 0.1)
                    border.width: 1
                    border.color: TovanaTheme.whiteAt(root.dark ? 0.12 : 0.2)

                    RowLayout {
                        id: cardRow
                        anchors.fill: parent
                        anchors.margins: TovanaTheme.space4
                        spacing: TovanaTheme.space3

                        TvIcon {
                            Layout.alignment: Qt.AlignTop
                            name: card.modelData.icon
                            size: 22
                            width: 22
                            height: 22
                            color: TovanaTheme.white
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: TovanaTheme.space1
                            TvText {
                                Layout.fillWidth: true
                                role: "listTitle"
                                color: TovanaTheme.white
                                wrapMode: Text.Wrap
                                text: card.modelData.title
                            }
                            TvText {
                                Layout.fillWidth: true
                                role: "bodySmall"
                                color: TovanaTheme.white
                                wrapMode: Text.Wrap
                                text: card.modelData.body
                            }
                        }
                    }
                }
            }
        }
    }

    Column {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: TovanaTheme.space4
        spacing: TovanaTheme.space3

        Row {
            objectName: "legalLinks"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: TovanaTheme.space2

            Repeater {
                model: controller.links
                delegate: Row {
                    id: linkItem
                    required property var modelData
                    required property int index
                    spacing: TovanaTheme.space2

                    TvText {
                        visible: linkItem.index > 0
                        role: "bodySmall"
                        color: root.subtleText
                        text: "•"
                    }
                    Item {
                        objectName: "legalLink" + linkItem.index
                        width: linkText.implicitWidth
                        height: linkText.implicitHeight

                        TvText {
                            id: linkText
                            role: "bodySmall"
                            color: root.subtleText
                            font.underline: true
                            text: linkItem.modelData.text
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.controller.openLink(linkItem.index)
                        }
                        TvButtonFeedback {
                            radius: TovanaTheme.radius1
                            toolTip: "Open " + linkItem.modelData.text + " in the browser"
                            onActivated: root.controller.openLink(linkItem.index)
                        }
                    }
                }
            }
        }

        Rectangle {
            id: agreeButton
            objectName: "agreeButton"
            visible: root.isFirstTime
            anchors.horizontalCenter: parent.horizontalCenter
            width: page.columnWidth
            height: agreeLabel.implicitHeight + 2 * TovanaTheme.space4
            radius: TovanaTheme.radius4
            color: root.dark ? TovanaTheme.brand : TovanaTheme.white
            border.width: root.dark ? 1 : 0
            border.color: TovanaTheme.whiteAt(0.12)

            TvText {
                id: agreeLabel
                anchors.centerIn: parent
                role: "buttonLabel"
                color: root.dark ? TovanaTheme.white : TovanaTheme.brand
                text: "I Agree to Terms & Continue"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: controller.accept()
            }
            TvButtonFeedback {
                radius: TovanaTheme.radius4
                veilColor: TovanaTheme.alpha(TovanaTheme.ink, 0.08)
                onActivated: controller.accept()
            }
        }
    }
}
