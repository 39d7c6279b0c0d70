/*
 * Decides how a message is classed, dated, edited, reacted to and shown as linked text, in
 * functions that work from their arguments and keep no conversation state. The kind read from a
 * message's opening marker is the base: editing and copying are offered only where it comes out as
 * plain text. The reaction rule builds a new list, which lets the sender use it both to show a
 * change and to undo it. Linked text is built by escaping everything and wrapping only the
 * addresses that pass the web link test.
 */
#include "dm_thread_rules.h"

#include <QRegularExpression>

#include <algorithm>

#include "message_edit_window.h"

#include "messages/structured_message.h"

using namespace Qt::StringLiterals;

namespace tovana::DmThreadRules {

// The marker counts only at the very start; the same characters later in a message leave it a
// text, as does empty content.
QString rowKind(const QString &content)
{
    using M = StructuredMessage;
    if (content.startsWith(M::kPartyDisbanded))
        return u"partyDisbanded"_s;
    if (content.startsWith(M::kClipRequest))
        return u"clipRequest"_s;
    if (content.startsWith(M::kClipApproved) || content.startsWith(M::kClipDeclined))
        return u"clipStatus"_s;
    if (content.startsWith(M::kPartyInvite))
        return u"partyInvite"_s;
    if (content.startsWith(M::kCall))
        return u"call"_s;
    if (content.startsWith(M::kAudio))
        return u"audio"_s;
    if (content.startsWith(M::kImage))
        return u"image"_s;
    return u"text"_s;
}

bool isPlainText(const QString &content)
{
    return rowKind(content) == u"text"_s;
}

bool startsNewHour(const QDateTime &earlier, const QDateTime &later)
{
    // Measures elapsed time, not the clock's hour: 10:59 to 11:01 is false, while exactly
    // 3,600,000 ms is true. A `later` that lies before `earlier` gives a negative number and so
    // false.
    return earlier.msecsTo(later) >= qint64(60) * 60 * 1000;
}

// `today` is compared with the message's local date, so it must be a local date too.
QString timestampText(const QDateTime &time, const QDate &today)
{
    const auto local = time.toLocalTime();
    const int hour = local.time().hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const auto clock = u"%1:%2 %3"_s.arg(hour12)
                           .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
                           .arg(hour < 12 ? u"AM"_s : u"PM"_s);
    // daysTo() is negative for the past: a message from yesterday gives -1, so `ago` is 1.
    const auto days = today.daysTo(local.date());
    const auto ago = -days;
    if (ago == 0)
        return u"Today "_s + clock;
    if (ago == 1)
        return u"Yesterday "_s + clock;
    // Stops at six days back, because seven days back would carry today's own weekday name.
    if (ago < 7) {
        static const QStringList names{u"MON"_s, u"TUE"_s, u"WED"_s, u"THU"_s, u"FRI"_s, u"SAT"_s, u"SUN"_s};
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one.
        return names.at(local.date().dayOfWeek() - 1) + u' ' + clock;
    }
    return local.date().toString(u"MM/dd/yyyy"_s) + u' ' + clock;
}

bool canEdit(const DMMessage &message, const QString &myUserId, const QDateTime &now)
{
    if (!message.isFromMe(myUserId) || !isPlainText(message.content))
        return false;
    // Whole minutes, with the rest dropped: 119 seconds count as 1, so editing ends once the full
    // window has passed.
    const auto minutes = message.createdAt.secsTo(now) / 60;
    return minutes < kMessageEditWindowMinutes;
}

QStringList menuEntries(const DMMessage &message, const QString &myUserId, const QDateTime &now)
{
    QStringList entries{u"react"_s};
    if (isPlainText(message.content))
        entries.append(u"copy"_s);
    if (canEdit(message, myUserId, now))
        entries.append(u"edit"_s);
    return entries;
}

QString actionKind(bool editing, const QString &text)
{
    // Blank text counts as empty, matching the sender, which trims and then ignores it.
    const bool empty = text.trimmed().isEmpty();
    if (editing)
        return empty ? u"close"_s : u"check"_s;
    return empty ? u"microphone"_s : u"send"_s;
}

// Adding twice changes nothing, and removing from an emoji that is not there returns the list as
// it was. Other emoji keep their order and a new one goes last. Removing a from a, b leaves b;
// removing b as well drops the entry, so no emoji stays without a person.
QList<MessageReaction> updateReactions(const QList<MessageReaction> &reactions, const QString &emoji,
                                       const QString &userId, bool removing)
{
    QList<MessageReaction> updated;
    updated.reserve(reactions.size() + 1);
    bool found = false;
    for (const auto &reaction : reactions) {
        if (reaction.emoji != emoji) {
            updated.append(reaction);
            continue;
        }
        found = true;
        auto ids = reaction.userIds;
        if (removing)
            ids.removeOne(userId);
        else if (!ids.contains(userId))
            ids.append(userId);
        if (!ids.isEmpty())
            updated.append(MessageReaction{emoji, ids});
    }
    if (!found && !removing)
        updated.append(MessageReaction{emoji, {userId}});
    return updated;
}

namespace {

// The characters that set the direction of the text after them: embeddings,
// overrides, isolates and the marks.
bool isDirectionControl(QChar c)
{
    const auto code = c.unicode();
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F
           || code == 0x061C;
}

QString withoutDirectionControls(QString text)
{
    text.removeIf(isDirectionControl);
    return text;
}

// The address as the row shows it: a host that is not all ASCII in its
// ASCII (punycode) form, so letters of another script that look Latin show
// as what they are.
QString shownAddress(const QString &address, const QUrl &url)
{
    // Relies on the address containing "://", which the pattern in linkedText() guarantees.
    const auto start = address.indexOf(u"://"_s) + 3;
    auto end = start;
    while (end < address.size() && !QStringView(u"/?#").contains(address.at(end)))
        ++end;
    const auto authority = QStringView(address).mid(start, end - start);
    if (std::all_of(authority.begin(), authority.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return address;
    // Only the part between "://" and the first slash, question mark or hash is swapped; the path
    // stays as written.
    return address.left(start) + url.authority(QUrl::FullyEncoded) + address.mid(end);
}

} // namespace

// Returns an empty string when no link was found, otherwise the whole text as markup.
QString linkedText(const QString &text)
{
    static const QRegularExpression web(uR"((?<![\w@/])https?://[^\s<>"]+)"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    bool any = false;
    // Nor does an override written before it reach into it.
    const auto plain = [](QString part) {
        // Only the two override characters go from ordinary text; marks and embeddings that
        // mixed-direction writing uses stay.
        part.removeIf([](QChar c) { return c.unicode() == 0x202D || c.unicode() == 0x202E; });
        // Escaping comes first, or the added line breaks would be escaped too.
        return part.toHtmlEscaped().replace(u'\n', u"<br>"_s);
    };
    for (auto it = web.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        auto written = match.captured();
        // Punctuation that closes a sentence is not part of the address: with ")." at the end both
        // are cut off and come out again as plain text.
        while (!written.isEmpty() && QStringView(u".,;:!?)]}'").contains(written.back()))
            written.chop(1);
        // A direction override inside an address would show its end reversed
        // ("…/gnp.exe" read as "…/exe.png"): a link never carries one.
        const auto address = withoutDirectionControls(written);
        const QUrl url(address, QUrl::StrictMode);
        // `from` is left alone here, so a refused address is later written out as ordinary escaped
        // text.
        if (!isWebLink(url))
            continue;
        out += plain(text.mid(from, match.capturedStart() - from));
        const auto shown = shownAddress(address, url).toHtmlEscaped();
        out += u"<a href=\""_s + QString::fromUtf8(url.toEncoded()).toHtmlEscaped() + u"\">"_s + shown + u"</a>"_s;
        // Counts the length of `written`, not of `address`, which may be shorter after its
        // direction controls were removed.
        from = match.capturedStart() + written.size();
        any = true;
    }
    if (!any)
        return {};
    return out + plain(text.mid(from));
}

bool isWebLink(const QUrl &url)
{
    const auto scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

QStringList pickerEmoji()
{
    // The heart carries U+FE0F, which asks for its emoji form. Reactions are matched by exact
    // string, so a heart without it would count as another emoji.
    return {u"👍"_s, u"\u2764\uFE0F"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s};
}

} // namespace tovana::DmThreadRules
