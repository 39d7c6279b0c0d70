import QtQuick
import QtQuick.Controls
import Tovana.App
import Tovana.Foundation
import Tovana.Design
import Tovana.Shell
import Tovana.SignIn as SignIn

// The root window: one page stack that performs what the app's navigator
// asks for, the toasts above it, and the pages of every route.
ApplicationWindow {
    id: window
    width: 1280
    height: 800
    // The smallest window every screen is laid out for without cutting off.
    minimumWidth: TovanaTheme.minimumWindowWidth
    minimumHeight: TovanaTheme.minimumWindowHeight
    visible: true
    title: "Tovana"
    color: TovanaTheme.scaffoldBg
    font.family: TovanaTheme.fontFamily("body")
    // What the toolkit draws itself (a file dialog where the system has none
    // of its own) takes the app's light dialog look, as the app's dialogs
    // do by day and at night: ink on white, brand-coloured selection.
    palette.window: TovanaTheme.white
    palette.windowText: TovanaTheme.ink
    palette.base: TovanaTheme.white
    palette.alternateBase: TovanaTheme.softSurface
    palette.text: TovanaTheme.ink
    palette.button: TovanaTheme.softSurface
    palette.buttonText: TovanaTheme.ink
    palette.highlight: TovanaTheme.brand
    palette.highlightedText: TovanaTheme.white
    palette.placeholderText: TovanaTheme.slate
    palette.light: TovanaTheme.white
    palette.midlight: TovanaTheme.line
    palette.mid: TovanaTheme.fieldLine
    palette.dark: TovanaTheme.slate
    locale: language.locale // qmllint disable type
    LayoutMirroring.enabled: language.layoutDirection === Qt.RightToLeft // qmllint disable type
    LayoutMirroring.childrenInherit: true

    // Screens read the window's size class from the theme.
    Binding {
        target: TovanaTheme
        property: "windowWidth"
        value: window.width
    }

    // The app's one language holder: screens that change it reach the same
    // object through AppServices.
    readonly property LanguageProvider language: AppServices.languageProvider

    // The page of each route, by its page name. Only the first screen is
    // compiled with the window; every other page, the two panels too, is
    // named by its file, so it (and what it brings in: the chat, Lottie, the
    // camera, speech, the panels' fields and buttons) is loaded the first
    // time it is shown, not at start.
    function pageFile(module, page) {
        return "qrc:/qt/qml/Tovana/" + module + "/" + page + ".qml"
    }
    function placeholder(page) {
        return pageFile("App", "placeholders/" + page)
    }
    readonly property var pageComponents: ({
        "EnhancedSplashScreen": splashPage,
        "PhoneVerificationScreen": pageFile("SignIn", "PhoneVerificationScreen"),
        "ChatHomeWrapper": pageFile("App", "HomePage"),
        "SessionsDrawer": pageFile("Shell", "SessionsDrawer"),
        "SideNavigationScreen": pageFile("Shell", "SideNavigationScreen"),
        "NotificationPermissionScreen": pageFile("Shell", "NotificationPermissionScreen"),
        "NotificationSettingsScreen": pageFile("Shell", "NotificationSettingsScreen"),
        "UnifiedAuthScreen": pageFile("SignIn", "UnifiedAuthScreen"),
        "ChatScreen": pageFile("ChatPackage", "ChatScreen"),
        "VideoCallResultsScreen": pageFile("Results", "VideoCallResultsScreen"),
        "PartyJoinByCodeScreen": pageFile("Parties", "PartyJoinByCodeScreen"),
        "PartyInvitesScreen": pageFile("Parties", "PartyInvitesScreen"),
        "PartyLobbyScreen": pageFile("Parties", "PartyLobbyScreen"),
        "RoomBrowserScreen": pageFile("Parties", "RoomBrowserScreen"),
        "DmChatScreen": pageFile("Messages", "DmChatScreen"),
        "DMInboxScreen": pageFile("Messages", "DMInboxScreen"),
        "ContactsManagementScreen": pageFile("Friends", "ContactsManagementScreen"),
        "FriendsScreen": pageFile("Friends", "FriendsScreen"),
        "ContactProfileScreen": pageFile("Friends", "ContactProfileScreen"),
        "ConnectHomeScreenV2": pageFile("Matchmaking", "ConnectHomeScreenV2"),
        "LanguagePickerScreen": pageFile("Matchmaking", "LanguagePickerScreen"),
        "IntakeWizard": pageFile("Intake", "IntakeWizard"),
        "LocationMapPicker": pageFile("Intake", "LocationMapPicker"),
        "CreateRoomScreen": pageFile("Parties", "CreateRoomScreen"),
        "VideoRoomScreen": pageFile("Parties", "VideoRoomScreen"),
        "MatchHistoryScreen": pageFile("PastSessions", "MatchHistoryScreen"),
        "SessionDetailScreen": pageFile("PastSessions", "SessionDetailScreen"),
        "DeveloperOptionsScreen": pageFile("Account", "DeveloperOptionsScreen"),
        "PersonalDataScreen": pageFile("Account", "PersonalDataScreen"),
        "ModernLanguagePickerScreen": pageFile("Account", "ModernLanguagePickerScreen"),
        "ResponsePaceSettingsScreen": pageFile("Account", "ResponsePaceSettingsScreen"),
        "SettingsScreen": pageFile("Account", "SettingsScreen"),
        "ProfileEditScreen": pageFile("Account", "ProfileEditScreen"),
        "UsernameChangeScreen": pageFile("Account", "UsernameChangeScreen"),
        "SupportAndFeedbackScreen": pageFile("Account", "SupportAndFeedbackScreen"),
        "TermsAndPrivacy": pageFile("Account", "TermsAndPrivacy"),
        "SessionGraphScreen": pageFile("PastSessions", "SessionGraphScreen"),
        "MemoryGraphScreen": pageFile("PastSessions", "MemoryGraphScreen"),
        "ClipPlayerScreen": pageFile("Clips", "ClipPlayerScreen"),
        "MatchmakingWaitingScreen": pageFile("Call", "waiting/MatchmakingWaitingScreen"),
        "VideoRoomScreenV2": pageFile("InCall", "VideoRoomScreenV2"),
        "OutgoingCallScreen": pageFile("DirectCall", "OutgoingCallScreen")
    })

    function componentFor(page) {
        const component = pageComponents[page]
        if (!component)
            console.warn("No page for route " + page)
        return component
    }

    TvStackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        // Only pops the view made by itself (a page's own back button).
        onDepthChanged: {
            if (window.draining || window.pendingOperations.length > 0)
                return
            window.dropRemovedTop()
            AppNavigator.reportDepth(depth - window.removedPages.length)
        }
    }

    // Pages whose route closed while another page lay above them: hidden,
    // and dropped from the view as soon as they come to the top.
    property var removedPages: []
    function viewIndexOf(routeIndex) {
        let seen = -1
        for (let i = 0; i < pages.depth; ++i) {
            if (removedPages.indexOf(pages.get(i)) >= 0)
                continue
            if (++seen === routeIndex)
                return i
        }
        return -1
    }
    function dropRemovedTop() {
        while (pages.depth > 1 && removedPages.indexOf(pages.currentItem) >= 0) {
            removedPages.splice(removedPages.indexOf(pages.currentItem), 1)
            pages.pop(StackView.Immediate)
        }
    }

    // Requests run one after another outside the view's own updates, so a
    // page that navigates while it is being created never re-enters the view.
    property var pendingOperations: []
    function enqueue(operation) {
        pendingOperations.push(operation)
        Qt.callLater(drainOperations) // qmllint disable type
    }
    property bool draining: false
    function drainOperations() {
        const operations = pendingOperations
        pendingOperations = []
        draining = true
        for (const operation of operations)
            operation()
        draining = false
        dropRemovedTop()
        // Operations without a transition end here, not in a busy change.
        pages.settlePages()
    }

    Connections {
        target: AppNavigator

        function onPushRequested(page, args, presentation) {
            window.enqueue(function() {
                const component = window.componentFor(page)
                if (!component)
                    return
                if (presentation === "drawer") {
                    // A panel over the route below, which stays in sight.
                    pages.push(component, args, StackView.Immediate)
                } else {
                    pages.push(component, args)
                }
            })
        }
        function onReplaceRequested(page, args) {
            window.enqueue(function() {
                const component = window.componentFor(page)
                if (component)
                    pages.replace(component, args)
            })
        }
        function onClearAndPushRequested(page, args) {
            window.enqueue(function() {
                const component = window.componentFor(page)
                if (!component)
                    return
                window.removedPages = []
                if (pages.depth === 0) {
                    pages.push(component, args, StackView.Immediate)
                } else {
                    pages.replace(null, component, args)
                }
            })
        }
        function onPopRequested(count) {
            window.enqueue(function() {
                for (let i = 0; i < count && pages.depth > 1; ++i) {
                    window.dropRemovedTop()
                    pages.pop(pages.currentItem && pages.currentItem.isPanel ? StackView.Immediate
                                                                             : StackView.PopTransition)
                }
            })
        }
        function onRemoveRequested(index) {
            window.enqueue(function() {
                const at = window.viewIndexOf(index)
                if (at < 0 || at >= pages.depth - 1)
                    return
                const page = pages.get(at)
                page.visible = false
                window.removedPages.push(page)
            })
        }
    }

    Component.onCompleted: {
        language.initialize()
        AppNavigator.attach("EnhancedSplashScreen")
    }
    Component.onDestruction: AppNavigator.detach()

    Connections {
        target: CommonFunction
        function onDismissKeyboardRequested() { window.contentItem.forceActiveFocus() }
        function onShowLoadingDialogRequested() {
            loadingDialog.active = true
            loadingDialog.item.open() // qmllint disable type
        }
        function onHideLoadingDialogRequested() {
            if (loadingDialog.item)
                loadingDialog.item.close() // qmllint disable type
        }
    }

    // Made the first time a screen asks for it, and kept.
    Loader {
        id: loadingDialog
        active: false
        sourceComponent: Popup {
            objectName: "loadingDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            // Holds the keyboard too: nothing under it acts while it shows.
            focus: true
            closePolicy: Popup.NoAutoClose
            background: Rectangle { radius: TovanaTheme.radius4; color: TovanaTheme.cardBg }
            contentItem: TvSpinner { diameter: 36; strokeWidth: 3 }
        }
    }

    Component { id: splashPage; SignIn.EnhancedSplashScreen {} }

    // Someone calls: over every page, dialog and sheet. The panel (its
    // popup, picture and buttons) is made at the first ring and kept; until
    // then only its state listens.
    IncomingCallPanelState {
        services: AppServices
        onChanged: {
            if (ringing && !incomingCallPanel.item)
                incomingCallPanel.setSource(window.pageFile("App", "IncomingCallPanel"), { parent: incomingCallPanel })
        }
    }
    Loader {
        id: incomingCallPanel
        parent: Overlay.overlay
        anchors.fill: parent
    }

    // In the overlay above every dialog and sheet, so a toast raised while
    // one is open is seen.
    ToastLayer {
        objectName: "toastLayer"
        parent: Overlay.overlay
        anchors.fill: parent
        backdrop: pages
    }
}
