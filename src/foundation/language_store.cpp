/*
 * Keeps one language string for the whole process, built on first use, empty until set.
 */
#include "language_store.h"

namespace tovana {

namespace {
QString &current()
{
    static QString language;
    return language;
}
} // namespace

QString LanguageStore::currentLanguage()
{
    return current();
}

void LanguageStore::setLanguage(const QString &code)
{
    current() = code;
}

} // namespace tovana
