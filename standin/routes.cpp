#include "routes.h"

#include "routes_account.h"
#include "routes_calls.h"
#include "routes_chat.h"
#include "routes_chat_account.h"
#include "routes_chat_package.h"
#include "routes_clips.h"
#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_identity.h"
#include "routes_in_call.h"
#include "routes_intake.h"
#include "routes_maps.h"
#include "routes_matching.h"
#include "routes_notifications.h"
#include "routes_parties.h"
#include "routes_past_sessions.h"
#include "routes_profile_photo.h"
#include "routes_safety.h"
#include "routes_signin.h"
#include "routes_signin_email.h"
#include "routes_speech.h"
#include "routes_update_check.h"
#include "routes_users.h"
#include "routes_verse.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"
#include "standin_backend.h"

namespace tovana::standin {

void installAllRoutes(StandinBackend &backend)
{
    Q_UNUSED(backend);
    backend.addArea<UsersArea>();
    backend.addArea<IntakeArea>();
    backend.addArea<ChatAccountArea>();
    backend.addArea<ChatArea>();
    backend.addArea<ChatPackageArea>();
    backend.addArea<UpdateCheckArea>();
    backend.addArea<SafetyArea>();
    backend.addArea<AccountArea>();
    backend.addArea<MatchingArea>();
    // After the users area: its photo keys of "/updateUserInfo" answer first.
    backend.addArea<ProfilePhotoArea>();
    backend.addArea<SpeechArea>();
    backend.addArea<NotificationsArea>();
    backend.addArea<IdentityArea>();
    backend.addArea<SigninArea>();
    backend.addArea<SigninEmailArea>();
    backend.addArea<VideoRoomsArea>();
    // After the rooms area: a match opens its room there.
    backend.addArea<VideoMatchmakingArea>();
    backend.addArea<ClipsArea>();
    backend.addArea<FriendsArea>();
    backend.addArea<DirectMessagesArea>();
    // After the rooms, matchmaking, friends and messages areas: a party uses all four.
    backend.addArea<PartiesArea>();
    // After the rooms and messages areas: a call rings over the socket and
    // meets in a room.
    backend.addArea<CallsArea>();
    backend.addArea<VerseArea>();
    backend.addArea<InCallArea>();
    backend.addArea<PastSessionsArea>();
    backend.addArea<MapsArea>();
}

} // namespace tovana::standin
