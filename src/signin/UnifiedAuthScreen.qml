import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Foundation
import Tovana.SignIn

// The one screen for signing in or up: Google, or the e-mail flow shown in
// place of the initial view. Behaviour lives in the controller.
Rectangle {
    id: root
    objectName: "unifiedAuthScreen"

    // Why the person is here, when the app sent them (their session ended).
    property string notice: ""
    readonly property alias controller: controller
    readonly property bool compact: width <= 380
    readonly property bool initialView: controller.modeName === "initial"
    // 0 to 1 over the entrance; each element takes its own stretch of it.
    property real entrance: 0

    color: TovanaTheme.brand
    implicitWidth: 420
    implicitHeight: 800

    UnifiedAuthScreenController {
        id: controller
        services: AppServices
    }

    Component.onCompleted: {
        controller.start()
        entranceAnimation.start()
    }

    NumberAnimation {
        id: entranceAnimation
        target: root
        property: "entrance"
        from: 0
        to: 1
        duration: 2000
    }

    function stage(start, length) {
        return Math.max(0, Math.min(1, (entrance * 2000 - start) / length))
    }

    // The decorative layer over the brand colour.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: TovanaTheme.blackAt(0) }
            GradientStop { position: 1.0; color: TovanaTheme.brandShade }
        }
    }
    TvRadialGlow {
        anchors.centerIn: parent
        width: parent.width * 1.2
        height: width
        opacity: 0.4
    }

    // A tap outside a control takes the keyboard focus away.
    MouseArea {
        anchors.fill: parent
        onClicked: root.forceActiveFocus()
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.margins: root.initialView ? TovanaTheme.space6 : 0
        opacity: controller.contentShown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }

        TvContentColumn {
            id: initialPane
            objectName: "initialView"
            anchors.fill: parent
            anchors.bottomMargin: legalLine.height + TovanaTheme.space4
            visible: root.initialView
            topPadding: 0
            bottomPadding: 0

            Column {
                id: initialColumn
                width: parent.width
                spacing: TovanaTheme.space4
                topPadding: TovanaTheme.space6
                bottomPadding: TovanaTheme.space6

                Rectangle {
                    objectName: "sessionNotice"
                    visible: root.notice !== ""
                    width: parent.width
                    height: noticeText.implicitHeight + 2 * TovanaTheme.space3
                    radius: TovanaTheme.radius3
                    color: TovanaTheme.blackAt(0.35)
                    Text {
                        id: noticeText
                        anchors.fill: parent
                        anchors.margins: TovanaTheme.space3
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: root.notice
                        color: TovanaTheme.white
                        font.pixelSize: TovanaTheme.fontSizeMd
                        Accessible.role: Accessible.AlertMessage
                    }
                }

                Column {
                    id: logoSection
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: TovanaTheme.space2
                    opacity: root.stage(0, 1200)
                    transform: Translate { y: 24 * (1 - root.stage(0, 1200)) }

                    TovanaLogoWidget {
                        objectName: "logo"
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: root.compact ? 96 : 120
                        tappable: controller.mockLoginEnabled
                        scale: 0.9 + 0.1 * root.stage(100, 1000)
                        onTap: controller.logoTapped()
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        objectName: "wordmark"
                        text: "tovana"
                        color: "white"
                        font.family: TovanaTheme.fontFamily("displayHeading")
                        font.pixelSize: root.compact ? TovanaTheme.fontSize7xl : TovanaTheme.fontSize8xl
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1
                        opacity: root.stage(200, 1000)
                    }
                }

                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Sign In or Create Account"
                    color: "white"
                    font.family: TovanaTheme.fontFamily("displayHeading")
                    font.pixelSize: root.compact ? TovanaTheme.fontSize3xl : TovanaTheme.fontSize5xl
                    font.weight: Font.DemiBold
                    opacity: root.stage(300, 1000)
                    transform: Translate { y: 16 * (1 - root.stage(300, 1000)) }
                }

                Item { width: 1; height: 8 }

                AuthButton {
                    objectName: "googleButton"
                    label: "Continue with Google"
                    filled: true
                    opacity: root.stage(400, 1000)
                    onClicked: controller.continueWithGoogle()
                    leading: Rectangle {
                        width: 22
                        height: 22
                        radius: 11
                        color: "white"
                        border.color: TovanaTheme.googleBorder
                        Text {
                            anchors.centerIn: parent
                            text: "G"
                            color: TovanaTheme.googleBlue
                            font.pixelSize: TovanaTheme.fontSizeMd
                            font.bold: true
                        }
                    }
                }

                Row {
                    width: parent.width
                    spacing: TovanaTheme.space3
                    opacity: root.stage(500, 1000)
                    Rectangle { width: (parent.width - orText.width - 24) / 2; height: 1; color: TovanaTheme.whiteAt(0.4); anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        id: orText
                        text: "OR"
                        color: TovanaTheme.whiteAt(0.8)
                        font.pixelSize: root.compact ? TovanaTheme.fontSizeXs : TovanaTheme.fontSizeMd
                    }
                    Rectangle { width: (parent.width - orText.width - 24) / 2; height: 1; color: TovanaTheme.whiteAt(0.4); anchors.verticalCenter: parent.verticalCenter }
                }

                AuthButton {
                    objectName: "emailButton"
                    label: "Continue with Email"
                    opacity: root.stage(600, 1000)
                    onClicked: controller.updateAuthMode("email")
                    leading: TvIcon {
                        name: "person_outline"
                        size: 20
                        width: 20
                        height: 20
                        color: "white"
                    }
                }

                AuthButton {
                    objectName: "cancelButton"
                    label: "Cancel"
                    textOnly: true
                    opacity: 0.9 * root.stage(700, 1000)
                    onClicked: controller.cancel()
                }
            }
        }

        Text {
            id: legalLine
            objectName: "legalLine"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: TovanaTheme.columnWidth(parent.width, TovanaTheme.formColumnWidth)
            visible: root.initialView
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            color: TovanaTheme.whiteAt(0.8)
            linkColor: "white"
            font.pixelSize: root.compact ? TovanaTheme.fontSize2xs : TovanaTheme.fontSizeSm
            text: "By continuing, you agree to our <a href=\"terms\">Terms of Service</a> and "
                  + "<a href=\"privacy\">Privacy Policy</a>"
            onLinkActivated: (link) => link === "terms" ? controller.openTermsScreen()
                                                        : controller.openPrivacyPolicy()
            HoverHandler {
                cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }

        // The e-mail flow, for every mode but the initial one; leaving to the
        // initial view drops it, so the next entry starts afresh.
        Loader {
            id: flowLoader
            objectName: "flowLoader"
            anchors.fill: parent
            active: !root.initialView
            // Through root: inside the flow, a bare `controller` is the flow's
            // own state object, which would bind the flow's mode to itself.
            sourceComponent: UnifiedAuthFlow {
                mode: root.controller.mode
                email: root.controller.email
                onModeChange: (mode, email) => root.controller.updateAuthMode(mode, email)
                onSuccess: root.controller.flowSucceeded()
            }
        }
    }

    // The busy overlay takes every tap while shown.
    Rectangle {
        objectName: "busyOverlay"
        anchors.fill: parent
        color: TovanaTheme.blackAt(0.5)
        opacity: controller.busy ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true
        }
        TvSpinner {
            anchors.centerIn: parent
            diameter: 40
            strokeWidth: 3
            color: "white"
        }
    }

    component AuthButton: Item {
        id: button
        property string label
        property bool filled: false
        property bool textOnly: false
        property Component leading
        signal clicked()

        width: parent ? parent.width : implicitWidth
        implicitWidth: 320
        implicitHeight: 52

        Rectangle {
            anchors.fill: parent
            radius: TovanaTheme.radius3_5
            visible: !button.textOnly
            color: button.filled ? "white" : TovanaTheme.whiteAt(area.containsMouse ? 0.18 : 0.1)
            border.color: TovanaTheme.whiteAt(button.filled ? 0 : 0.6)
            border.width: button.filled ? 0 : 1
        }
        Row {
            anchors.centerIn: parent
            spacing: TovanaTheme.space2_5
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: button.leading
                active: button.leading !== null
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                color: button.filled ? TovanaTheme.googleLabel : "white"
                font.pixelSize: root.compact ? TovanaTheme.fontSizeMd : TovanaTheme.fontSizeLg
                font.weight: Font.Medium
                font.underline: button.textOnly && area.containsMouse
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
        // Tab reaches it, shown by the ring; Enter and Space press it.
        TvButtonFeedback {
            objectName: "keyboardFocus"
            radius: TovanaTheme.radius3_5
            veilColor: "transparent"
            onActivated: button.clicked()
        }
    }
}
