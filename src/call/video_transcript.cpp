/*
 * Turns the JSON of a transcript job into VideoTranscriptData, from the top level down: each
 * fromJson reads its own keys and hands nested objects to the next one. Absent values become
 * defaults or stay empty, while a list of the wrong shape throws and fails the whole parse, so no
 * half-filled result comes out. Reads cast to void keep nothing, yet those that go through the
 * list helpers still throw on a malformed list. The functions share no state.
 */
#include "video_transcript.h"

#include "foundation/json_read.h"
#include "foundation/network_failure.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Folds an absent text into an empty one; where the difference matters, as for the summary,
// JsonRead::text is called directly.
QString text(const QJsonObject &json, const QString &key)
{
    return JsonRead::text(json, key).value_or(QString());
}

// Tells a missing list from an empty one: an absent key or a JSON null gives nullopt, while []
// gives an empty list. One bad entry rejects the whole list, so ["a", 3] throws and does not give
// ["a"].
std::optional<QStringList> optionalTexts(const QJsonObject &json, const QString &key)
{
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        throw FormatException(u"\"%1\" is not a list"_s.arg(key));
    QStringList out;
    for (const auto &entry : value.toArray()) {
        if (!entry.isString())
            throw FormatException(u"\"%1\" holds an entry that is not a text"_s.arg(key));
        out.append(entry.toString());
    }
    return out;
}

QStringList texts(const QJsonObject &json, const QString &key)
{
    return optionalTexts(json, key).value_or(QStringList());
}

// A part that is absent reads as an empty object, so it gets its defaults.
QJsonObject part(const QJsonObject &json, const QString &key)
{
    return JsonRead::object(json, key).value_or(QJsonObject());
}

} // namespace

// Keeps the description and what matters to them. The shared items are dropped after reading, but
// a malformed list there still throws.
PersonPortrait PersonPortrait::fromJson(const QJsonObject &json)
{
    PersonPortrait out;
    out.description = text(json, u"description"_s);
    (void)texts(json, u"what_they_shared"_s);
    out.whatMattersToThem = texts(json, u"what_matters_to_them"_s);
    (void)text(json, u"current_situation"_s);
    return out;
}

ConversationNarrative ConversationNarrative::fromJson(const QJsonObject &json)
{
    ConversationNarrative out;
    out.story = text(json, u"story"_s);
    // Assigned only when the text is present, so otherwise the struct's own default level stands.
    if (const auto level = JsonRead::text(json, u"connection_level"_s))
        out.connectionLevel = *level;
    out.honestAssessment = text(json, u"honest_assessment"_s);
    (void)texts(json, u"turning_points"_s);
    return out;
}

PositiveMoment PositiveMoment::fromJson(const QJsonObject &json)
{
    PositiveMoment out;
    out.description = text(json, u"description"_s);
    out.specificExample = text(json, u"specific_example"_s);
    (void)text(json, u"why_it_mattered"_s);
    return out;
}

SelfInsight SelfInsight::fromJson(const QJsonObject &json)
{
    SelfInsight out;
    out.insight = text(json, u"insight"_s);
    out.topicsThatLitYouUp = texts(json, u"topics_that_lit_you_up"_s);
    (void)text(json, u"pattern_to_notice"_s);
    return out;
}

ActionableSuggestion ActionableSuggestion::fromJson(const QJsonObject &json)
{
    // The braces fill by position: the suggestion comes first, then the reason, in the order
    // ActionableSuggestion takes them.
    return {text(json, u"suggestion"_s), text(json, u"why_this_might_help"_s)};
}

ReconnectionSuggestions ReconnectionSuggestions::fromJson(const QJsonObject &json)
{
    ReconnectionSuggestions out;
    out.unexploredTopics = texts(json, u"unexplored_topics"_s);
    out.questionsToAsk = texts(json, u"questions_to_ask"_s);
    (void)texts(json, u"threads_to_revisit"_s);
    return out;
}

EnhancedConversationInsights EnhancedConversationInsights::fromJson(const QJsonObject &json)
{
    EnhancedConversationInsights out;
    out.whoYouMet = PersonPortrait::fromJson(part(json, u"who_you_met"_s));
    out.howItWent = ConversationNarrative::fromJson(part(json, u"how_it_went"_s));
    out.whatYouDidWell = PositiveMoment::fromJson(part(json, u"what_you_did_well"_s));
    out.selfDiscovery = SelfInsight::fromJson(part(json, u"self_discovery"_s));
    // Unlike the sections read through part(), an absent suggestion is not built from an empty
    // object, so the member stays as constructed. A present but empty object does give a
    // suggestion, with two empty texts.
    if (const auto suggestion = JsonRead::object(json, u"one_thing_to_try"_s))
        out.oneThingToTry = ActionableSuggestion::fromJson(*suggestion);
    out.ifYouConnectAgain = ReconnectionSuggestions::fromJson(part(json, u"if_you_connect_again"_s));
    return out;
}

VideoTranscriptData VideoTranscriptData::fromJson(const QJsonObject &json)
{
    VideoTranscriptData out;
    if (const auto status = JsonRead::text(json, u"status"_s))
        out.status = *status;
    out.progressPercent = JsonRead::integer(json, u"progress_percent"_s);
    (void)JsonRead::integer(json, u"estimated_remaining_seconds"_s);
    (void)JsonRead::text(json, u"error"_s);

    if (const auto transcript = JsonRead::object(json, u"transcript"_s)) {
        (void)JsonRead::text(*transcript, u"text"_s);
        out.summary = JsonRead::text(*transcript, u"summary"_s);
        // Uses optionalTexts and not texts, so a transcript without topics stays distinct from one
        // whose topic list is empty.
        out.keyTopics = optionalTexts(*transcript, u"key_topics"_s);
        (void)optionalTexts(*transcript, u"action_items"_s);
        if (const auto sentiment = JsonRead::object(*transcript, u"sentiment"_s)) {
            (void)JsonRead::number(*sentiment, u"score"_s);
            (void)JsonRead::text(*sentiment, u"overall"_s);
        }
        (void)JsonRead::integer(*transcript, u"duration_seconds"_s);
    }
    // Nothing from this block reaches the result; the reads run only when the object is present.
    if (const auto quality = JsonRead::object(json, u"conversation_quality"_s)) {
        for (const auto &key : {u"overall_score"_s, u"depth"_s, u"engagement"_s, u"emotional_depth"_s})
            (void)JsonRead::number(*quality, key);
        (void)JsonRead::text(*quality, u"tier"_s);
        (void)JsonRead::text(*quality, u"reasoning"_s);
    }
    // Stays unset until the job delivers insights, which the service logs as "no". A malformed
    // list anywhere inside throws out of this function, so getTranscript returns nothing and a
    // running poll tries again.
    if (const auto insights = JsonRead::object(json, u"insights"_s))
        out.insights = EnhancedConversationInsights::fromJson(*insights);
    (void)optionalTexts(json, u"your_observations"_s);
    return out;
}

} // namespace tovana
