import QtQuick
import Tovana.Account as Account
import Tovana.App
import Tovana.Chat as Chat
import Tovana.Messages as Messages
import Tovana.Design
import Tovana.Shell
import Tovana.Matchmaking as Matchmaking
import Tovana.Clips as Clips

// Home with the pages of its tabs; the root window loads this file the first
// time home is shown. Each tab is made when it is first shown.
ChatHomeWrapper {
    talkPage: Component { Chat.ChatHomeScreen {} }
    reelsPage: Component { Clips.ReelsFeedScreen {} }
    connectPage: Component { Matchmaking.ConnectHomeScreenV2 {} }
    messagesPage: Component { Messages.DMInboxScreen {} }
    profilePage: Component { Account.MeScreen {} }
    bannedScreen: Component { Account.BannedUserScreen {} }
}
