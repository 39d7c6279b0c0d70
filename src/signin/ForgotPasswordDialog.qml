import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Tovana.Design
import Tovana.Foundation
import Tovana.SignIn

// The password reset dialog of the e-mail flow's password step. Opening it
// sends the code; it closes itself after a successful reset, after a failed
// first code request, or from its close button.
T.Popup {
    id: root

    property string email

    readonly property ForgotPasswordDialogController controller: ForgotPasswordDialogController {
        services: AppServices
        email: root.email
        onCloseRequested: root.close()
        onFocusRequested: (index) => boxes.focusBox(index)
        onPasswordFocusRequested: newPasswordField.forceEditorFocus()
    }
    readonly property bool compact: parent ? (parent.height < 700 || parent.width < 400) : false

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
        // Escape from any field closes the dialog as its close button does.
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

        AppIconButton {
            id: closeButton
            objectName: "closeButton"
            z: 1
            anchors.right: parent.right
            anchors.top: parent.top
            icon: "close"
            size: ButtonSize.Small
            color: "white"
            onPressed: root.controller.requestClose()
        }

        Column {
            id: column
            width: parent.width
            spacing: root.compact ? TovanaTheme.space2_5 : TovanaTheme.space4

            // The close button's own row; on a small window the button sits
            // in the corner beside the badge instead, so the main button
            // still fits at 800x600.
            Item {
                width: 1
                height: root.compact ? 0 : closeButton.height - parent.spacing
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
                        // A padlock inside a turning arrow.
                        PathSvg { path: "M13 3 a9 9 0 0 0 -9 9 H1 L5 16 L9 12 H6 a7 7 0 1 1 2.05 4.95 L6.64 18.36 A9 9 0 1 0 13 3 Z M15 11 V10 a2 2 0 0 0 -4 0 V11 a1 1 0 0 0 -1 1 V15 a1 1 0 0 0 1 1 H15 a1 1 0 0 0 1 -1 V12 a1 1 0 0 0 -1 -1 Z M14 11 H12 V10 a1 1 0 0 1 2 0 Z" }
                    }
                }
            }

            Text {
                objectName: "title"
                width: parent.width
                text: "Change password"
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

            Row {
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
                spacing: TovanaTheme.space1

                Repeater {
                    id: boxRepeater
                    model: 6

                    delegate: T.TextField {
                        required property int index

                        objectName: "codeBox" + index
                        width: boxes.boxSize
                        height: boxes.boxSize * 1.2
                        text: root.controller.digits[index]
                        maximumLength: 1
                        inputMethodHints: Qt.ImhDigitsOnly
                        validator: RegularExpressionValidator { regularExpression: /[0-9]?/ }
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        color: "white"
                        selectionColor: TovanaTheme.alpha(TovanaTheme.accentBlue, 0.35)
                        font.family: TovanaTheme.fontFamily("body")
                        font.pixelSize: boxes.boxSize / 2
                        font.weight: 600
                        padding: 0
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

            AppPasswordField {
                id: newPasswordField
                objectName: "newPasswordField"
                width: parent.width
                labelText: "New Password"
                labelColor: TovanaTheme.whiteAt(0.8)
                hintText: "Enter new password"
                hintColor: TovanaTheme.whiteAt(0.5)
                textInputAction: "next"
                text: root.controller.newPassword
                onTextChanged: root.controller.newPassword = text
                onFieldSubmitted: confirmPasswordField.forceEditorFocus()
            }

            AppPasswordField {
                id: confirmPasswordField
                objectName: "confirmPasswordField"
                width: parent.width
                labelText: "Confirm Password"
                labelColor: TovanaTheme.whiteAt(0.8)
                hintText: "Re-enter new password"
                hintColor: TovanaTheme.whiteAt(0.5)
                textInputAction: "done"
                text: root.controller.confirmPassword
                onTextChanged: root.controller.confirmPassword = text
                onFieldSubmitted: root.controller.changePassword()
            }

            Rectangle {
                objectName: "rulePanel"
                visible: root.controller.showRules
                width: parent.width
                height: visible ? rules.implicitHeight + 24 : 0
                radius: TovanaTheme.radius3
                color: TovanaTheme.whiteAt(0.06)

                Column {
                    id: rules
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: TovanaTheme.space1_5

                    Repeater {
                        model: root.controller.rules

                        delegate: Row {
                            id: rule
                            required property var modelData
                            required property int index
                            objectName: "rule" + index
                            spacing: TovanaTheme.space2

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                radius: TovanaTheme.radius2
                                color: rule.modelData.met ? TovanaTheme.success : "transparent"
                                border.width: rule.modelData.met ? 0 : 1.5
                                border.color: TovanaTheme.whiteAt(0.4)

                                Shape {
                                    anchors.fill: parent
                                    visible: rule.modelData.met
                                    ShapePath {
                                        strokeColor: "white"
                                        strokeWidth: 2
                                        fillColor: "transparent"
                                        capStyle: ShapePath.RoundCap
                                        joinStyle: ShapePath.RoundJoin
                                        PathSvg { path: "M4.5 8.2 L7 10.7 L11.5 5.8" }
                                    }
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: rule.modelData.text
                                color: rule.modelData.met ? "white" : TovanaTheme.whiteAt(0.6)
                                font.family: TovanaTheme.fontFamily("body")
                                font.pixelSize: TovanaTheme.fontSizeSm
                            }
                        }
                    }
                }
            }

            AppButton {
                objectName: "changePasswordButton"
                width: parent.width
                isFullWidth: true
                label: "Change Password"
                size: root.compact ? ButtonSize.Medium : ButtonSize.Large
                disabledBackgroundColor: TovanaTheme.whiteAt(0.12)
                disabledForegroundColor: TovanaTheme.whiteAt(0.5)
                isLoading: root.controller.isBusy
                isDisabled: !root.controller.codeComplete
                onPressed: root.controller.changePassword()
            }

            AppTextButton {
                objectName: "resendButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: root.controller.resendLabel
                size: ButtonSize.Small
                isDisabled: !root.controller.canResend || root.controller.isBusy
                color: root.controller.canResend ? TovanaTheme.accentBlue : TovanaTheme.whiteAt(0.5)
                onPressed: root.controller.resend()
            }
        }
    }
}
