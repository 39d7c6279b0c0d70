/*
 * Maps a party's intent key to the emoji and title shown for it; matching is exact, with one
 * fallback.
 */
#include "party_intent.h"

using namespace Qt::StringLiterals;

namespace tovana {

PartyIntentLabel PartyIntentLabel::of(const QString &intent)
{
    if (intent == u"bible_study"_s)
        return {u"📖"_s, u"Bible Study"_s};
    if (intent == u"emotional_support"_s)
        return {u"🙏"_s, u"Prayer & Support"_s};
    return {u"🤝"_s, u"Fellowship"_s};
}

} // namespace tovana
