import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell
import Tovana.Matchmaking

// Match Preferences: local matching, fellow mix, age range, language and the
// match intention. Every change takes effect at once; closing only reports.
ConnectSheet {
    id: root

    required property var state
    property MatchPreferencesSheet sheet: null
    // A page opened from the sheet (the language, the matching location) is
    // shown and the sheet comes back after it, whether it was confirmed or left.
    property bool reopenAfterPage: false
    readonly property int ageMinimum: state.ageMin
    readonly property int ageMaximum: state.ageMax

    function openSheet() {
        sheet = state.openPreferences()
        open()
    }
    // The sheet makes way for a page and returns when the page closes.
    function openPage(name) {
        close()
        reopenAfterPage = true
        AppNavigator.push(name, { "controller": state })
    }
    function ageText(age) { return age >= 65 ? "65+" : String(age) }

    onClosed: {
        if (sheet) {
            sheet.close()
            sheet.destroy()
            sheet = null
        }
    }

    Connections {
        target: AppNavigator
        function onStackChanged() {
            if (root.reopenAfterPage && AppNavigator.depth <= 1) {
                root.reopenAfterPage = false
                root.openSheet()
            }
        }
    }

    Item {
        width: parent.width
        height: 40
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Match Preferences"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSize2xl
            font.weight: Font.Bold
        }
        ConnectRoundButton { objectName: "closePreferences"; anchors.right: parent.right; icon: "close"; onTapped: root.close() }
    }
    Text {
        width: parent.width
        text: "Preferences are best-effort based on availability. No guarantees on exact matches."
        color: TovanaTheme.whiteAt(0.6)
        font.pixelSize: TovanaTheme.fontSizeXs
        wrapMode: Text.WordWrap
    }

    // Local matching.
    Rectangle {
        width: parent.width
        height: 64
        radius: TovanaTheme.radius4
        color: root.state.localMode ? TovanaTheme.brandPanelFill : TovanaTheme.whiteAt(0.06)
        Column {
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space4
            anchors.verticalCenter: parent.verticalCenter
            Text { text: "📍 Local Matching"; color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold }
            Text { text: "Match with people near you"; color: TovanaTheme.whiteAt(0.6); font.pixelSize: TovanaTheme.fontSizeXs }
        }
        TvSwitch {
            anchors.right: parent.right
            anchors.rightMargin: TovanaTheme.space4
            anchors.verticalCenter: parent.verticalCenter
            value: root.state.localMode
            onChanged: on => {
                if (on) {
                    root.openPage("LocationMapPicker")
                } else if (root.sheet) {
                    root.sheet.switchLocalModeOff()
                }
            }
        }
    }
    Text {
        visible: root.state.localPlaceLine !== ""
        text: "🗺 " + root.state.localPlaceLine + "   Change"
        textFormat: Text.PlainText
        color: TovanaTheme.whiteAt(0.8)
        font.pixelSize: TovanaTheme.fontSizeSm
        MouseArea {
            anchors.fill: parent
            objectName: "changePlace"
            onClicked: root.openPage("LocationMapPicker")
        }
    }

    // Fellow mix.
    Column {
        width: parent.width
        spacing: TovanaTheme.space2
        Text { text: "👥 Fellow Mix"; color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold }
        Text {
            text: root.state.genderPreference === "more_women" ? "Ok, we'll match you with slightly more women"
                : root.state.genderPreference === "more_men" ? "Ok, we'll match you with slightly more men"
                : "Who you'd like to fellowship with"
            color: TovanaTheme.whiteAt(0.6)
            font.pixelSize: TovanaTheme.fontSizeXs
        }
        Row {
            id: genderPreferenceRow
            width: parent.width
            spacing: TovanaTheme.space2
            Repeater {
                model: [ { label: "Balanced", value: "everyone" }, { label: "Prefer Women", value: "more_women" },
                         { label: "Prefer Men", value: "more_men" } ]
                delegate: PreferenceChip {
                    required property var modelData
                    width: (genderPreferenceRow.width - 2 * genderPreferenceRow.spacing) / 3
                    label: modelData.label
                    selected: root.state.genderPreference === modelData.value
                    onTapped: if (root.sheet) root.sheet.chooseGenderPreference(modelData.value)
                }
            }
        }
        Text {
            visible: root.sheet !== null && root.sheet.askOwnGender && root.state.userGender === ""
            text: "To personalize matches, what's your gender?"
            color: TovanaTheme.whiteAt(0.8)
            font.pixelSize: TovanaTheme.fontSizeSm
        }
        Row {
            id: ownGenderRow
            visible: root.sheet !== null && root.sheet.askOwnGender && root.state.userGender === ""
            width: parent.width
            spacing: TovanaTheme.space2
            Repeater {
                model: ["Male", "Female", "Other"]
                delegate: PreferenceChip {
                    required property string modelData
                    width: (ownGenderRow.width - 2 * ownGenderRow.spacing) / 3
                    label: modelData
                    onTapped: if (root.sheet) root.sheet.chooseOwnGender(modelData)
                }
            }
        }
    }

    // Age range.
    Column {
        width: parent.width
        spacing: TovanaTheme.space2
        Item {
            width: parent.width
            height: 28
            Text { anchors.verticalCenter: parent.verticalCenter; text: "📅 Age Range"; color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold }
            PreferenceChip {
                anchors.right: parent.right
                width: 72
                implicitHeight: 28
                visible: root.ageMinimum !== 18 || root.ageMaximum !== 65
                label: "Reset"
                onTapped: if (root.sheet) root.sheet.resetAges()
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: TovanaTheme.space3
            ConnectRoundButton { glyph: "−"; opacity: root.ageMinimum > 18 ? 1 : 0.3; onTapped: if (root.sheet) root.sheet.stepMinimum(-1) }
            Text { anchors.verticalCenter: parent.verticalCenter; text: root.ageText(root.ageMinimum); color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeXl }
            ConnectRoundButton { glyph: "+"; opacity: root.ageMinimum < root.ageMaximum - 1 ? 1 : 0.3; onTapped: if (root.sheet) root.sheet.stepMinimum(1) }
            Text { anchors.verticalCenter: parent.verticalCenter; text: "—"; color: TovanaTheme.whiteAt(0.6) }
            ConnectRoundButton { glyph: "−"; opacity: root.ageMaximum > root.ageMinimum + 1 ? 1 : 0.3; onTapped: if (root.sheet) root.sheet.stepMaximum(-1) }
            Text { anchors.verticalCenter: parent.verticalCenter; text: root.ageText(root.ageMaximum); color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeXl }
            ConnectRoundButton { glyph: "+"; opacity: root.ageMaximum < 65 ? 1 : 0.3; onTapped: if (root.sheet) root.sheet.stepMaximum(1) }
        }
        Row {
            width: parent.width
            spacing: TovanaTheme.space2
            Text { id: lowEnd; anchors.verticalCenter: parent.verticalCenter; text: root.sheet ? root.sheet.windowLow : 18; color: TovanaTheme.whiteAt(0.5); font.pixelSize: TovanaTheme.fontSizeXs }
            TvRangeSlider {
                id: ages
                objectName: "ageRange"
                trackColor: TovanaTheme.whiteAt(0.25)
                width: parent.width - lowEnd.width - highEnd.width - 2 * parent.spacing
                from: root.sheet ? root.sheet.windowLow : 18
                to: root.sheet ? root.sheet.windowHigh : 65
                stepSize: 1
                snapMode: RangeSlider.SnapAlways
                first.value: root.ageMinimum
                second.value: root.ageMaximum
                first.onMoved: if (root.sheet) root.sheet.slide(first.value, second.value)
                second.onMoved: if (root.sheet) root.sheet.slide(first.value, second.value)
            }
            Text { id: highEnd; anchors.verticalCenter: parent.verticalCenter; text: root.sheet ? root.ageText(root.sheet.windowHigh) : "65+"; color: TovanaTheme.whiteAt(0.5); font.pixelSize: TovanaTheme.fontSizeXs }
        }
    }

    // Language.
    Rectangle {
        objectName: "languageRow"
        width: parent.width
        height: 56
        radius: TovanaTheme.radius4
        color: TovanaTheme.whiteAt(0.06)
        Column {
            anchors.left: parent.left
            anchors.leftMargin: TovanaTheme.space4
            anchors.verticalCenter: parent.verticalCenter
            Text { text: "🌐 Language"; color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold }
            Text { text: root.state.languageFlag + " " + root.state.languageName; textFormat: Text.PlainText; color: TovanaTheme.whiteAt(0.6); font.pixelSize: TovanaTheme.fontSizeXs }
        }
        TvIcon { anchors.right: parent.right; anchors.rightMargin: TovanaTheme.space4; anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 18; color: TovanaTheme.whiteAt(0.6) }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.openPage("LanguagePickerScreen")
        }
    }

    // Match intention.
    Column {
        width: parent.width
        spacing: TovanaTheme.space2
        Text { text: "✨ Match Intention"; color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeBase; font.weight: Font.DemiBold }
        Text { text: "Experimental · AI-assisted matching based on what you seek"; color: TovanaTheme.whiteAt(0.6); font.pixelSize: TovanaTheme.fontSizeXs }
        Rectangle {
            width: parent.width
            height: 64
            radius: TovanaTheme.radius3
            color: TovanaTheme.whiteAt(0.08)
            TextArea {
                id: intention
                objectName: "intentionField"
                anchors.fill: parent
                anchors.margins: TovanaTheme.space1
                placeholderText: "e.g., deep conversations about faith, meeting people my age..."
                placeholderTextColor: TovanaTheme.whiteAt(0.4)
                color: TovanaTheme.white
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                background: null
                text: root.sheet ? root.sheet.fieldText : ""
                onTextChanged: if (root.sheet && text !== root.sheet.fieldText) root.sheet.editIntention(text)
            }
        }
        Text {
            anchors.right: parent.right
            text: intention.text.length + "/150"
            color: TovanaTheme.whiteAt(0.5)
            font.pixelSize: TovanaTheme.fontSize2xs
        }
    }
}
