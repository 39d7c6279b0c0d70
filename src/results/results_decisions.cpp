/*
 * Works out the results screen's texts, yes-or-no choices and way out from values passed in,
 * without touching services or the navigator. A call's length goes through one conversion to whole
 * seconds, and the headline, the formatted duration and the partner section's check all build on
 * it, so they agree at the limits. The clip partner, the chat text and the exit are worked out
 * separately from their own inputs.
 */
#include "results_decisions.h"

using namespace Qt::StringLiterals;

namespace tovana {

qint64 ResultsDecisions::wholeSeconds(const VideoSessionResult &result)
{
    // The cast drops the fraction, so 59,999 ms counts as 59 seconds and stays below a 60-second
    // limit.
    return qint64(std::chrono::duration_cast<std::chrono::seconds>(result.duration).count());
}

QString ResultsDecisions::durationFormatted(const VideoSessionResult &result)
{
    const qint64 total = wholeSeconds(result);
    // For 3909 seconds: 3909 / 3600 is 1, the remaining 309 / 60 is 5, and 3909 % 60 is 9, which
    // gives 1h 5m 9s.
    const qint64 h = total / 3600;
    const qint64 m = (total % 3600) / 60;
    const qint64 s = total % 60;
    if (h > 0)
        return u"%1h %2m %3s"_s.arg(h).arg(m).arg(s);
    if (m > 0)
        return u"%1m %2s"_s.arg(m).arg(s);
    return u"%1s"_s.arg(s);
}

QString ResultsDecisions::durationBucket(qint64 seconds)
{
    // Upper limits are exclusive: 30 falls in 30s_1m and 300 in 5m_15m. The bucket names go out
    // with analytics events, so changing one splits the recorded data.
    if (seconds < 30)
        return u"under_30s"_s;
    if (seconds < 60)
        return u"30s_1m"_s;
    if (seconds < 300)
        return u"1m_5m"_s;
    if (seconds < 900)
        return u"5m_15m"_s;
    return u"15m_plus"_s;
}

QString ResultsDecisions::celebrationHeadline(const VideoSessionResult &result)
{
    const auto name = result.partnerName.value_or(QString());
    const auto suffix = name.isEmpty() ? QString() : u" with "_s + name;
    // Checked before the reason, so a blocked partner's name stays out of the headline however the
    // call ended.
    if (result.partnerBlocked)
        return u"Session ended"_s;
    switch (result.reason) {
    case SessionEndReason::error:
        return u"Something went wrong"_s + suffix;
    case SessionEndReason::disconnected:
        return u"Connection lost"_s + suffix;
    case SessionEndReason::safetyBan:
        return u"Session ended"_s;
    default:
        break;
    }
    // Completed, left early and extended calls come here and are told apart by length alone: 59
    // seconds is a quick hello, 60 a nice intro.
    const qint64 seconds = wholeSeconds(result);
    if (seconds < 60)
        return u"Quick hello"_s + suffix + u"!"_s;
    if (seconds < 300)
        return u"Nice intro"_s + suffix + u"!"_s;
    if (seconds < 900)
        return u"Great conversation"_s + suffix + u"!"_s;
    return u"You really hit it off"_s + suffix + u"!"_s;
}

QString ResultsDecisions::avatarInitial(const VideoSessionResult &result)
{
    const auto name = result.partnerName.value_or(QString());
    if (name.isEmpty())
        return u"?"_s;
    // A name starting with a character outside the basic plane keeps both halves.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

bool ResultsDecisions::isPartnerSectionEligible(const VideoSessionResult &result)
{
    return result.partnerId.has_value() && !result.partnerBlocked && result.reason != SessionEndReason::error
           && result.reason != SessionEndReason::safetyBan && wholeSeconds(result) >= kShortestFriendCallSeconds;
}

QString ResultsDecisions::addFriendLabel(const VideoSessionResult &result)
{
    return u"Add "_s + result.partnerName.value_or(u"them"_s) + u" as Friend"_s;
}

QString ResultsDecisions::acceptRequestLabel(const VideoSessionResult &result)
{
    const auto name = result.partnerName.value_or(QString());
    // A missing name and an empty one are treated alike, which avoids a possessive with nothing in
    // front of it.
    return name.isEmpty() ? u"Accept Their Friend Request"_s : u"Accept "_s + name + u"'s Friend Request"_s;
}

QString ResultsDecisions::blockedNote(const VideoSessionResult &result)
{
    if (!result.partnerBlocked)
        return {};
    const auto name = result.partnerName.value_or(QString());
    return u"You blocked "_s + (name.isEmpty() ? u"your partner"_s : name) + u"."_s;
}

std::optional<QString> ResultsDecisions::clipSharePartner(const VideoSessionResult &result,
                                                          const std::optional<QString> &ownUserId)
{
    if (result.partnerId)
        return result.partnerId;
    const auto &people = result.participants;
    // Without an own id nobody counts as the person, so the second participant is then taken as it
    // stands.
    const auto isOwn = [&](const QString &id) { return ownUserId && id == *ownUserId; };
    if (people.size() >= 2 && !isOwn(people.at(1)))
        return people.at(1);
    // Reached when the second place is absent or holds the person. With own id B and participants
    // A, B, the loop returns A; with B alone it finds nobody.
    for (const auto &id : people) {
        if (!isOwn(id) && !id.isEmpty())
            return id;
    }
    return std::nullopt;
}

QString ResultsDecisions::tovanaContext(const QString &durationFormatted,
                                        const std::optional<VideoTranscriptData> &transcript)
{
    QString text = u"I just finished a video conversation that lasted "_s + durationFormatted
                   + u" and I'd like to reflect on it with you.\n\n"_s;
    // Insights take precedence and the summary is the fallback; with neither, the text holds just
    // the opening and the closing question.
    if (transcript && transcript->insights) {
        const auto &insights = *transcript->insights;
        text += u"About who I talked to:\n"_s + insights.whoYouMet.description + u"\n\n"_s;
        text += u"How it went:\n"_s + insights.howItWent.story + u"\n\n"_s;
        if (!insights.selfDiscovery.insight.isEmpty())
            text += u"Something I noticed about myself:\n"_s + insights.selfDiscovery.insight + u"\n\n"_s;
    } else if (transcript && transcript->summary) {
        text += u"Here's what we talked about:\n"_s + *transcript->summary + u"\n\n"_s;
    }
    return text + u"Can you help me process this conversation and share any insights?\n"_s;
}

ResultsDecisions::Exit ResultsDecisions::leave(const QStringList &pages)
{
    static const QStringList finishedCall{u"VideoCallResultsScreen"_s, u"VideoRoomScreenV2"_s,
                                          u"MatchmakingWaitingScreen"_s};
    // Counts from the top down and stops at the first page foreign to the call. A home page under
    // the waiting, room and results pages gives 3 pops.
    int pops = 0;
    for (auto it = pages.crbegin(); it != pages.crend() && finishedCall.contains(*it); ++it)
        ++pops;
    // The results screen always closes itself, even when the navigator
    // does not know it as its top page.
    pops = qMax(pops, 1);
    // Popping as many pages as there are would empty the stack, so those three call pages without
    // a home page beneath give no pops and toHome set. An empty page list ends here too.
    if (pops >= pages.size())
        return {0, true};
    return {pops, false};
}

bool ResultsDecisions::canTalkAboutCall(const std::optional<VideoTranscriptData> &transcript)
{
    // Insights are enough by themselves, even if the status does not yet read as completed.
    return transcript && (transcript->insights || transcript->isCompleted());
}

} // namespace tovana
