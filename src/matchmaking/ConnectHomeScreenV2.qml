import QtQuick
import QtQuick.Controls
import Tovana.Design
import Tovana.Shell
import Tovana.Matchmaking

// The connect tab: the live camera behind everything, the verse of the day,
// the intention wheel and the choice of how to match. Everything it does is
// the controller's; this page lays it out and shows the controller's prompts.
Rectangle {
    id: root
    objectName: "connectHome"

    // Set by the home container while the connect tab is shown.
    property bool takesKeyboardFocus: false
    readonly property ConnectHomeState state: controller
    readonly property real readingWidth: Math.min(width - 2 * TovanaTheme.pageGutter, TovanaTheme.formColumnWidth)

    function handleGlobalKey(key) {
        return controller.handleGlobalKey(key)
    }

    color: TovanaTheme.black
    implicitWidth: 400
    implicitHeight: 700

    ConnectHomeState {
        id: controller
        isActive: root.takesKeyboardFocus
        // A dialog, a sheet or another page over the screen keeps the keys.
        covered: prompts.anyOpen || modeSheet.opened || howItWorks.opened || explainSheet.opened || prefsSheet.opened
                 || (AppNavigator.mounted && AppNavigator.depth > 1)
        onFocusRequested: root.forceActiveFocus()
        onSnackRequested: (text, durationMs) => TvSnackBar.success(text)
        onVerseExplained: text => explainSheet.explanation = text
        onPageRequested: (name, args) => prompts.openPage(name, args)
    }

    // --- Camera background ---------------------------------------------------
    Rectangle {
        id: background
        anchors.fill: parent
        color: TovanaTheme.cameraBacking
        clip: true

        TvVideoSurface {
            id: preview
            objectName: "cameraPreview"
            anchors.fill: parent
            visible: controller.cameraReady
            // The surface's sink can come after it is complete.
            Component.onCompleted: controller.attachPreview(preview)
            onVideoSinkChanged: controller.attachPreview(preview)
        }
        // Without a picture, the camera's state sits in the free space above
        // the intentions, never behind their heading.
        Column {
            objectName: "cameraStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(TovanaTheme.space4, (phaseContent.y - height) / 2)
            spacing: TovanaTheme.space3
            visible: !controller.cameraReady
            TvSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: controller.cameraStarting
                color: TovanaTheme.whiteAt(0.7)
                diameter: 28
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: controller.cameraStarting
                text: "Starting camera..."
                color: TovanaTheme.whiteAt(0.6)
                font.pixelSize: TovanaTheme.fontSizeSm
            }
            TvIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !controller.cameraStarting
                name: "videocam"
                size: 72
                color: TovanaTheme.whiteAt(0.15)
            }
        }
    }
    // Keeps text legible over the camera: dark at the top and bottom.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: TovanaTheme.blackAt(0.7) }
            GradientStop { position: 0.3; color: TovanaTheme.blackAt(0) }
            GradientStop { position: 0.55; color: TovanaTheme.blackAt(0) }
            GradientStop { position: 1; color: TovanaTheme.blackAt(0.8) }
        }
    }

    // --- Top bars ------------------------------------------------------------
    Item {
        id: intentTopBar
        objectName: "intent_top_bar"
        visible: controller.phase === ConnectHomeState.Categories
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: TovanaTheme.space4
        width: root.width - 2 * TovanaTheme.pageGutter
        height: topColumn.implicitHeight

        Column {
            id: topColumn
            width: parent.width
            spacing: TovanaTheme.space2
            Row {
                width: parent.width
                spacing: TovanaTheme.space3
                Text {
                    id: heading
                    text: "Rapid Video Intros"
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSize2xl
                    font.weight: Font.Bold
                }
                Column {
                    width: parent.width - heading.width - parent.spacing
                    spacing: TovanaTheme.space1
                    Text {
                        objectName: "verseLine"
                        width: parent.width
                        horizontalAlignment: Text.AlignRight
                        text: "\"" + controller.verseText + "\" — " + controller.verseReference
                        textFormat: Text.PlainText
                        color: TovanaTheme.whiteAt(0.8)
                        font.pixelSize: TovanaTheme.fontSizeXs
                        font.italic: true
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: TovanaTheme.space2
                        visible: controller.personalizedVerse
                        Text {
                            visible: controller.verseId !== ""
                            text: "♥"
                            color: TovanaTheme.whiteAt(0.8)
                            font.pixelSize: TovanaTheme.fontSizeSm
                            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: controller.verseFeedback("helpful") }
                            TvButtonFeedback {
                                objectName: "verseHelpful"
                                radius: TovanaTheme.radius1
                                toolTip: "This verse helped"
                                onActivated: controller.verseFeedback("helpful")
                            }
                        }
                        Text {
                            visible: controller.verseId !== ""
                            text: "✕"
                            color: TovanaTheme.whiteAt(0.8)
                            font.pixelSize: TovanaTheme.fontSizeSm
                            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: controller.verseFeedback("not_for_me") }
                            TvButtonFeedback {
                                objectName: "verseNotForMe"
                                radius: TovanaTheme.radius1
                                toolTip: "Not for me"
                                onActivated: controller.verseFeedback("not_for_me")
                            }
                        }
                        Text {
                            text: "Why this verse?"
                            color: TovanaTheme.whiteAt(0.8)
                            font.pixelSize: TovanaTheme.fontSizeXs
                            font.underline: true
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    explainSheet.explanation = ""
                                    explainSheet.open()
                                    controller.explainVerse()
                                }
                            }
                        }
                    }
                }
            }
            Row {
                spacing: TovanaTheme.space2
                ConnectRoundButton { objectName: "howItWorksButton"; glyph: "?"; toolTip: "How it works"; onTapped: howItWorks.open() }
                ConnectRoundButton { objectName: "historyButton"; icon: "schedule"; toolTip: "Match history"; onTapped: AppNavigator.push("MatchHistoryScreen") }
            }
        }
    }

    Row {
        id: subOptionsTopBar
        visible: controller.phase === ConnectHomeState.SubOptions
        anchors.top: parent.top
        anchors.topMargin: TovanaTheme.space4
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width - 2 * TovanaTheme.pageGutter
        spacing: TovanaTheme.space3
        ConnectRoundButton {
            objectName: "subOptionsBack"
            icon: "arrow_back"
            toolTip: "Back"
            onTapped: controller.backToCategories()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 40 - prefsPill.width - 2 * parent.spacing
            text: "How do you want to match?"
            color: TovanaTheme.white
            font.pixelSize: TovanaTheme.fontSizeXl
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        Rectangle {
            id: prefsPill
            anchors.verticalCenter: parent.verticalCenter
            width: pillRow.implicitWidth + 2 * TovanaTheme.space3
            height: 36
            radius: height / 2
            color: TovanaTheme.whiteAt(0.14)
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: TovanaTheme.space1_5
                TvIcon { name: "settings"; size: 16; color: TovanaTheme.white; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Preferences"; color: TovanaTheme.white; font.pixelSize: TovanaTheme.fontSizeSm }
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: prefsSheet.openSheet() }
        }
    }

    // --- Phase content -------------------------------------------------------
    Item {
        id: phaseContent
        anchors.bottom: parent.bottom
        anchors.bottomMargin: TovanaTheme.space8
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.readingWidth
        height: controller.phase === ConnectHomeState.Categories ? categories.implicitHeight : subOptions.implicitHeight

        Connections {
            target: controller
            function onPhaseChanged() { phaseIn.restart() }
        }
        ParallelAnimation {
            id: phaseIn
            NumberAnimation { target: phaseContent; property: "opacity"; from: 0; to: 1; duration: 400; easing.type: Easing.OutQuad }
            NumberAnimation { target: slide; property: "y"; from: phaseContent.height * 0.15; to: 0; duration: 400; easing.type: Easing.OutCubic }
        }
        transform: Translate { id: slide }

        Column {
            id: categories
            objectName: "categories"
            width: parent.width
            visible: controller.phase === ConnectHomeState.Categories
            spacing: TovanaTheme.space2
            Item {
                width: parent.width
                height: 40
                Text {
                    anchors.centerIn: parent
                    text: "Select your intention"
                    color: TovanaTheme.white
                    font.pixelSize: TovanaTheme.fontSizeLg
                    font.weight: Font.DemiBold
                }
                ConnectRoundButton {
                    objectName: "preferencesButton"
                    anchors.right: parent.right
                    icon: "settings"
                    toolTip: "Match preferences"
                    onTapped: prefsSheet.openSheet()
                }
            }
            TvIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "arrow_forward_ios"
                size: 22
                rotation: -90
                color: TovanaTheme.white
                opacity: controller.wheelIndex === 0 ? 0.15 : 0.7
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (controller.wheelIndex > 0 && !controller.busy) wheel.scrollTo(controller.wheelIndex - 1, true)
                }
            }
            IntentionWheel {
                id: wheel
                objectName: "intentionWheel"
                homeState: controller
                width: parent.width
                height: cardHeight * 3 + spacing * 2
            }
            TvIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "arrow_forward_ios"
                size: 22
                rotation: 90
                color: TovanaTheme.white
                opacity: controller.wheelIndex === 2 ? 0.15 : 0.7
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (controller.wheelIndex < 2 && !controller.busy) wheel.scrollTo(controller.wheelIndex + 1, true)
                }
            }
        }

        Column {
            id: subOptions
            objectName: "subOptions"
            width: parent.width
            visible: controller.phase === ConnectHomeState.SubOptions
            spacing: TovanaTheme.space3
            ConnectGlassCard {
                objectName: "soloCard"
                width: parent.width
                emoji: "🙋"
                title: "I'm By Myself"
                subtitle: controller.selectedIntention === "bible_study" ? "Join a Bible study group" : "Match me with someone"
                loading: controller.flow.showsProgress
                onTapped: {
                    const intention = controller.selectedIntention
                    if (intention === "")
                        return
                    if (controller.groupOnly) {
                        controller.saveLastMode(intention, "group")
                        controller.flow.startMatchFlow(true, "group")
                    } else {
                        modeSheet.open()
                    }
                }
            }
            ConnectGlassCard {
                objectName: "partyCard"
                width: parent.width
                emoji: "👥"
                title: "Invite Friends"
                subtitle: "Create a party and queue together"
                loading: controller.flow.showsProgress
                onTapped: {
                    if (controller.selectedIntention === "")
                        return
                    controller.saveLastMode(controller.selectedIntention, "party")
                    controller.flow.startMatchFlow(false, "")
                }
            }
            Row {
                width: parent.width
                spacing: TovanaTheme.space3
                ConnectGlassCard {
                    width: (parent.width - parent.spacing) / 2
                    implicitHeight: 52
                    emoji: "➕"
                    title: "Create Group"
                    onTapped: controller.flow.createRoom()
                }
                ConnectGlassCard {
                    width: (parent.width - parent.spacing) / 2
                    implicitHeight: 52
                    emoji: "🔍"
                    title: "Join Group"
                    onTapped: controller.flow.joinRoom()
                }
            }
        }
    }

    // --- Sheets and dialogs --------------------------------------------------
    ConnectPrompts {
        id: prompts
        objectName: "prompts"
        state: controller
    }
    MatchModeSheet {
        id: modeSheet
        objectName: "matchModeSheet"
        onChosen: mode => {
            controller.saveLastMode(controller.selectedIntention, mode)
            controller.flow.startMatchFlow(true, mode)
        }
    }
    HowItWorksSheet { id: howItWorks; objectName: "howItWorksSheet" }
    VerseExplainSheet {
        id: explainSheet
        objectName: "verseExplainSheet"
        state: controller
    }
    MatchPreferencesSheetView {
        id: prefsSheet
        objectName: "preferencesSheet"
        state: controller
    }
}
