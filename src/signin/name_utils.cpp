/*
 * Turns the loosely filled name fields of an identity provider into a tidy first and last name.
 * normalizeName() is the common step: resolveProviderName() runs the separate fields through it
 * and otherwise falls back to parseFullName(), which tidies the full name the same way before
 * splitting it. On the way out a missing part is an empty text, not an absent optional.
 */
#include "name_utils.h"

#include "foundation/preferences.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tovana {

QString NameUtils::normalizeName(const std::optional<QString> &name)
{
    if (!name)
        return {};
    // A single tab or newline between words stays: only runs collapse.
    static const QRegularExpression runs(u"\\s{2,}"_s);
    // Trimming comes first: a leading run would otherwise shrink to one space, and parseFullName()
    // would split off an empty first name.
    QString out = name->trimmed();
    out.replace(runs, u" "_s);
    return out;
}

ResolvedName NameUtils::parseFullName(const std::optional<QString> &fullName)
{
    const auto normalized = normalizeName(fullName);
    if (normalized.isEmpty())
        return {};
    const auto parts = normalized.split(u' ');
    if (parts.size() == 1)
        return {parts.first(), QString()};
    return {parts.first(), parts.mid(1).join(u' ')};
}

ResolvedName NameUtils::resolveProviderName(const std::optional<QString> &givenName,
                                            const std::optional<QString> &familyName,
                                            const std::optional<QString> &fullName)
{
    const auto given = normalizeName(givenName);
    const auto family = normalizeName(familyName);
    if (!given.isEmpty())
        return {given, family};
    // A family name without a given name is dropped here; only the full name counts then.
    return parseFullName(fullName);
}

QVariantMap NameUtils::safeNameLog(const std::optional<QString> &firstName, const std::optional<QString> &lastName,
                                   const std::optional<QString> &source)
{
    return {
        {u"has_first_name"_s, firstName.has_value() && !firstName->isEmpty()},
        {u"has_last_name"_s, lastName.has_value() && !lastName->isEmpty()},
        {u"first_name_length"_s, firstName ? int(firstName->size()) : 0},
        {u"last_name_length"_s, lastName ? int(lastName->size()) : 0},
        {u"name_source"_s, source.value_or(u"unknown"_s)},
    };
}

bool NameUtils::isNameLockedByUser(const Preferences &preferences)
{
    return preferences.getBool(u"name_locked_by_user"_s).value_or(false);
}

} // namespace tovana
