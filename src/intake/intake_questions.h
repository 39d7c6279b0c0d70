#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

// Why the questionnaire was opened. The connect screen opens the first phase
// as `connectGate` and the second as `genderPreferenceGate`; the other two
// name the first-phase roads of sign-up.
enum class IntakeOrigin { authFlow, preScreen, connectGate, genderPreferenceGate };

// "connectGate", as sent with the analytics events.
[[nodiscard]] QString intakeOriginName(IntakeOrigin origin);
// "IntakeOrigin.connectGate".
[[nodiscard]] QString intakeOriginText(IntakeOrigin origin);
[[nodiscard]] std::optional<IntakeOrigin> intakeOriginFromName(const QString &name);
// authFlow, preScreen and connectGate: the date of birth and gender are required.
[[nodiscard]] bool isFirstPhaseOrigin(IntakeOrigin origin);

// One question of the questionnaire; its id is also the key of its answer.
struct IntakeQuestion
{
    QString id;
    QString title;
    QString subtitle;
    QString icon; // a glyph the free-text page shows
    int phase = 1;

    bool operator==(const IntakeQuestion &) const = default;
};

// Which page asks a question.
enum class IntakePageKind { Dob, Radio, Select, FreeText };

// The seven questions in their order, and the two phases of them.
[[nodiscard]] const QList<IntakeQuestion> &intakeQuestionTable();
[[nodiscard]] const QList<IntakeQuestion> &kPhase1Questions();
[[nodiscard]] const QList<IntakeQuestion> &kPhase2Questions();

[[nodiscard]] IntakePageKind intakePageFor(const QString &questionId);
// The explanation a page shows under its header; empty for none.
[[nodiscard]] QString intakeExplanation(const QString &questionId);
// The labels of a single-choice question, in display order.
[[nodiscard]] QStringList intakeOptions(const QString &questionId);

// The two-level list of the cultural-background page.
class CulturalBackground
{
public:
    [[nodiscard]] static const QStringList &categories();
    // Empty for a name that is no category.
    [[nodiscard]] static QStringList entries(const QString &category);
    [[nodiscard]] static bool isCategory(const QString &text);
    // The rows for a search text: inside `category` its matching entries;
    // at the top level (empty category) the matching categories, then every
    // matching entry not already listed. Case-insensitive, blanks trimmed.
    [[nodiscard]] static QStringList search(const QString &query, const QString &category = {});
};

// The backend's identifiers of the matching-preference answers.
class MatchingSignalOptions
{
public:
    [[nodiscard]] static QString toBackendId(const QString &questionId, const QString &label);
};

} // namespace tovana
