import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.SignIn

// The e-mail part of the sign-in screen: the e-mail step, then the password
// of an existing account or the password and name of a new one. The host
// owns `mode` and `email`; the flow asks for changes through modeChange and
// reports a finished sign-in through success. White text on the screen's
// dark background.
Item {
    id: root

    // An AuthMode value.
    property int mode
    property string email
    readonly property UnifiedAuthFlowState controller: flow

    // `email` is undefined when the host should keep its address.
    signal modeChange(int mode, var email)
    signal success()

    implicitWidth: 400
    implicitHeight: 640

    UnifiedAuthFlowState {
        id: flow
        mode: root.mode
        email: root.email
        onModeChange: (mode, email) => root.modeChange(mode, email)
        // Each step's first field takes the keyboard, so a person can type at once.
        onModeChanged: Qt.callLater(root._focusStepField) // qmllint disable type
        onSuccess: root.success()
        onEmailTextReplaced: {
            if (emailField.editor)
                emailField.editor.cursorPosition = flow.emailText.length
        }
        onVerificationDialogRequested: (address) => root._openVerificationDialog(address)
        onVerificationDialogCloseRequested: root._closeVerificationDialog()
        onVerificationCodeRejected: (message) => {
            if (root._verificationDialog)
                root._verificationDialog.controller.codeRejected(message)
        }
        onForgotPasswordDialogRequested: (address) => root._openForgotPasswordDialog(address)
        // Texts the flow sets itself (a chip, a biometric address) reach the fields.
        onEmailTextChanged: if (emailField.text !== flow.emailText) emailField.text = flow.emailText
        onPasswordTextChanged: if (passwordField.text !== flow.passwordText) passwordField.text = flow.passwordText
    }

    readonly property bool narrow: width <= 380

    function _focusStepField() {
        if (flow.modeName === "email")
            emailField.forceEditorFocus()
        else if (flow.modeName === "password" || flow.modeName === "signup")
            passwordField.forceEditorFocus()
    }
    Component.onCompleted: Qt.callLater(_focusStepField) // qmllint disable type

    // A tap outside a field takes the keyboard focus away.
    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => { root.forceActiveFocus(); mouse.accepted = false }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: back arrow and step counter.
        RowLayout {
            objectName: "header"
            visible: flow.modeName !== "initial"
            Layout.fillWidth: true
            Layout.margins: TovanaTheme.space2

            AppIconButton {
                objectName: "backButton"
                icon: "arrow_back"
                color: "white"
                onPressed: flow.back()
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "stepCounter"
                text: flow.stepCounter
                color: TovanaTheme.onBrandMuted
                font.pixelSize: TovanaTheme.fontSizeMd
                Layout.rightMargin: TovanaTheme.space3
            }
        }

        TvContentColumn {
            id: scroller
            objectName: "formColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The header's height again below the form, so a centred form
            // sits in the middle of the window, not of what the header leaves.
            bottomPadding: 16 + (flow.modeName !== "initial" ? 64 : 0)
            onBackgroundClicked: root.forceActiveFocus()

            ColumnLayout {
                id: form
                width: parent.width
                spacing: TovanaTheme.space4

                Text {
                    objectName: "title"
                    text: flow.title
                    color: "white"
                    font.family: TovanaTheme.fontFamily("displayHeading")
                    font.pixelSize: TovanaTheme.fontSize7xl
                    font.weight: Font.Bold
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "subtitle"
                    text: flow.subtitle
                    color: TovanaTheme.onBrandMuted
                    font.pixelSize: TovanaTheme.fontSizeLg
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                    Layout.bottomMargin: TovanaTheme.space2
                }

                // The e-mail step.
                AppTextField {
                    id: emailField
                    objectName: "emailField"
                    visible: flow.modeName === "email"
                    Layout.fillWidth: true
                    hintText: "Email address"
                    hintColor: TovanaTheme.onBrandMuted
                    keyboardType: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    autofillHints: ["email"]
                    textInputAction: "next"
                    errorText: flow.emailError
                    errorOnChip: true
                    textColor: "white"
                    fillColor: TovanaTheme.whiteAt(0.1)
                    borderColor: "transparent"
                    focusedBorderColor: "white"
                    borderRadius: 16
                    Component.onCompleted: text = flow.emailText
                    onTextChanged: flow.emailText = text
                    onFieldSubmitted: flow.submit()
                }

                Flow {
                    objectName: "emailSuggestions"
                    visible: flow.modeName === "email" && flow.showEmailSuggestions
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space2

                    Repeater {
                        model: flow.emailSuggestions
                        delegate: Rectangle {
                            required property string modelData
                            objectName: "suggestion_" + modelData
                            width: chipText.implicitWidth + 24
                            height: 32
                            radius: TovanaTheme.radius4
                            color: TovanaTheme.whiteAt(suggestionArea.pressed ? 0.24 : suggestionArea.containsMouse ? 0.18 : 0.12)
                            border.color: TovanaTheme.whiteAt(0.25)
                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                text: parent.modelData
                                color: "white"
                                font.pixelSize: TovanaTheme.fontSizeSm
                            }
                            MouseArea {
                                id: suggestionArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: flow.applyEmailSuggestion(parent.modelData)
                            }
                            TvButtonFeedback {
                                radius: TovanaTheme.radius4
                                veilColor: "transparent"
                                onActivated: flow.applyEmailSuggestion(parent.modelData)
                            }
                        }
                    }
                }

                // Biometric unlock.
                ColumnLayout {
                    objectName: "biometricBlock"
                    visible: flow.modeName === "email" && flow.biometricAvailable
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space3

                    RowLayout {
                        Layout.fillWidth: true
                        Rectangle { Layout.fillWidth: true; height: 1; color: TovanaTheme.whiteAt(0.25) }
                        Text { text: "or"; color: TovanaTheme.onBrandMuted; font.pixelSize: TovanaTheme.fontSizeMd }
                        Rectangle { Layout.fillWidth: true; height: 1; color: TovanaTheme.whiteAt(0.25) }
                    }
                    Rectangle {
                        objectName: "biometricButton"
                        Layout.fillWidth: true
                        implicitHeight: root.narrow ? 44 : 52
                        radius: TovanaTheme.radius4
                        color: biometricArea.pressed ? TovanaTheme.whiteAt(0.16) : biometricArea.containsMouse ? TovanaTheme.whiteAt(0.08) : "transparent"
                        border.width: 1.5
                        border.color: flow.isLoading ? "grey" : TovanaTheme.accentBlue
                        RowLayout {
                            anchors.centerIn: parent
                            spacing: TovanaTheme.space2
                            Text {
                                text: "\u25C9"
                                color: flow.isLoading ? "grey" : TovanaTheme.accentBlue
                                font.pixelSize: root.narrow ? TovanaTheme.fontSizeLg : TovanaTheme.fontSize3xl
                            }
                            Text {
                                text: "Sign in with Fingerprint"
                                color: flow.isLoading ? "grey" : TovanaTheme.accentBlue
                                font.pixelSize: root.narrow ? TovanaTheme.fontSizeMd : TovanaTheme.fontSizeLg
                                font.weight: Font.DemiBold
                            }
                        }
                        MouseArea {
                            id: biometricArea
                            anchors.fill: parent
                            enabled: !flow.isLoading
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: flow.biometricLogin()
                        }
                        TvButtonFeedback {
                            enabled: !flow.isLoading
                            radius: TovanaTheme.radius4
                            veilColor: "transparent"
                            onActivated: flow.biometricLogin()
                        }
                    }
                }

                // The chosen address, read-only, with its "Change" link.
                RowLayout {
                    objectName: "readOnlyEmail"
                    visible: flow.modeName !== "email" && root.email.length > 0
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space2_5
                    Text { text: "\u2709"; color: TovanaTheme.onBrandMuted; font.pixelSize: TovanaTheme.fontSize2xl }
                    Text {
                        text: root.email
                        color: "white"
                        font.pixelSize: TovanaTheme.fontSizeBase
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "changeLink"
                        text: "Change"
                        color: TovanaTheme.accentBlue
                        font.pixelSize: TovanaTheme.fontSizeBase
                        font.weight: Font.DemiBold
                        font.underline: changeArea.containsMouse
                        MouseArea {
                            id: changeArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: flow.changeEmail()
                        }
                        TvButtonFeedback {
                            radius: TovanaTheme.radius1
                            veilColor: "transparent"
                            onActivated: flow.changeEmail()
                        }
                    }
                }

                AppPasswordField {
                    id: passwordField
                    objectName: "passwordField"
                    visible: flow.modeName === "password" || flow.modeName === "signup"
                    Layout.fillWidth: true
                    hintText: flow.passwordHint
                    hintColor: TovanaTheme.onBrandMuted
                    textInputAction: flow.modeName === "signup" ? "next" : "done"
                    errorText: flow.passwordError
                    Component.onCompleted: text = flow.passwordText
                    onTextChanged: flow.passwordText = text
                    onFieldSubmitted: flow.passwordSubmitted()
                }

                RowLayout {
                    objectName: "nameFields"
                    visible: flow.modeName === "signup"
                    Layout.fillWidth: true
                    spacing: TovanaTheme.space3

                    AppTextField {
                        objectName: "firstNameField"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        hintText: "First name"
                        hintColor: TovanaTheme.onBrandMuted
                        textInputAction: "next"
                        errorText: flow.firstNameError
                        errorOnChip: true
                        textColor: "white"
                        fillColor: TovanaTheme.whiteAt(0.1)
                        borderColor: "transparent"
                        focusedBorderColor: "white"
                        borderRadius: 16
                        Component.onCompleted: text = flow.firstNameText
                        onTextChanged: flow.firstNameText = text
                    }
                    AppTextField {
                        objectName: "lastNameField"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        hintText: "Last name"
                        hintColor: TovanaTheme.onBrandMuted
                        textInputAction: "done"
                        errorText: flow.lastNameError
                        errorOnChip: true
                        textColor: "white"
                        fillColor: TovanaTheme.whiteAt(0.1)
                        borderColor: "transparent"
                        focusedBorderColor: "white"
                        borderRadius: 16
                        Component.onCompleted: text = flow.lastNameText
                        onTextChanged: flow.lastNameText = text
                        onFieldSubmitted: flow.submit()
                    }
                }

                // The password rules, informative only. A met rule takes the
                // stronger mark: a filled white disc and a white label.
                Rectangle {
                    objectName: "passwordRules"
                    visible: flow.showPasswordRules
                    Layout.fillWidth: true
                    implicitHeight: rulesColumn.implicitHeight + 24
                    radius: TovanaTheme.radius3
                    color: TovanaTheme.brandPanelFill

                    Column {
                        id: rulesColumn
                        x: 12
                        y: 12
                        spacing: TovanaTheme.space1_5
                        Text {
                            text: "Password requirements"
                            color: "white"
                            font.pixelSize: TovanaTheme.fontSizeMd
                            font.weight: Font.DemiBold
                        }
                        Repeater {
                            model: [
                                { met: flow.hasMinLength, label: "At least 8 characters" },
                                { met: flow.hasUppercase, label: "One uppercase letter" },
                                { met: flow.hasLowercase, label: "One lowercase letter" },
                                { met: flow.hasNumber, label: "One number" },
                                { met: flow.hasSpecialChar, label: "One special character" }
                            ]
                            delegate: Row {
                                id: rule
                                required property var modelData
                                objectName: "rule_" + modelData.label
                                spacing: TovanaTheme.space2
                                Rectangle {
                                    objectName: "ruleMark"
                                    width: 16
                                    height: 16
                                    radius: TovanaTheme.radius2
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: rule.modelData.met ? "white" : "transparent"
                                    border.width: rule.modelData.met ? 0 : 1.5
                                    border.color: TovanaTheme.onBrandMuted
                                    Text {
                                        anchors.centerIn: parent
                                        visible: rule.modelData.met
                                        text: "\u2713"
                                        color: TovanaTheme.success
                                        font.pixelSize: TovanaTheme.fontSize2xs
                                        font.weight: Font.Bold
                                    }
                                }
                                Text {
                                    objectName: "ruleLabel"
                                    text: rule.modelData.label
                                    color: rule.modelData.met ? "white" : TovanaTheme.onBrandMuted
                                    font.pixelSize: TovanaTheme.fontSizeSm
                                    font.weight: rule.modelData.met ? Font.DemiBold : Font.Normal
                                }
                            }
                        }
                    }
                }

                AppStatusCard {
                    objectName: "errorCard"
                    visible: flow.hasError
                    Layout.fillWidth: true
                    color: TovanaTheme.danger
                    RowLayout {
                        width: form.width - 40
                        spacing: TovanaTheme.space2
                        TvIcon { name: "error_outline"; color: TovanaTheme.danger; size: 20 }
                        Text {
                            text: flow.errorMessage
                            color: TovanaTheme.danger
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }

                AppButton {
                    objectName: "submitButton"
                    Layout.fillWidth: true
                    isFullWidth: true
                    label: flow.buttonText
                    isLoading: flow.isLoading
                    isDisabled: flow.isLoading
                    onPressed: flow.submit()
                }

                AppTextButton {
                    objectName: "forgotPassword"
                    visible: flow.modeName === "password"
                    Layout.alignment: Qt.AlignHCenter
                    label: "Forgot password?"
                    color: "white"
                    onPressed: flow.showForgotPasswordDialog()
                }
            }
        }
    }

    // The code dialog and the reset dialog are created on first use by file
    // name; the flow does not wait for either.
    property var _verificationDialog: null
    property var _forgotPasswordDialog: null

    function _createDialog(file, address) {
        const component = Qt.createComponent(file)
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        return component.createObject(root, { email: address })
    }

    function _openVerificationDialog(address) {
        if (!_verificationDialog) {
            _verificationDialog = _createDialog("GlassVerificationDialog.qml", address)
            if (!_verificationDialog)
                return
            _verificationDialog.objectName = "verificationDialog"
            _verificationDialog.verifyRequested.connect((code) => flow.verifyCode(code))
            _verificationDialog.resendRequested.connect(() => flow.resendVerificationCode())
            _verificationDialog.closeRequested.connect(() => _verificationDialog.close())
        }
        _verificationDialog.email = address
        _verificationDialog.open()
    }

    function _closeVerificationDialog() {
        if (_verificationDialog)
            _verificationDialog.close()
    }

    function _openForgotPasswordDialog(address) {
        if (!_forgotPasswordDialog) {
            _forgotPasswordDialog = _createDialog("ForgotPasswordDialog.qml", address)
            if (!_forgotPasswordDialog)
                return
            _forgotPasswordDialog.objectName = "forgotPasswordDialog"
            _forgotPasswordDialog.controller.passwordReset.connect(() => flow.passwordWasReset())
        }
        _forgotPasswordDialog.email = address
        _forgotPasswordDialog.open()
    }
}
