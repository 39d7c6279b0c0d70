#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tovana {

// The interface texts that differ by language, for one locale. A language
// gives its own text where it has one and the English text otherwise.
class AppLocalizations
{
public:
    virtual ~AppLocalizations() = default;

    [[nodiscard]] QString localeName() const { return _localeName; }

    // The text of a key; the English text where this language has none, an
    // empty text for an unknown key.
    [[nodiscard]] QString text(const QString &key) const;
    [[nodiscard]] static const QStringList &keys();

    [[nodiscard]] QString language() const;
    [[nodiscard]] QString choose_language_message() const;
    [[nodiscard]] QString submit() const;
    [[nodiscard]] QString notifications() const;
    [[nodiscard]] QString notifications_message() const;
    [[nodiscard]] QString personal_data() const;
    [[nodiscard]] QString personal_data_message() const;
    [[nodiscard]] QString data_collection() const;
    [[nodiscard]] QString data_collection_des() const;
    [[nodiscard]] QString data_sharing() const;
    [[nodiscard]] QString data_sharing_des() const;
    [[nodiscard]] QString delete_data() const;
    [[nodiscard]] QString permanently_delete_data() const;
    [[nodiscard]] QString action_cannot_done() const;
    [[nodiscard]] QString terms_privacy() const;
    [[nodiscard]] QString support_feedback() const;
    [[nodiscard]] QString contact_support() const;
    [[nodiscard]] QString please_pick_a_top() const;
    [[nodiscard]] QString please_select_feature() const;
    [[nodiscard]] QString please_add_info() const;
    [[nodiscard]] QString why_did_you_choose_this_rating() const;
    [[nodiscard]] QString skip() const;
    [[nodiscard]] QString maybe_later() const;
    [[nodiscard]] QString notifications_enabled_success() const;
    [[nodiscard]] QString error_enabling_notifications() const;
    [[nodiscard]] QString notification_permission_denied() const;
    [[nodiscard]] QString notification_permission_denied_message() const;
    [[nodiscard]] QString ok() const;

    // Whether a language code (country ignored) has interface texts.
    [[nodiscard]] static bool isSupported(const QString &localeTag);
    // The locales the app offers, in the order the app lists them.
    [[nodiscard]] static QStringList supportedLanguageCodes();
    // The first supported language whose code equals the requested one's
    // ("pt-BR" gives "pt"); "en" when none does or none is asked for.
    [[nodiscard]] static QString resolveLanguage(const QString &requestedLocaleTag);
    // "pt" from "pt-BR" or "pt_BR".
    [[nodiscard]] static QString languageCodeOf(const QString &localeTag);

protected:
    AppLocalizations(QString localeName, const QHash<QString, QString> *ownTexts);

private:
    QString _localeName;
    const QHash<QString, QString> *_ownTexts;
};

class AppLocalizationsEn final : public AppLocalizations
{
public:
    AppLocalizationsEn();
};
class AppLocalizationsAr final : public AppLocalizations
{
public:
    AppLocalizationsAr();
};
class AppLocalizationsDe final : public AppLocalizations
{
public:
    AppLocalizationsDe();
};
class AppLocalizationsEs final : public AppLocalizations
{
public:
    AppLocalizationsEs();
};
class AppLocalizationsFr final : public AppLocalizations
{
public:
    AppLocalizationsFr();
};
class AppLocalizationsHi final : public AppLocalizations
{
public:
    AppLocalizationsHi();
};
class AppLocalizationsIt final : public AppLocalizations
{
public:
    AppLocalizationsIt();
};
class AppLocalizationsJa final : public AppLocalizations
{
public:
    AppLocalizationsJa();
};
class AppLocalizationsKo final : public AppLocalizations
{
public:
    AppLocalizationsKo();
};
class AppLocalizationsPa final : public AppLocalizations
{
public:
    AppLocalizationsPa();
};
class AppLocalizationsPt final : public AppLocalizations
{
public:
    AppLocalizationsPt();
};
class AppLocalizationsRu final : public AppLocalizations
{
public:
    AppLocalizationsRu();
};
class AppLocalizationsZh final : public AppLocalizations
{
public:
    AppLocalizationsZh();
};

// Raised when texts are asked for a locale the app has none for.
class UnsupportedLocaleError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// The texts of the locale's language; raises UnsupportedLocaleError for any
// other language.
[[nodiscard]] std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &localeTag);

} // namespace tovana
