#pragma once

#include <QtGlobal>

// The longest value of each field one person writes and others are shown,
// in UTF-16 code units (QString::size) unless the name says bytes. The app
// bounds what it sends and what it shows; the stand-in backend includes this
// header too and refuses anything longer, so the two cannot drift apart.
namespace tovana::FieldLimits {

// A direct message's content, structured messages included (a voice note's
// transcript rides inside its content).
inline constexpr qsizetype kMessageChars = 10'000;
// Above this a message shows cut, with "Show more"; opened, it is laid out
// in pieces of kMessagePieceChars so no single text item holds all of it.
inline constexpr qsizetype kMessageShownChars = 1'000;
inline constexpr qsizetype kMessagePieceChars = 1'000;
// One emoji sequence (families with skin tones are about a dozen code points).
inline constexpr qsizetype kReactionChars = 32;
// The different emoji one person puts on one message (the picker offers
// six), and the different emoji on one message from everyone. A message
// shows a few of them as chips and the rest as one count.
inline constexpr qsizetype kReactionsPerPerson = 6;
inline constexpr qsizetype kReactionsPerMessage = 20;
inline constexpr qsizetype kReactionChipsShown = 6;
inline constexpr qsizetype kFriendRequestMessageChars = 500;
// A first or a last name, and the two with a space between.
inline constexpr qsizetype kNameChars = 50;
inline constexpr qsizetype kDisplayNameChars = 2 * kNameChars + 1;
// A group conversation's name stands where a person's name does.
inline constexpr qsizetype kGroupNameChars = kDisplayNameChars;
// The people of one conversation, its creator included (so also the most
// people behind one reaction).
inline constexpr qsizetype kChannelPeople = 50;
// A person's bio, shown to whoever opens their profile: the editor takes
// 150 typed characters and a generated bio whole, none longer than this.
inline constexpr qsizetype kBioChars = 500;
// A community group's name.
inline constexpr qsizetype kRoomNameChars = 100;
// A party's intent is a key such as "make_friends".
inline constexpr qsizetype kPartyIntentChars = 64;

// One messaging-socket message from the backend (a message event carries its
// content escaped twice, as JSON inside JSON), and one from a client (pongs
// and typing frames).
inline constexpr qint64 kSocketMessageBytes = 256 * 1024;
inline constexpr qint64 kClientSocketMessageBytes = 16 * 1024;
// A stored picture or voice note of a conversation.
inline constexpr qint64 kDmMediaBytes = 10 * 1024 * 1024;

} // namespace tovana::FieldLimits
