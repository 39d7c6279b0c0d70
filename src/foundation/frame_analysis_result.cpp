#include "frame_analysis_result.h"

#include "json_read.h"
#include "network_failure.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Only a real JSON boolean passes: 1 or "true" raises.
bool readBool(const QJsonObject &json, const QString &key, bool fallback)
{
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isBool())
        throw FormatException(u"\"%1\" is not a boolean"_s.arg(key));
    return value.toBool();
}

int readInt(const QJsonObject &json, const QString &key, int fallback)
{
    const auto value = JsonRead::integer(json, key);
    if (!value)
        return fallback;
    // A whole number may still not fit an int: 3000000000 is above 2147483647 and raises instead
    // of wrapping.
    const auto narrow = JsonRead::checkedInteger<int>(double(*value));
    if (!narrow)
        throw FormatException(u"\"%1\" is out of range"_s.arg(key));
    return *narrow;
}

} // namespace

FrameAnalysisResult FrameAnalysisResult::safeDefault()
{
    // The other members keep their defaults (no violation, 0 of 3 strikes, 15 seconds), so
    // checkRan alone tells this from a real verdict.
    FrameAnalysisResult result;
    result.checkRan = false;
    return result;
}

FrameAnalysisResult FrameAnalysisResult::fromJson(const QJsonObject &json)
{
    // Members the verdict does not keep are still checked, so a reply of the
    // wrong shape is not mistaken for a verdict.
    readBool(json, u"safe"_s, true);
    (void)JsonRead::text(json, u"violation_type"_s);
    // Checked by hand because a fraction is welcome here; the value itself is dropped.
    const auto confidence = json.value(u"confidence"_s);
    if (!confidence.isUndefined() && !confidence.isNull() && !confidence.isDouble())
        throw FormatException(u"\"confidence\" is not a number"_s);
    readBool(json, u"elo_penalty_applied"_s, false);

    // checkRan keeps its default of true, since a reply was read.
    FrameAnalysisResult result;
    result.violationDetected = readBool(json, u"violation_detected"_s, false);
    result.strikeCount = readInt(json, u"strike_count"_s, 0);
    result.maxStrikes = readInt(json, u"max_strikes"_s, 3);
    result.recommendedCadence = JsonRead::text(json, u"recommended_cadence"_s).value_or(u"normal"_s);
    result.cadenceSeconds = readInt(json, u"cadence_seconds"_s, 15);
    result.message = JsonRead::text(json, u"message"_s);
    result.banApplied = readBool(json, u"ban_applied"_s, false);
    return result;
}

} // namespace tovana
