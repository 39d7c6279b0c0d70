#pragma once

#include "messages/dm_records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tovana {

// The thread's judgements from plain values: which row a message becomes,
// where time headers and run ends fall, the time texts, the long-press
// menu's entries, the input's action and the reaction list algebra.
namespace DmThreadRules {

// What a row draws, by the first marker that matches in this order:
// "partyDisbanded", "clipRequest", "clipStatus", "partyInvite", "call",
// "audio", "image", else "text".
[[nodiscard]] QString rowKind(const QString &content);
// No marker at all: the only rows with a long press, reactions and copy.
[[nodiscard]] bool isPlainText(const QString &content);

// A time header between two messages: `later` came at least one whole hour
// after `earlier` (messages out of order never get one).
[[nodiscard]] bool startsNewHour(const QDateTime &earlier, const QDateTime &later);

// "Today 9:05 AM", "Yesterday …", "MON …" within a week (and for days
// ahead), else "MM/DD/YYYY …". Calendar fields of the local time.
[[nodiscard]] QString timestampText(const QDateTime &time, const QDate &today);

// The long-press menu, in order: "react" always, "copy" for plain text,
// "edit" for one's own plain text sent less than 15 whole minutes ago.
[[nodiscard]] QStringList menuEntries(const DMMessage &message, const QString &myUserId, const QDateTime &now);
[[nodiscard]] bool canEdit(const DMMessage &message, const QString &myUserId, const QDateTime &now);

// The round button beside the input: "microphone", "send", "close", "check".
[[nodiscard]] QString actionKind(bool editing, const QString &text);

// A new reaction list with `userId` added to or removed from `emoji`; an
// emoji left without people goes, a new one is appended at the end.
[[nodiscard]] QList<MessageReaction> updateReactions(const QList<MessageReaction> &reactions, const QString &emoji,
                                                     const QString &userId, bool removing);

// The picker's six emoji, in order.
[[nodiscard]] QStringList pickerEmoji();
// A text's web addresses (http and https only) as links, the rest escaped,
// for the row's styled text; empty when the text holds none, so the row
// stays plain text. The trailing punctuation of a sentence is left out.
[[nodiscard]] QString linkedText(const QString &text);
// Whether a link the row offers may leave for the browser.
[[nodiscard]] bool isWebLink(const QUrl &url);

} // namespace DmThreadRules

} // namespace tovana
