/*
 * Turns the untyped maps passed between screens into checked values, and a queue status into the
 * map that describes a match. matchDetailsFrom writes that map; partnerCard and pairCallArguments
 * read the same keys from it, so a key must be renamed in all of them together. The functions keep
 * no state, and optional texts pass through nonEmptyText, which makes absent, null and empty the
 * same "none".
 */
#include "waiting_screen_params.h"

#include "waiting_text.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

std::optional<QString> nonEmptyText(const QVariant &value)
{
    // The value goes through toString, so a number such as 7 is accepted as "7", while a type with
    // no text form comes out empty and counts as none.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const auto text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

WaitingScreenParams WaitingScreenParams::fromVariant(const QVariantMap &a)
{
    WaitingScreenParams p;
    p.token = a.value(u"token"_s).toString();
    // An empty list that was passed stays an empty list; only an absent or null entry leaves the
    // optional unset.
    if (a.contains(u"interests"_s) && !a.value(u"interests"_s).isNull())
        p.interests = a.value(u"interests"_s).toStringList();
    p.mockMode = a.value(u"mockMode"_s).toBool();
    p.isLocalMode = a.value(u"isLocalMode"_s).toBool();
    p.showPartnerNoShowMessage = a.value(u"showPartnerNoShowMessage"_s).toBool();
    p.partyId = nonEmptyText(a.value(u"partyId"_s));
    p.partyCategory = nonEmptyText(a.value(u"partyCategory"_s));
    // toInt gives 0 for text that is no number, so such a value, zero and negatives all leave the
    // size unset.
    if (const auto size = a.value(u"groupSize"_s); size.isValid() && !size.isNull() && size.toInt() > 0)
        p.groupSize = size.toInt();
    p.roomId = nonEmptyText(a.value(u"roomId"_s));
    return p;
}

std::optional<QString> matchText(const std::optional<QVariantMap> &match, const QString &key)
{
    return match ? nonEmptyText(match->value(key)) : std::nullopt;
}

QVariantMap matchDetailsFrom(const MatchmakingStatus &s)
{
    QVariantMap d;
    // Name, isPrivateRoom and isVerified are written every time; the other keys exist only when
    // the status has a value, which lets partnerCard test for the age with contains.
    d.insert(u"name"_s, s.partnerName.value_or(u"Someone"_s));
    if (s.partnerAge)
        d.insert(u"age"_s, *s.partnerAge);
    if (s.partnerLocation)
        d.insert(u"location"_s, *s.partnerLocation);
    if (s.partnerImageUrl)
        d.insert(u"imageUrl"_s, *s.partnerImageUrl);
    if (s.roomId)
        d.insert(u"roomId"_s, *s.roomId);
    if (s.partnerUserId)
        d.insert(u"matchedUserId"_s, *s.partnerUserId);
    d.insert(u"isPrivateRoom"_s, s.isPrivateRoom());
    d.insert(u"isVerified"_s, s.partnerIsVerified.value_or(false));
    return d;
}

QVariantMap partnerCard(const std::optional<QVariantMap> &match)
{
    if (!match)
        return {};
    const auto name = matchText(match, u"name"_s).value_or(u"Someone"_s);
    // "Ann Lee" aged 24 becomes "Ann L. - 24"; without an age the label is just "Ann L.".
    auto label = WaitingText::formatDisplayName(name);
    if (match->contains(u"age"_s))
        label += u" - "_s + match->value(u"age"_s).toString();
    return {
        {u"name"_s, name},
        {u"label"_s, label},
        {u"firstName"_s, WaitingText::firstWord(name)},
        {u"imageUrl"_s, match->value(u"imageUrl"_s).toString()},
    };
}

std::optional<QVariantMap> pairCallArguments(const WaitingScreenParams &params, const QVariantMap &match)
{
    const auto roomId = nonEmptyText(match.value(u"roomId"_s));
    if (!roomId)
        return std::nullopt;
    // Without a name, partnerName is still in the map but holds an invalid variant, so the call
    // screen's arguments have the same keys either way.
    const auto name = nonEmptyText(match.value(u"name"_s));
    return QVariantMap{{u"roomId"_s, *roomId},
                       {u"token"_s, params.token},
                       {u"matchedUserId"_s, match.value(u"matchedUserId"_s)},
                       {u"partnerName"_s, name ? QVariant(WaitingText::firstWord(*name)) : QVariant()},
                       {u"partnerIsVerified"_s, match.value(u"isVerified"_s, false).toBool()},
                       {u"isPrivateRoom"_s, match.value(u"isPrivateRoom"_s, false).toBool()},
                       {u"interests"_s, params.interests.value_or(QStringList())}};
}

} // namespace tovana
