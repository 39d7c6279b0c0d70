/*
 * Holds the chosen language code and spreads it to the default locale, the request language and
 * the bound views. The code comes from the preferences at start or from the user's choice, and
 * both ways end in _apply(). The getters work out locale, direction and texts from the code on
 * each call, so the code is the only state kept here.
 */
#include "language_provider.h"

#include "app_localizations.h"
#include "language_store.h"
#include "platform/detach.h"
#include "preferences.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcLanguageProvider, "tovana.foundation.language")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kEnglish = u"en"_s;
} // namespace

// Starting with English gives the getters a usable code before initializeLanguage() has run.
LanguageProvider::LanguageProvider(QObject *parent)
    : QObject(parent)
    , _languageCode(kEnglish)
{
}

QString LanguageProvider::interfaceLanguage() const
{
    return AppLocalizations::resolveLanguage(_languageCode);
}

Qt::LayoutDirection LanguageProvider::layoutDirection() const
{
    // Follows the language actually shown, not the chosen code: a right-to-left language without
    // texts appears in English and is laid out left to right.
    return QLocale(interfaceLanguage()).textDirection();
}

QString LanguageProvider::text(const QString &key) const
{
    return lookupAppLocalizations(interfaceLanguage())->text(key);
}

// Builds the whole map on every read, so prefer text() when a single entry is needed.
QVariantMap LanguageProvider::texts() const
{
    const auto localizations = lookupAppLocalizations(interfaceLanguage());
    QVariantMap out;
    for (const auto &key : AppLocalizations::keys())
        out.insert(key, localizations->text(key));
    return out;
}

void LanguageProvider::_apply(const QString &code)
{
    _languageCode = code;
    QLocale::setDefault(QLocale(code));
    LanguageStore::setLanguage(code);
    // Emitted last, because listeners read the getters again at once and must find the code,
    // default locale and request language already changed.
    Q_EMIT localeChanged();
}

QCoro::Task<> LanguageProvider::initializeLanguage()
{
    QString code;
    try {
        code = Preferences::instance().getLanguageCode();
        if (code.isEmpty()) {
            code = kEnglish;
            // Writes the default back, so the next start finds a stored code.
            Preferences::instance().saveLanguageCode(kEnglish);
        }
    } catch (const std::exception &e) {
        qCWarning(lcLanguageProvider).noquote()
            << u"[LanguageProvider] Error loading language: "_s + QString::fromUtf8(e.what());
        code = kEnglish;
    }
    _apply(code);
    co_return;
}

QCoro::Task<> LanguageProvider::changeLanguage(QString code)
{
    try {
        // Saving comes before _apply(), so when it raises, neither the language in use nor the
        // listeners have been touched.
        Preferences::instance().saveLanguageCode(code);
    } catch (const std::exception &e) {
        qCWarning(lcLanguageProvider).noquote()
            << u"[LanguageProvider] Error changing language: "_s + QString::fromUtf8(e.what());
        throw;
    }
    _apply(code);
    co_return;
}

void LanguageProvider::initialize()
{
    detach(initializeLanguage(), lcLanguageProvider());
}

void LanguageProvider::selectLanguage(const QString &code)
{
    // The lambda captures nothing on purpose: its closure is gone after this statement, while
    // parameters are copied into the coroutine's frame. self is a plain pointer, so the provider
    // must outlive the task.
    detach(
        [](LanguageProvider *self, QString code) -> QCoro::Task<> {
            try {
                co_await self->changeLanguage(code);
            } catch (...) {
                // Already logged; the language stays as it was.
            }
        }(this, code),
        lcLanguageProvider());
}

} // namespace tovana
