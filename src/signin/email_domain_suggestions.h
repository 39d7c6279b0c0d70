#pragma once

#include <QString>
#include <QStringList>

namespace tovana {

// The domain chips under the e-mail field: shown while an address is being
// typed and has no "@" yet; a chip completes the address.
class EmailDomainSuggestions
{
public:
    EmailDomainSuggestions() = delete;

    [[nodiscard]] static const QStringList &suggestions();
    [[nodiscard]] static bool shouldShow(const QString &emailText);
    [[nodiscard]] static QString apply(const QString &emailText, const QString &suggestion);
};

} // namespace tovana
