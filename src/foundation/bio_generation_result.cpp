/*
 * Reads a bio reply into one of two shapes: a shortfall carrying session counts, chosen when
 * "error" is exactly the string "not_enough_data", or a success carrying the options.
 */
#include "bio_generation_result.h"

#include "json_read.h"
#include "network_failure.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace tovana {

BioGenerationResult BioGenerationResult::fromJson(const QJsonObject &json)
{
    BioGenerationResult r;
    if (json.value(u"error"_s) == QJsonValue(u"not_enough_data"_s)) {
        r.success = false;
        r.error = u"not_enough_data"_s;
        r.sessionsCompleted = JsonRead::integer(json, u"sessions_completed"_s);
        r.sessionsRequired = JsonRead::integer(json, u"sessions_required"_s);
        return r;
    }
    r.success = true;
    const auto options = json.value(u"options"_s);
    // Absent and null both leave options empty, while another non-list value, such as a string,
    // throws FormatException.
    if (options.isArray()) {
        for (const auto &option : options.toArray())
            r.options.append(JsonRead::textForm(option));
    } else if (!options.isUndefined() && !options.isNull()) {
        throw FormatException(u"\"options\" is not a list"_s);
    }
    return r;
}

} // namespace tovana
