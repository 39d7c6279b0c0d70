#pragma once

#include <QMap>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The matching signals to write; an absent or empty signal is left as the
// backend holds it.
struct OnboardingSignalsUpdate
{
    std::optional<QString> denomination{};
    std::optional<QString> faithJourney{};
    std::optional<QString> lifeStage{};
    std::optional<QString> vibePreference{};
};

// Reads and writes the person's matching signals and fetches the connect
// screen's heart text, with the bearer token the caller passes. Never
// throws: a failure gives an empty map, false or nothing.
class MatchingApi
{
public:
    // Every member of the stored signals as text ("" for null).
    static QCoro::Task<QMap<QString, QString>> getOnboardingSignals(QString token);
    // The same with the stored token; nothing, and nothing asked, when no
    // token is stored.
    static QCoro::Task<QMap<QString, QString>> getOnboardingSignals();
    // True when the backend took the update, or when there was nothing to send.
    static QCoro::Task<bool> updateOnboardingSignals(OnboardingSignalsUpdate update, QString token);
    static QCoro::Task<std::optional<QString>> getHeartText(QString token);
};

} // namespace tovana
