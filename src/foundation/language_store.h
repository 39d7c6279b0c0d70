#pragma once

#include <QString>

namespace tovana {

// The request language: the current interface language code ("en", "es", ...)
// that the common request headers and the chat stream bodies send. Set by
// LanguageProvider at start-up and at every language change.
class LanguageStore
{
public:
    [[nodiscard]] static QString currentLanguage();
    static void setLanguage(const QString &code);
};

} // namespace tovana
