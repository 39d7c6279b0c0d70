#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace tovana {

// A first and last name; an empty text stands for an absent one.
struct ResolvedName
{
    QString firstName;
    QString lastName;

    bool operator==(const ResolvedName &) const = default;
};

class Preferences;

// Name helpers of the sign-in roads: tidy what an identity provider gives,
// split a full name, describe a name for a log line without writing it, and
// tell whether the person has fixed their name themselves.
class NameUtils
{
public:
    // Trimmed, with every run of two or more whitespace characters made one
    // space; an absent text gives the empty text.
    [[nodiscard]] static QString normalizeName(const std::optional<QString> &name);
    // First word, and the rest joined by single spaces.
    [[nodiscard]] static ResolvedName parseFullName(const std::optional<QString> &fullName);
    // The given and family names when a given name exists, else the full name split.
    [[nodiscard]] static ResolvedName resolveProviderName(const std::optional<QString> &givenName,
                                                          const std::optional<QString> &familyName,
                                                          const std::optional<QString> &fullName);
    // Presence, lengths and source of a name, never the name itself.
    [[nodiscard]] static QVariantMap safeNameLog(const std::optional<QString> &firstName,
                                                 const std::optional<QString> &lastName,
                                                 const std::optional<QString> &source = std::nullopt);
    // Whether the person has locked the name they chose; a sign-in then leaves
    // the stored name as it is.
    [[nodiscard]] static bool isNameLockedByUser(const Preferences &preferences);
};

} // namespace tovana
