/*
 * Converts the intake questionnaire, its progress and the backend's replies between JSON and
 * records. The answers sit in a map from key to text, and the keys() lists decide which of them
 * are read and written. Replies nest: IntakeResponseDataModel holds a GetInTakeResponseModel,
 * which holds the IntakeData and ProgressData, and each layer parses and writes its own part.
 * Optional members stay unset when the reply lacks them; only InTakeResponseModel insists on two
 * of its own.
 */
#include "intake_records.h"

#include "ordered_json.h"

#include "json_read.h"
#include "network_failure.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Null counts as absent, the same as a missing member.
bool isPresent(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

} // namespace

const QStringList &IntakeData::keys()
{
    // Both fromJson() and toJson() walk this list, so a new answer needs its key here to be read
    // or written.
    static const QStringList k{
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
    return k;
}

// Gives nullopt for an unanswered key, which keeps it apart from an answer that is an empty text.
std::optional<QString> IntakeData::field(const QString &key) const
{
    const auto it = fields.constFind(key);
    return it == fields.cend() ? std::nullopt : std::optional<QString>(*it);
}

void IntakeData::setField(const QString &key, const std::optional<QString> &value)
{
    // An unset value removes the entry, so the map holds only real answers and never a marker for
    // a missing one.
    if (value)
        fields.insert(key, *value);
    else
        fields.remove(key);
}

IntakeData IntakeData::fromJson(const QJsonObject &json)
{
    IntakeData d;
    for (const auto &key : keys())
        d.setField(key, JsonRead::text(json, key));
    return d;
}

QJsonObject IntakeData::toJson() const
{
    // Writes each listed key, answered or not. A key outside the list may sit in the map but is
    // not written.
    QJsonObject json;
    for (const auto &key : keys())
        json.insert(key, JsonRead::orNull(field(key)));
    return json;
}

ProgressData ProgressData::fromJson(const QJsonObject &json)
{
    return ProgressData{JsonRead::integer(json, u"completed"_s), JsonRead::integer(json, u"total"_s)};
}

QJsonObject ProgressData::toJson() const
{
    return QJsonObject{{u"completed"_s, JsonRead::orNull(completed)}, {u"total"_s, JsonRead::orNull(total)}};
}

GetInTakeResponseModel GetInTakeResponseModel::fromJson(const QJsonObject &json)
{
    GetInTakeResponseModel m;
    if (const auto data = JsonRead::object(json, u"intake_data"_s))
        m.intakeData = IntakeData::fromJson(*data);
    if (const auto progress = JsonRead::object(json, u"progress"_s))
        m.progress = ProgressData::fromJson(*progress);
    m.message = JsonRead::text(json, u"message"_s);
    return m;
}

QJsonObject GetInTakeResponseModel::toJson() const
{
    // Unset members are left out altogether here, unlike in IntakeData and ProgressData, which
    // write all their keys.
    QJsonObject json;
    if (intakeData)
        json.insert(u"intake_data"_s, intakeData->toJson());
    if (progress)
        json.insert(u"progress"_s, progress->toJson());
    if (message)
        json.insert(u"message"_s, *message);
    return json;
}

IntakeResponseDataModel IntakeResponseDataModel::fromJson(const QJsonObject &json)
{
    IntakeResponseDataModel m;
    m.message = JsonRead::text(json, u"message"_s);
    m.status = JsonRead::text(json, u"status"_s);
    // The reply comes in two shapes. A nested object wins; otherwise "intake_data" or "progress"
    // at the top level makes this same object the source. With {"message": "ok", "progress":
    // {...}} the inner record therefore gets "ok" as its message too. A reply with neither leaves
    // the inner record unset.
    if (const auto nested = JsonRead::object(json, u"getInTakeResponseModel"_s))
        m.getInTakeResponseModel = GetInTakeResponseModel::fromJson(*nested);
    else if (isPresent(json.value(u"intake_data"_s)) || isPresent(json.value(u"progress"_s)))
        m.getInTakeResponseModel = GetInTakeResponseModel::fromJson(json);
    return m;
}

QJsonObject IntakeResponseDataModel::toJson() const
{
    QJsonObject json{{u"message"_s, JsonRead::orNull(message)}, {u"status"_s, JsonRead::orNull(status)}};
    // The record is written nested whichever shape it was read from, so a flat reply does not come
    // back flat.
    if (getInTakeResponseModel)
        json.insert(u"getInTakeResponseModel"_s, getInTakeResponseModel->toJson());
    return json;
}

// Points into this record, so the pointer must not outlive it or a change to its nested model.
// Null means that either layer is missing.
const IntakeData *IntakeResponseDataModel::intakeData() const
{
    if (!getInTakeResponseModel || !getInTakeResponseModel->intakeData)
        return nullptr;
    return &*getInTakeResponseModel->intakeData;
}

const QStringList &InTakeModelRequest::keys()
{
    // The order matters as well as the names: toOrderedJson() lists the members in this sequence.
    static const QStringList k{
        u"user_id"_s,
        u"gender"_s,
        u"dob"_s,
        u"spiritualAffiliation"_s,
        u"nationality"_s,
        u"ethnicity"_s,
        u"religion"_s,
        u"current_therapy_motive"_s,
        u"past_therapy_experience"_s,
        u"symptoms"_s,
        u"family_mental_history"_s,
        u"substance_use"_s,
        u"trauma_history"_s,
        u"support_system"_s,
        u"self_harm"_s,
        u"medications"_s,
        u"current_past_diagnoses"_s,
        u"coping_strategies"_s,
        u"sleep_appetite_energy"_s,
        u"first_name"_s,
        u"last_name"_s,
        u"physical_activity"_s,
    };
    return k;
}

void InTakeModelRequest::set(const QString &key, const QString &value)
{
    // The key must be one of keys(), as both writers walk that list and pass over other entries.
    // The check runs only in builds with assertions enabled.
    Q_ASSERT(keys().contains(key));
    fields.insert(key, value);
}

QJsonObject InTakeModelRequest::toJson() const
{
    QJsonObject json;
    for (const auto &key : keys()) {
        const auto it = fields.constFind(key);
        // An unanswered key is sent as an explicit null, so the body has the same members however
        // much was filled in.
        json.insert(key, it == fields.cend() ? QJsonValue(QJsonValue::Null) : QJsonValue(*it));
    }
    return json;
}

QByteArray InTakeModelRequest::toOrderedJson() const
{
    // A QJsonObject sorts its keys and would lose the order of keys(), so the members are gathered
    // in a list. The values are the same as in toJson().
    QList<QPair<QString, QJsonValue>> members;
    for (const auto &key : keys()) {
        const auto it = fields.constFind(key);
        members.append({key, it == fields.cend() ? QJsonValue(QJsonValue::Null) : QJsonValue(*it)});
    }
    return orderedJsonObject(members);
}

InTakeResponseModel InTakeResponseModel::fromJson(const QJsonObject &json)
{
    // Both members are read before either is required; when both are missing, the error names
    // "message". A missing "status" is accepted and stays unset.
    const auto message = JsonRead::text(json, u"message"_s);
    const auto userId = JsonRead::text(json, u"user_id"_s);
    if (!message)
        throw FormatException(u"\"message\" is required"_s);
    if (!userId)
        throw FormatException(u"\"user_id\" is required"_s);
    return InTakeResponseModel{*message, *userId, JsonRead::text(json, u"status"_s)};
}

QJsonObject InTakeResponseModel::toJson() const
{
    return QJsonObject{{u"message"_s, message}, {u"user_id"_s, userId}, {u"status"_s, JsonRead::orNull(status)}};
}

} // namespace tovana
