#pragma once

#include "match_preferences.h"
#include "matchmaking_api.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tovana {

class AppServices;
class Clock;
class RuntimePermissions;
class VerseService;

// What the connect screen is given. Any member left empty is the process's own
// (the current composition root's, for the root and the clock).
struct ConnectServices
{
    AppServices *root = nullptr;
    MatchmakingApi *api = nullptr;
    Clock *clock = nullptr;
    RuntimePermissions *permissions = nullptr;
    VerseService *verses = nullptr;
};

// The connect screen's current choices as its parts get them: the intention
// chosen on the wheel, the match preferences and the onboarding signals sent
// with a queue join. The screen hands a fresh copy to its parts whenever one
// of them moves.
struct ConnectChoices
{
    QString intention;
    MatchPreferences preferences;
    QMap<QString, QString> onboardingSignals;
};

// The queue join's filters from the choices.
[[nodiscard]] MatchmakingJoinRequest joinRequestFor(const ConnectChoices &choices, const QString &token,
                                                    const QString &intention, bool force,
                                                    const std::optional<QString> &matchMode);

// The properties of the product event sent when a match flow starts.
[[nodiscard]] QVariantMap flowStartedProperties(const QString &intention, bool solo, const std::optional<QString> &mode,
                                                const MatchPreferences &prefs);

} // namespace tovana
