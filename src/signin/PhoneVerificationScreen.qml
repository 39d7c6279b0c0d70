import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovana.Design
import Tovana.Foundation
import Tovana.SignIn

// Two steps in one window: the phone number with its country, then the six
// code boxes with the resend countdown. The controller holds every rule.
Rectangle {
    id: root
    color: TovanaTheme.deepBrand

    // The key under which the opener left the credentials and callbacks.
    property string session
    readonly property alias controller: phone

    PhoneVerificationController {
        id: phone
        services: AppServices
        session: root.session
        // At once, so the next typed digit lands in the next box; only a
        // field that is not shown yet (a step change) waits for the frame.
        onFocusRequested: function(target, index) {
            const field = target === "phone" ? phoneField
                        : (index >= 0 && index < codeRepeater.count ? codeRepeater.itemAt(index) : null)
            if (!field)
                return
            field.forceActiveFocus()
            if (!field.activeFocus)
                Qt.callLater(function() { field.forceActiveFocus() })
        }
    }
    Component.onCompleted: phone.start()

    TvRadialGlow { anchors.fill: parent }
    TvParticleField { anchors.fill: parent }

    TvContentColumn {
        id: scroller
        anchors.fill: parent
        // Clear of the back button.
        topPadding: 72
        bottomPadding: TovanaTheme.space6
        // A tap outside a field takes the keyboard focus away.
        onBackgroundClicked: root.forceActiveFocus()

        ColumnLayout {
            id: content
            width: parent.width
            spacing: TovanaTheme.space5

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 80; height: 80; radius: TovanaTheme.radius10
                color: TovanaTheme.whiteAt(0.12)
                border.color: TovanaTheme.whiteAt(0.25)
                Text {
                    anchors.centerIn: parent
                    text: "\u260E"
                    color: "white"
                    font.pixelSize: TovanaTheme.fontSize9xl
                }
            }

            Text {
                objectName: "title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: phone.title
                color: "white"
                font.family: TovanaTheme.fontFamily("displayHeading")
                font.pixelSize: TovanaTheme.fontSize6xl
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: phone.subtitle
                color: TovanaTheme.whiteAt(0.75)
                font.family: TovanaTheme.fontFamily("body")
                font.pixelSize: TovanaTheme.fontSizeBase
                wrapMode: Text.WordWrap
            }

            // Step enterPhone: the country button and the number.
            RowLayout {
                visible: phone.step === PhoneVerificationController.EnterPhone
                Layout.fillWidth: true
                spacing: TovanaTheme.space2

                Button {
                    id: countryButton
                    objectName: "countryButton"
                    implicitHeight: 52
                    leftPadding: TovanaTheme.space3_5
                    rightPadding: TovanaTheme.space3_5
                    font.pixelSize: TovanaTheme.fontSizeLg
                    palette.buttonText: "white"
                    background: Rectangle {
                        radius: TovanaTheme.radius3
                        color: TovanaTheme.whiteAt(countryButton.down ? 0.2 : countryButton.hovered ? 0.15 : 0.1)
                        border.color: countryButton.visualFocus ? "white" : TovanaTheme.whiteAt(0.3)
                        border.width: countryButton.visualFocus ? 2 : 1
                    }
                    text: phone.countries.length ? flagOf(phone.countryCode) + " " + phone.dialCode : phone.dialCode
                    onClicked: countrySheet.open()
                    function flagOf(code) {
                        for (const entry of phone.countries)
                            if (entry.isoCode === code)
                                return entry.flag
                        return ""
                    }
                }
                TextField {
                    id: phoneField
                    objectName: "phoneField"
                    Layout.fillWidth: true
                    placeholderText: "Phone number"
                    implicitHeight: 52
                    font.pixelSize: TovanaTheme.fontSizeXl
                    color: "white"
                    placeholderTextColor: TovanaTheme.whiteAt(0.55)
                    background: Rectangle {
                        radius: TovanaTheme.radius3
                        color: TovanaTheme.whiteAt(0.1)
                        border.color: parent.activeFocus ? "white" : TovanaTheme.whiteAt(0.3)
                    }
                    font.family: TovanaTheme.fontFamily("input")
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    enabled: !phone.busy
                    // The controller groups the digits as the country writes
                    // them; the field follows while the person types at its end.
                    onTextEdited: {
                        const atEnd = cursorPosition === text.length
                        phone.setPhoneText(text)
                        if (atEnd && phone.phoneText !== text) {
                            text = phone.phoneText
                            cursorPosition = text.length
                        }
                    }
                    onAccepted: phone.sendVerificationCode()
                }
            }

            // Step enterCode: six single-digit boxes.
            Row {
                visible: phone.step === PhoneVerificationController.EnterCode
                Layout.alignment: Qt.AlignHCenter
                spacing: TovanaTheme.space2
                Repeater {
                    id: codeRepeater
                    model: 6
                    delegate: TextField {
                        required property int index
                        objectName: "codeBox" + index
                        width: 48; height: 56
                        horizontalAlignment: TextInput.AlignHCenter
                        font.pixelSize: TovanaTheme.fontSize4xl
                        color: "white"
                        background: Rectangle {
                            radius: TovanaTheme.radius3
                            color: TovanaTheme.whiteAt(0.1)
                            border.color: parent.activeFocus ? "white" : TovanaTheme.whiteAt(0.3)
                        }
                        inputMethodHints: Qt.ImhDigitsOnly
                        // No validator: a paste carries more than one character
                        // and the controller sorts the digits out (and refuses
                        // anything else typed into a box).
                        text: phone.codes[index] || ""
                        enabled: !phone.busy
                        onTextEdited: phone.codeBoxEdited(index, text)
                        Keys.onPressed: function(event) {
                            if (event.key === Qt.Key_Backspace && text.length === 0 && index > 0) {
                                phone.codeBoxEdited(index, "")
                                event.accepted = true
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "errorBox"
                visible: phone.errorText.length > 0
                Layout.fillWidth: true
                implicitHeight: errorLabel.implicitHeight + 24
                radius: TovanaTheme.radius2_5
                color: TovanaTheme.translucent(TovanaTheme.glassError, 0.18)
                border.color: TovanaTheme.translucent(TovanaTheme.glassError, 0.5)
                Text {
                    id: errorLabel
                    anchors.fill: parent
                    anchors.margins: TovanaTheme.space3
                    text: phone.errorText
                    color: TovanaTheme.glassErrorText
                    wrapMode: Text.WordWrap
                    font.pixelSize: TovanaTheme.fontSizeMd
                }
            }

            TvButton {
                objectName: "mainButton"
                Layout.fillWidth: true
                label: phone.mainButtonText
                isLoading: phone.busy
                enabled: !phone.busy
                onPressed: phone.step === PhoneVerificationController.EnterPhone ? phone.sendVerificationCode()
                                                                                  : phone.verifyCode()
            }

            ColumnLayout {
                visible: phone.step === PhoneVerificationController.EnterCode
                Layout.alignment: Qt.AlignHCenter
                spacing: TovanaTheme.space1
                AppTextButton {
                    objectName: "changeNumberButton"
                    Layout.alignment: Qt.AlignHCenter
                    label: "Change phone number"
                    color: "white"
                    onPressed: phone.goBackToPhoneEntry()
                }
                AppTextButton {
                    objectName: "resendButton"
                    Layout.alignment: Qt.AlignHCenter
                    label: phone.resendText
                    color: "white"
                    isDisabled: !phone.canResend || phone.busy
                    onPressed: phone.resendCode()
                }
            }
        }
    }

    AppIconButton {
        objectName: "backButton"
        x: 16; y: 16
        icon: "arrow_back"
        color: "white"
        onPressed: phone.back()
    }

    // While a request runs nothing else can be started.
    Rectangle {
        anchors.fill: parent
        visible: phone.busy
        color: TovanaTheme.blackAt(0.35)
        MouseArea { anchors.fill: parent }
    }

    Popup {
        id: countrySheet
        parent: Overlay.overlay
        // A bottom sheet of readable width, centred on a wide window.
        width: parent ? Math.min(parent.width, TovanaTheme.sheetMaxWidth) : 0
        height: parent ? parent.height * 0.7 : 0
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? parent.height - height : 0
        modal: true
        background: Rectangle { color: TovanaTheme.cardBg; radius: TovanaTheme.radius4 }
        contentItem: ColumnLayout {
            TextField {
                id: countrySearch
                Layout.fillWidth: true
                font.family: TovanaTheme.fontFamily("input")
                placeholderText: "Search country"
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: phone.countries.filter(function(entry) { // qmllint disable type
                    const q = countrySearch.text.toLowerCase()
                    return q.length === 0 || entry.name.toLowerCase().indexOf(q) >= 0 || entry.dialCode.indexOf(q) >= 0
                })
                delegate: ItemDelegate {
                    required property var modelData
                    width: ListView.view.width
                    text: modelData.flag + "  " + modelData.name + "  " + modelData.dialCode
                    hoverEnabled: true
                    onClicked: {
                        phone.selectCountry(modelData.isoCode)
                        phoneField.text = phone.phoneText
                        countrySheet.close()
                    }
                }
            }
        }
    }
}
