#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

// The records of a room's transcript job and the conversation insights it
// writes for each person. Every key may be absent; a key present with a value
// of another kind raises FormatException, so a reply of the wrong shape never
// becomes a record with silently defaulted parts. Keys the screens do not
// show are still read, so their kind is checked too. The texts are plain
// text from the backend: views show them as such, never as markup.

struct PersonPortrait
{
    QString description;
    QStringList whatMattersToThem;

    [[nodiscard]] static PersonPortrait fromJson(const QJsonObject &json);
};

struct ConversationNarrative
{
    QString story;
    QString connectionLevel = QStringLiteral("surface");
    QString honestAssessment;

    [[nodiscard]] static ConversationNarrative fromJson(const QJsonObject &json);
};

struct PositiveMoment
{
    QString description;
    QString specificExample;

    [[nodiscard]] static PositiveMoment fromJson(const QJsonObject &json);
};

struct SelfInsight
{
    QString insight;
    QStringList topicsThatLitYouUp;

    [[nodiscard]] static SelfInsight fromJson(const QJsonObject &json);
};

struct ActionableSuggestion
{
    QString suggestion;
    QString whyThisMightHelp;

    [[nodiscard]] static ActionableSuggestion fromJson(const QJsonObject &json);
};

struct ReconnectionSuggestions
{
    QStringList unexploredTopics;
    QStringList questionsToAsk;

    [[nodiscard]] static ReconnectionSuggestions fromJson(const QJsonObject &json);
};

struct EnhancedConversationInsights
{
    PersonPortrait whoYouMet;
    ConversationNarrative howItWent;
    PositiveMoment whatYouDidWell;
    SelfInsight selfDiscovery;
    std::optional<ActionableSuggestion> oneThingToTry;
    ReconnectionSuggestions ifYouConnectAgain;

    [[nodiscard]] static EnhancedConversationInsights fromJson(const QJsonObject &json);
};

// A transcript job's state as the client keeps it.
struct VideoTranscriptData
{
    static inline const QString kCompleted = QStringLiteral("completed");
    static inline const QString kFailed = QStringLiteral("failed");

    QString status = QStringLiteral("pending");
    std::optional<qint64> progressPercent;
    std::optional<QString> summary;
    std::optional<QStringList> keyTopics;
    std::optional<EnhancedConversationInsights> insights;

    [[nodiscard]] bool isCompleted() const { return status == kCompleted; }
    // "completed" and "failed" end the job; any other status means it still runs.
    [[nodiscard]] bool hasEnded() const { return status == kCompleted || status == kFailed; }

    [[nodiscard]] static VideoTranscriptData fromJson(const QJsonObject &json);
};

} // namespace tovana
