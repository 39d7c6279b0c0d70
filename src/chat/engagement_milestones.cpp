/*
 * Checks each sent message against four milestones, using counts and flags stored in the
 * preferences. A milestone is reported when its condition first holds and its flag is unset; the
 * flag is then stored so that later messages skip it. Week retention and activation are handled
 * before the message is counted, engaged and power user after it. This order matters, because
 * activation relies on the old count and the other two on the new one.
 */
#include "engagement_milestones.h"

#include "chat_home_logging.h"

#include "foundation/adjust_analytics_service.h"
#include "foundation/consolidated_analytics.h"
#include "foundation/preferences.h"
#include "platform/attribution_sink.h"
#include "platform/clock.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace tovana {

void EngagementMilestones::countMessage(const QString &userId, const QString &sessionId)
{
    auto &prefs = Preferences::instance();
    const auto signup = prefs.getString(u"signup_date"_s);
    const auto signupDate = signup ? QDateTime::fromString(*signup, Qt::ISODate) : QDateTime();
    const auto now = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
    // Whole days, with the remainder cut off: 648,000,000 ms is 7.5 days and gives 7. A missing or
    // unreadable sign-up date gives 0.
    const auto daysSince = signupDate.isValid() ? int(signupDate.msecsTo(now) / 86'400'000) : 0;

    // No stored date skips this silently, while an unreadable one is logged on each message. Day 7
    // is a lower bound: someone who next writes on day 30 is reported then, with 30.
    if (!prefs.getBool(u"adjust_tracked_week_retention"_s).value_or(false) && signup) {
        if (!signupDate.isValid()) {
            qCWarning(lcChatHome).noquote() << u"Error parsing signup date: "_s + *signup;
        } else if (daysSince >= 7) {
            AttributionSink::CallbackParameters parameters;
            parameters.append({u"user_id"_s, userId});
            parameters.append({u"days_since_signup"_s, QString::number(daysSince)});
            AdjustAnalyticsService::instance().trackEvent(parameters,
                                                          AdjustAnalyticsService::weekRetentionEventToken());
            prefs.setBool(u"adjust_tracked_week_retention"_s, true);
        }
    }
    // Needs the count from before this message: zero means this is the first. Moving the increment
    // above it would stop activation from ever being reported.
    if (!prefs.getBool(u"user_has_activated"_s).value_or(false) && prefs.getInt(u"total_messages"_s).value_or(0) == 0) {
        // Stays empty without a valid sign-up date, so activation is still reported, only without
        // a duration.
        std::optional<qint64> toActivation;
        if (signupDate.isValid())
            toActivation = signupDate.msecsTo(now);
        ConsolidatedAnalytics::instance().trackUserActivated(sessionId, toActivation,
                                                             QVariantMap{{u"user_id"_s, userId}});
        ConsolidatedAnalytics::instance().setUserActivated();
        prefs.setBool(u"user_has_activated"_s, true);
        qCDebug(lcChatHome) << "✅ User activated milestone tracked!";
    }
    const auto messages = prefs.getInt(u"total_messages"_s).value_or(0) + 1;
    prefs.setInt(u"total_messages"_s, messages);
    ConsolidatedAnalytics::instance().incrementUserCounter(std::nullopt, u"increment"_s);

    const auto sessions = prefs.getInt(u"total_sessions"_s).value_or(0);
    // The current message is included: with 3 sessions and 9 stored messages, this one makes 10
    // and reports. Sessions are only read here, never counted.
    if (sessions >= 3 && messages >= 10 && !prefs.getBool(u"user_is_engaged"_s).value_or(false)) {
        ConsolidatedAnalytics::instance().trackUserEngaged(int(sessions), int(messages), daysSince);
        ConsolidatedAnalytics::instance().setUserEngaged();
        prefs.setBool(u"user_is_engaged"_s, true);
        qCDebug(lcChatHome).noquote()
            << u"✅ User engaged milestone tracked! Sessions: %1, Messages: %2"_s.arg(sessions).arg(messages);
    }
    // Independent of the engaged check, so one message can report both, for example the 50th in a
    // tenth session when neither flag is set.
    if (sessions >= 10 && messages >= 50 && !prefs.getBool(u"user_is_power_user"_s).value_or(false)) {
        ConsolidatedAnalytics::instance().trackUserBecamePowerUser(int(sessions), int(messages), daysSince);
        ConsolidatedAnalytics::instance().setUserPowerUser();
        prefs.setBool(u"user_is_power_user"_s, true);
        qCDebug(lcChatHome).noquote()
            << u"✅ Power user milestone tracked! Sessions: %1, Messages: %2"_s.arg(sessions).arg(messages);
    }
}

} // namespace tovana
