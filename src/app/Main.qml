import QtQuick
import QtQuick.Controls
import Tovana.App
import Tovana.Chat as Chat
import Tovana.ChatPackage as ChatPackage
import Tovana.Foundation
import Tovana.Frame
import Tovana.SignIn as SignIn

// The root window: one page stack that performs what the app's navigator
// asks for, the toasts above it, and the pages of every route.
ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: "Tovana"
    color: TovanaTheme.scaffoldBg
    font.family: "Poppins"
    locale: language.locale
    LayoutMirroring.enabled: language.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    LanguageProvider {
        id: language
        Component.onCompleted: initialize()
    }

    // The page of each route, by its page name.
    readonly property var pageComponents: ({
        "EnhancedSplashScreen": splashPage,
        "PhoneVerificationScreen": phoneVerificationPage,
        "ChatHomeWrapper": homePage,
        "SessionsDrawer": sessionsDrawerPage,
        "SideNavigationScreen": sideMenuPage,
        "NotificationPermissionScreen": notificationPermissionPage,
        "NotificationSettingsScreen": notificationSettingsPage,
        "UnifiedAuthScreen": unifiedAuthPage,
        "ChatScreen": chatScreenPage,
        "PartyJoinByCodeScreen": partyJoinPage,
        "PartyLobbyScreen": partyLobbyPage,
        "RoomBrowserScreen": roomBrowserPage,
        "DmChatScreen": dmChatPage,
        "DMInboxScreen": dmInboxPage,
        "FriendsScreen": friendsPage,
        "ConnectHomeScreenV2": connectPage,
        "SettingsScreen": settingsPage,
        "ProfileEditScreen": profileEditPage,
        "SupportAndFeedbackScreen": supportPage,
        "TermsAndPrivacy": termsPage,
        "SessionGraphScreen": sessionGraphPage,
        "MemoryGraphScreen": memoryGraphPage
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
        onDepthChanged: if (!window.draining && window.pendingOperations.length === 0) AppNavigator.reportDepth(depth)
    }

    // Requests run one after another outside the view's own updates, so a
    // page that navigates while it is being created never re-enters the view.
    property var pendingOperations: []
    function enqueue(operation) {
        pendingOperations.push(operation)
        Qt.callLater(drainOperations)
    }
    property bool draining: false
    function drainOperations() {
        const operations = pendingOperations
        pendingOperations = []
        draining = true
        for (const operation of operations)
            operation()
        draining = false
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
                if (pages.depth === 0) {
                    pages.push(component, args, StackView.Immediate)
                } else {
                    pages.replace(null, component, args)
                }
            })
        }
        function onPopRequested(count) {
            window.enqueue(function() {
                for (let i = 0; i < count && pages.depth > 1; ++i)
                    pages.pop(pages.currentItem && pages.currentItem.isPanel ? StackView.Immediate
                                                                             : StackView.PopTransition)
            })
        }
    }

    Component.onCompleted: AppNavigator.attach("EnhancedSplashScreen")
    Component.onDestruction: AppNavigator.detach()

    Connections {
        target: CommonFunction
        function onDismissKeyboardRequested() { window.contentItem.forceActiveFocus() }
        function onShowLoadingDialogRequested() { loadingDialog.open() }
        function onHideLoadingDialogRequested() { loadingDialog.close() }
    }

    Popup {
        id: loadingDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // Holds the keyboard too: nothing under it acts while it shows.
        focus: true
        closePolicy: Popup.NoAutoClose
        background: Rectangle { radius: 16; color: TovanaTheme.cardBg }
        contentItem: TvSpinner { diameter: 36; strokeWidth: 3 }
    }

    Component { id: splashPage; SignIn.EnhancedSplashScreen {} }
    Component { id: phoneVerificationPage; SignIn.PhoneVerificationScreen {} }
    Component {
        id: homePage
        ChatHomeWrapper {
            talkPage: Component { Chat.ChatHomeScreen {} }
            reelsPage: Component { ReelsFeedScreen {} }
            connectPage: Component { ConnectHomeScreenV2 {} }
            messagesPage: Component { DMInboxScreen {} }
            profilePage: Component { MeScreen {} }
            bannedScreen: Component { BannedUserScreen {} }
        }
    }
    Component { id: sessionsDrawerPage; SessionsDrawer { readonly property bool isPanel: true } }
    Component { id: sideMenuPage; SideNavigationScreen { readonly property bool isPanel: true } }
    Component { id: notificationPermissionPage; NotificationPermissionScreen {} }
    Component { id: notificationSettingsPage; NotificationSettingsScreen {} }
    Component { id: unifiedAuthPage; SignIn.UnifiedAuthScreen {} }
    Component { id: chatScreenPage; ChatPackage.ChatScreen {} }
    Component { id: partyJoinPage; PartyJoinByCodeScreen {} }
    Component { id: partyLobbyPage; PartyLobbyScreen {} }
    Component { id: roomBrowserPage; RoomBrowserScreen {} }
    Component { id: dmChatPage; DmChatScreen {} }
    Component { id: dmInboxPage; DMInboxScreen {} }
    Component { id: friendsPage; FriendsScreen {} }
    Component { id: connectPage; ConnectHomeScreenV2 {} }
    Component { id: settingsPage; SettingsScreen {} }
    Component { id: profileEditPage; ProfileEditScreen {} }
    Component { id: supportPage; SupportAndFeedbackScreen {} }
    Component { id: termsPage; TermsAndPrivacy {} }
    Component { id: sessionGraphPage; SessionGraphScreen {} }
    Component { id: memoryGraphPage; MemoryGraphScreen {} }

    ToastLayer {
        objectName: "toastLayer"
        anchors.fill: parent
        backdrop: pages
    }
}
