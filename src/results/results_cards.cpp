/*
 * Turns a call's end reason, its end time and its transcript state into display texts and into the
 * maps behind the insight cards. The functions keep no state between calls, so the result depends
 * on the arguments, plus the local time zone for the end time. The insight list starts each card
 * from a helper that fills in the full key set, then overwrites the entries that card has content
 * for. Two of the cards are left out when they would have nothing to say.
 */
#include "results_cards.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace tovana {

QString ResultsCards::statusText(SessionEndReason reason)
{
    switch (reason) {
    case SessionEndReason::completed:
        return u"Completed"_s;
    case SessionEndReason::leftEarly:
        return u"Ended Early"_s;
    case SessionEndReason::extended:
        return u"Extended"_s;
    case SessionEndReason::disconnected:
        return u"Lost Connection"_s;
    case SessionEndReason::error:
        return u"Something Went Wrong"_s;
    case SessionEndReason::safetyBan:
        return u"Ended"_s;
    }
    // Reached when the value matches none of the cases, and gives an empty text. With no default
    // in the switch, a compiler can warn about an enumerator that was added without a case.
    return {};
}

QString ResultsCards::formatTime(const QDateTime &time)
{
    const auto local = time.toLocalTime().time();
    const int hour = local.hour();
    // Hours 0 and 12 both leave remainder 0 and have to read as 12, while 15 leaves 3.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    // The minute is padded to two digits in base 10, so five past the hour reads 05.
    return u"%1:%2 %3"_s.arg(shown).arg(local.minute(), 2, 10, QLatin1Char('0')).arg(hour < 12 ? u"AM"_s : u"PM"_s);
}

QString ResultsCards::loadingLine(const std::optional<VideoTranscriptData> &transcript)
{
    const auto status = transcript ? transcript->status : u"pending"_s;
    if (status == u"transcribing"_s)
        return u"Transcribing conversation..."_s;
    if (status == u"analyzing"_s)
        return u"Generating your personalized insights..."_s;
    // Covers pending and whatever other status arrives, so an unknown one still gets a line.
    return u"Processing conversation..."_s;
}

bool ResultsCards::showsUsuallyReady(const std::optional<VideoTranscriptData> &transcript)
{
    return !transcript || transcript->status == u"pending"_s;
}

std::pair<QString, QString> ResultsCards::connectionBadge(const QString &connectionLevel)
{
    if (connectionLevel == u"deep"_s)
        return {u"Deep Connection"_s, u"success"_s};
    if (connectionLevel == u"moderate"_s)
        return {u"Good Connection"_s, u"info"_s};
    // This is the fallback too: an empty or unknown level is shown as light.
    return {u"Light Connection"_s, u"warning"_s};
}

namespace {

// Gives a card its complete key set with empty defaults, so a reader of the map finds a key even
// where that card has nothing to put there. A new key belongs here as well, or some cards would
// lack it.
QVariantMap card(const QString &emoji, const QString &title, const QString &body)
{
    return {{u"emoji"_s, emoji},        {u"title"_s, title},         {u"body"_s, body},
            {u"badge"_s, QString()},    {u"badgeTone"_s, QString()}, {u"note"_s, QString()},
            {u"noteKind"_s, QString()}, {u"tagsLabel"_s, QString()}, {u"tags"_s, QStringList()},
            {u"tagTone"_s, QString()},  {u"rows"_s, QStringList()}};
}

} // namespace

QVariantList ResultsCards::insightCards(const EnhancedConversationInsights &insights)
{
    QVariantList cards;

    auto who = card(u"🧑"_s, u"Who You Met"_s, insights.whoYouMet.description);
    if (!insights.whoYouMet.whatMattersToThem.isEmpty()) {
        // Label, tags and tone are set together, so an empty list leaves no label standing above
        // missing tags.
        who[u"tagsLabel"_s] = u"What matters to them:"_s;
        who[u"tags"_s] = insights.whoYouMet.whatMattersToThem;
        who[u"tagTone"_s] = u"neutral"_s;
    }
    cards.append(who);

    auto how = card(u"📖"_s, u"How It Went"_s, insights.howItWent.story);
    const auto [badge, tone] = connectionBadge(insights.howItWent.connectionLevel);
    how[u"badge"_s] = badge;
    how[u"badgeTone"_s] = tone;
    how[u"note"_s] = u"💭 "_s + insights.howItWent.honestAssessment;
    how[u"noteKind"_s] = u"assessment"_s;
    cards.append(how);

    auto well = card(u"✨"_s, u"What You Did Well"_s, insights.whatYouDidWell.description);
    if (!insights.whatYouDidWell.specificExample.isEmpty()) {
        well[u"note"_s] = u"\""_s + insights.whatYouDidWell.specificExample + u"\""_s;
        well[u"noteKind"_s] = u"example"_s;
    }
    cards.append(well);

    auto self = card(u"💡"_s, u"Something You Might Not Realize"_s, insights.selfDiscovery.insight);
    if (!insights.selfDiscovery.topicsThatLitYouUp.isEmpty()) {
        self[u"tagsLabel"_s] = u"Topics that lit you up:"_s;
        self[u"tags"_s] = insights.selfDiscovery.topicsThatLitYouUp;
        self[u"tagTone"_s] = u"amber"_s;
    }
    cards.append(self);

    // The four cards above are appended unconditionally; this one needs its optional, and the next
    // needs at least one topic or question.
    if (insights.oneThingToTry) {
        auto next = card(u"🌱"_s, u"One Thing to Try"_s, insights.oneThingToTry->suggestion);
        if (!insights.oneThingToTry->whyThisMightHelp.isEmpty()) {
            next[u"note"_s] = insights.oneThingToTry->whyThisMightHelp;
            next[u"noteKind"_s] = u"secondary"_s;
        }
        cards.append(next);
    }

    const auto &again = insights.ifYouConnectAgain;
    if (!again.unexploredTopics.isEmpty() || !again.questionsToAsk.isEmpty()) {
        auto reconnect = card(u"🔄"_s, u"If You Connect Again"_s, QString());
        QStringList rows;
        if (!again.unexploredTopics.isEmpty()) {
            // Headings and entries share one flat list: one topic and two questions give five
            // rows. A group without entries adds no heading.
            rows.append(u"Topics to explore:"_s);
            for (const auto &topic : again.unexploredTopics)
                rows.append(u"• "_s + topic);
        }
        if (!again.questionsToAsk.isEmpty()) {
            rows.append(u"Questions to ask:"_s);
            for (const auto &question : again.questionsToAsk)
                rows.append(u"❓ "_s + question);
        }
        reconnect[u"rows"_s] = rows;
        cards.append(reconnect);
    }
    return cards;
}

} // namespace tovana
