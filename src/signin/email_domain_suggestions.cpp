/*
 * Holds a fixed list of mail domains and the two text rules for offering and appending them.
 */
#include "email_domain_suggestions.h"

using namespace Qt::StringLiterals;

namespace tovana {

const QStringList &EmailDomainSuggestions::suggestions()
{
    static const QStringList list{u"@gmail.com"_s, u"@yahoo.com"_s, u"@outlook.com"_s, u"@icloud.com"_s};
    return list;
}

bool EmailDomainSuggestions::shouldShow(const QString &emailText)
{
    return !emailText.isEmpty() && !emailText.contains(u'@');
}

QString EmailDomainSuggestions::apply(const QString &emailText, const QString &suggestion)
{
    // Plain joining: each suggestion brings its own "@", so the text should have none yet.
    return emailText + suggestion;
}

} // namespace tovana
