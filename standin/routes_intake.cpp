/*
 * Keeps one set of questionnaire answers per user and serves it through a read route and a partial
 * update route. Both take the user from the authorization result, and both walk the same key list,
 * which therefore decides what is stored, returned and counted. Progress is worked out on each
 * read and not stored.
 */
#include "routes_intake.h"

using namespace Qt::StringLiterals;

namespace tovana::standin {

// The list is built once, on first use. A key added here is accepted by updates, appears in reads
// and raises the progress total, now 18.
const QStringList &IntakeArea::answerKeys()
{
    static const QStringList keys{
        u"gender"_s,
        u"symptoms"_s,
        u"self_harm"_s,
        u"past_therapy_experience"_s,
        u"current_past_diagnoses"_s,
        u"medications"_s,
        u"family_mental_history"_s,
        u"trauma_history"_s,
        u"coping_strategies"_s,
        u"support_system"_s,
        u"sleep_appetite_energy"_s,
        u"current_therapy_motive"_s,
        u"substance_use"_s,
        u"nationality"_s,
        u"religion"_s,
        u"dob"_s,
        u"ethnicity"_s,
        u"physical_activity"_s,
    };
    return keys;
}

IntakeArea::IntakeArea(StandinBackend &backend)
    : _backend(backend)
{
    // The demo account has answered the first phase of the questionnaire.
    answers.insert(backend.demo().userId, QJsonObject{{u"gender"_s, u"female"_s}, {u"dob"_s, u"1994-05-17"_s}});
    // Each seeded account has two answers, so its first read reports 2 of 18.
    answers.insert(backend.second().userId, QJsonObject{{u"gender"_s, u"male"_s}, {u"dob"_s, u"1992-09-03"_s}});

    // The handlers copy this lambda, because they outlive the constructor's local variable.
    const auto authorize = [this](const Request &r, Response *rejection) -> std::optional<StandinBackend::Caller> {
        return _backend.authorizeOwn(r, rejection);
    };

    backend.http().route("GET", u"/getIntake"_s, [this, authorize](const Request &r) {
        Response rejection;
        const auto who = authorize(r, &rejection);
        if (!who)
            return rejection;
        if (r.query.queryItemValue(u"user_id"_s).isEmpty())
            return Response::error(400, u"user_id is required"_s);
        const auto it = answers.constFind(who->userId);
        // An absent entry and an empty one look the same to the client. The second arises when an
        // update carries no usable answer.
        if (it == answers.cend() || it->isEmpty())
            return Response::json(QJsonObject{{u"message"_s, u"No intake found"_s}, {u"status"_s, u"not_started"_s}});
        QJsonObject data;
        int completed = 0;
        for (const auto &key : answerKeys()) {
            const auto value = it->value(key);
            // Unanswered keys are sent as null, so the client sees every key. An empty text is
            // returned as it is but not counted: gender "female" with dob "" gives completed 1.
            data.insert(key, value.isString() ? value : QJsonValue(QJsonValue::Null));
            if (value.isString() && !value.toString().isEmpty())
                ++completed;
        }
        return Response::json(QJsonObject{
            {u"message"_s, u"Intake retrieved"_s},
            {u"status"_s, u"success"_s},
            {u"intake_data"_s, data},
            {u"progress"_s, QJsonObject{{u"completed"_s, completed}, {u"total"_s, int(answerKeys().size())}}},
        });
    });

    backend.http().route("PUT", u"/updateIntake"_s, [this, authorize](const Request &r) {
        Response rejection;
        const auto who = authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        if (!body.value(u"user_id"_s).isString())
            return Response::error(400, u"user_id is required"_s);
        // Creates an empty entry on a user's first update.
        auto &stored = answers[who->userId];
        // Only the answers sent replace stored ones: a partial save keeps the rest.
        for (const auto &key : answerKeys()) {
            const auto value = body.value(key);
            // Null, numbers and other non-texts leave the stored answer alone. An empty text does
            // replace it, which lowers the progress count.
            if (value.isString())
                stored.insert(key, value);
        }
        return Response::json(QJsonObject{{u"message"_s, u"Intake updated successfully"_s},
                                          {u"user_id"_s, who->userId},
                                          {u"status"_s, u"success"_s}});
    });
}

} // namespace tovana::standin
