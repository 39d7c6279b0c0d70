import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Tovana.Design
import Tovana.Foundation
import Tovana.SignIn

// The six-digit e-mail code dialog of sign-up confirmation. The owner opens
// it, answers verifyRequested/resendRequested and closes it (also on
// closeRequested). It sits over a 70 % black barrier that taps do not close.
T.Popup {
    id: root

    property string email

    readonly property GlassVerificationDialogController controller: GlassVerificationDialogController {
        services: AppServices
        email: root.email
        onVerifyRequested: (code) => root.verifyRequested(code)
        onResendRequested: root.resendRequested()
        onCloseRequested: root.closeRequested()
        onFocusRequested: (index) => boxes.focusBox(index)
    }
    readonly property bool compact: parent ? (parent.height < 700 || parent.width < 400) : false

    signal verifyRequested(string code)
    signal resendRequested()
    signal closeRequested()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.NoAutoClose
    padding: compact ? TovanaTheme.space4 : TovanaTheme.space6
    width: parent ? Math.min(parent.width - (compact ? 32 : 48), 480) : 360
    height: parent ? Math.min(implicitHeight, parent.height * (compact ? 0.9 : 0.85)) : implicitHeight
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    onOpened: controller.start()
    onClosed: controller.stop()

    T.Overlay.modal: Rectangle { color: TovanaTheme.blackAt(179 / 255) }

    // Frosted over the page of an application window (the overlay is then
    // outside the page, so the blur never samples the dialog itself).
    background: TvFrostedPanel {
        radius: TovanaTheme.radius6
        backdrop: T.ApplicationWindow.contentItem
    }

    contentItem: Flickable {
        clip: true
        // Escape from any box closes the dialog as its close button does.
        Keys.onEscapePressed: root.controller.requestClose()
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        // A tap beside the fields takes the keyboard focus away.
        MouseArea {
            width: parent.width
            height: Math.max(column.implicitHeight, parent.height)
            onClicked: root.contentItem.forceActiveFocus()
        }

        Column {
            id: column
            width: parent.width
            spacing: root.compact ? TovanaTheme.space3 : TovanaTheme.space4

            AppIconButton {
                objectName: "closeButton"
                anchors.right: parent.right
                icon: "close"
                size: ButtonSize.Small
                color: "white"
                onPressed: root.controller.requestClose()
            }

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.compact ? 56 : 72
                height: width
                radius: width / 2
                color: TovanaTheme.alpha(TovanaTheme.accentBlue, 0.2)
                border.width: 1
                border.color: TovanaTheme.alpha(TovanaTheme.accentBlue, 0.5)

                Shape {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    scale: parent.width / 48
                    ShapePath {
                        strokeWidth: 0
                        fillColor: "white"
                        // An envelope.
                        PathSvg { path: "M4 4 H20 a2 2 0 0 1 2 2 V18 a2 2 0 0 1 -2 2 H4 a2 2 0 0 1 -2 -2 V6 a2 2 0 0 1 2 -2 Z M4 8 V18 H20 V8 L12 13 Z M4.6 6 L12 10.6 L19.4 6 Z" }
                    }
                }
            }

            Text {
                width: parent.width
                text: "Verify your email"
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.family: TovanaTheme.fontFamily("displayHeading")
                font.pixelSize: root.compact ? TovanaTheme.fontSize3xl : TovanaTheme.fontSize5xl
                font.weight: 700
            }

            Column {
                width: parent.width
                spacing: TovanaTheme.space1
                Text {
                    width: parent.width
                    text: "We've sent a verification code to:"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: TovanaTheme.whiteAt(0.7)
                    font.family: TovanaTheme.fontFamily("body")
                    font.pixelSize: root.compact ? TovanaTheme.fontSizeSm : TovanaTheme.fontSizeMd
                }
                Text {
                    objectName: "emailLabel"
                    width: parent.width
                    text: root.email
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "white"
                    font.family: TovanaTheme.fontFamily("body")
                    font.pixelSize: root.compact ? TovanaTheme.fontSizeMd : TovanaTheme.fontSizeLg
                    font.weight: 600
                }
            }

            Flow {
                id: boxes

                readonly property real boxSize: Math.floor(Math.max(40, Math.min(56, (column.width - 20) / 6)))

                // At once, so the next typed digit lands in the next box; a box
                // not shown yet gets the focus after the frame.
                function focusBox(index) {
                    const box = boxRepeater.itemAt(index)
                    if (!box)
                        return
                    box.forceActiveFocus()
                    if (!box.activeFocus)
                        Qt.callLater(() => box.forceActiveFocus())
                }

                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(column.width, 6 * boxSize + 5 * spacing)
                spacing: TovanaTheme.space1

                Repeater {
                    id: boxRepeater
                    model: 6

                    delegate: T.TextField {
                        required property int index

                        objectName: "codeBox" + index
                        width: boxes.boxSize
                        height: boxes.boxSize * 1.2
                        enabled: !root.controller.isLocked
                        text: root.controller.digits[index]
                        inputMethodHints: Qt.ImhDigitsOnly
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        color: "white"
                        selectionColor: TovanaTheme.alpha(TovanaTheme.accentBlue, 0.35)
                        font.family: TovanaTheme.fontFamily("body")
                        font.pixelSize: boxes.boxSize / 2
                        font.weight: 600
                        padding: 0
                        opacity: enabled ? 1 : 0.6
                        onTextEdited: root.controller.setBoxText(index, text)
                        onAccepted: root.controller.submitBox(index)

                        background: Rectangle {
                            radius: TovanaTheme.radius3
                            color: TovanaTheme.whiteAt(0.08)
                            border.width: parent.activeFocus ? 2 : 1
                            border.color: parent.activeFocus ? TovanaTheme.accentBlue : TovanaTheme.whiteAt(0.2)
                        }
                    }
                }
            }

            // Why the last code was turned down, readable above the veil.
            Rectangle {
                objectName: "codeError"
                visible: root.controller.errorMessage.length > 0
                width: parent.width
                implicitHeight: codeErrorLabel.implicitHeight + 20
                radius: TovanaTheme.radius2_5
                color: TovanaTheme.translucent(TovanaTheme.glassError, 0.18)
                border.color: TovanaTheme.translucent(TovanaTheme.glassError, 0.5)
                Text {
                    id: codeErrorLabel
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space2_5
                    text: root.controller.errorMessage
                    color: TovanaTheme.glassErrorText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    font.family: TovanaTheme.fontFamily("body")
                    font.pixelSize: root.compact ? TovanaTheme.fontSizeSm : TovanaTheme.fontSizeMd
                }
            }

            AppButton {
                objectName: "verifyButton"
                width: parent.width
                isFullWidth: true
                label: "Verify"
                size: root.compact ? ButtonSize.Medium : ButtonSize.Large
                disabledBackgroundColor: TovanaTheme.whiteAt(0.12)
                disabledForegroundColor: TovanaTheme.whiteAt(0.5)
                isLoading: root.controller.isVerifying
                isDisabled: !root.controller.codeComplete
                onPressed: root.controller.verify()
            }

            AppTextButton {
                objectName: "resendButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: root.controller.resendLabel
                size: ButtonSize.Small
                isDisabled: !root.controller.canResend
                color: root.controller.canResend ? TovanaTheme.accentBlue : TovanaTheme.whiteAt(0.5)
                onPressed: root.controller.resend()
            }
        }
    }
}
