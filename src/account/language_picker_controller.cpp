/*
 * Offers a fixed list of interface languages and applies the one chosen. load marks the stored
 * language; selectLanguage marks the new one, waits for the language provider, then stores the
 * code, reports it, shows a toast and asks the screen to close. Title, subtitle and the word on
 * the selected card are read from the current interface language, and interfaceLanguageChanged
 * makes the screen read them again.
 */
#include "language_picker_controller.h"

#include "language_bound_services.h"

#include "foundation/language_provider.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLanguagePicker, "tovana.account.language")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

struct PickerLanguage
{
    QString code;
    QString nativeName;
    QString flag;
};

// Built once on first use and shared; the order here is the order of the cards.
const QList<PickerLanguage> &pickerLanguages()
{
    static const QList<PickerLanguage> languages{
        {u"en"_s, u"English"_s, u"flag_english"_s},      {u"es"_s, u"Español"_s, u"flag_spanish"_s},
        {u"fr"_s, u"Français"_s, u"flag_french"_s},      {u"de"_s, u"Deutsch"_s, u"flag_german"_s},
        {u"zh"_s, u"中文"_s, u"flag_chinese"_s},         {u"ja"_s, u"日本語"_s, u"flag_japanese"_s},
        {u"ko"_s, u"한국어"_s, u"flag_korean"_s},        {u"hi"_s, u"हिन्दी"_s, u"flag_hindi"_s},
        {u"pt"_s, u"Português"_s, u"flag_portuguese"_s}, {u"it"_s, u"Italiano"_s, u"flag_italian"_s},
        {u"ru"_s, u"Русский"_s, u"flag_russian"_s},      {u"ar"_s, u"العربية"_s, u"flag_arabic"_s},
    };
    return languages;
}

// A code outside the list comes back as it is, so the toast and the report still have a name: de
// gives Deutsch, pa gives pa.
QString pickerNativeName(const QString &code)
{
    for (const auto &language : pickerLanguages()) {
        if (language.code == code)
            return language.nativeName;
    }
    return code;
}

} // namespace

LanguagePickerController::LanguagePickerController(QObject *parent)
    : QObject(parent)
{
}

void LanguagePickerController::setServices(AppServices *services)
{
    // Moves the one language connection from the old root to the new one; false means the same
    // root was set again and there is nothing to announce.
    if (!account::bindLanguageServices(_services, services, _languageConnection, this,
                                       &LanguagePickerController::interfaceLanguageChanged))
        return;
    Q_EMIT servicesChanged();
    // The connection only tells of later changes, while the new root may already use another
    // language.
    Q_EMIT interfaceLanguageChanged();
}

QVariantList LanguagePickerController::languages() const
{
    QVariantList out;
    for (const auto &language : pickerLanguages()) {
        // The mark is part of each entry, so a new selection changes the whole list, which is why
        // the property is tied to selectedCodeChanged. No card is marked when the stored code is
        // not in the list.
        out.append(QVariantMap{{u"code"_s, language.code},
                               {u"nativeName"_s, language.nativeName},
                               {u"flag"_s, language.flag},
                               {u"selected"_s, language.code == _selectedCode}});
    }
    return out;
}

// Holds the picker's languages except English, plus pa; en and unknown codes get the English word.
QString LanguagePickerController::selectedWordFor(const QString &code)
{
    static const QHash<QString, QString> words{
        {u"es"_s, u"Seleccionado"_s}, {u"fr"_s, u"Sélectionné"_s}, {u"de"_s, u"Ausgewählt"_s},
        {u"zh"_s, u"已选择"_s},       {u"ja"_s, u"選択済み"_s},    {u"ko"_s, u"선택됨"_s},
        {u"hi"_s, u"चयनित"_s},        {u"pt"_s, u"Selecionado"_s}, {u"it"_s, u"Selezionato"_s},
        {u"ru"_s, u"Выбрано"_s},      {u"ar"_s, u"محدد"_s},        {u"pa"_s, u"ਚੁਣਿਆ ਗਿਆ"_s},
    };
    return words.value(code, u"Selected"_s);
}

QString LanguagePickerController::selectedWord() const
{
    // Follows the interface language and not _selectedCode, so the word changes when the provider
    // has switched and not at the tap.
    return selectedWordFor(_services ? _services->languageProvider().languageCode() : u"en"_s);
}

QString LanguagePickerController::title() const
{
    return _services ? _services->languageProvider().text(u"language"_s) : QString();
}

QString LanguagePickerController::subtitle() const
{
    return _services ? _services->languageProvider().text(u"choose_language_message"_s) : QString();
}

void LanguagePickerController::load()
{
    if (!_services)
        return;
    _selectedCode = _services->preferences().getLanguageCode();
    Q_EMIT selectedCodeChanged();
}

void LanguagePickerController::select(const QString &code)
{
    detach(selectLanguage(code), lcLanguagePicker());
}

// Carries on after the picker is closed: past the first wait it works on the root alone, so the
// choice is still stored, reported and confirmed. Only the request to close needs the picker
// itself.
QCoro::Task<> LanguagePickerController::selectLanguage(QString code)
{
    QPointer<LanguagePickerController> self(this);
    if (!_services)
        co_return;
    // A guarded copy in the coroutine's frame, because the member _services disappears with the
    // controller.
    QPointer<AppServices> services(_services);
    qCDebug(lcLanguagePicker).noquote() << u"🌍 Language Picker: Selecting language: "_s + code;
    _selectedCode = code;
    Q_EMIT selectedCodeChanged();
    const auto nativeName = pickerNativeName(code);
    try {
        co_await services->languageProvider().changeLanguage(code);
        if (!services)
            co_return;
        // Stored only once the provider has changed the language; when that throws, control goes
        // to the handler and the stored code stays as it was.
        services->preferences().saveLanguageCode(code);
        services->productAnalytics().track(
            u"settings_language_changed"_s,
            {{u"language_code"_s, code}, {u"language_name"_s, nativeName}, {u"source"_s, u"settings_screen"_s}});
        services->toastHub().showToast(u"Language changed to "_s + nativeName, ToastHub::Type::Success);
        co_await services->clock().sleep(kCloseDelayMs);
        // The picker can be closed by hand during the delay, and then there is no one left to
        // emit.
        if (self)
            Q_EMIT closeRequested();
    } catch (const std::exception &error) {
        // The failure can arrive after the root has ended, and the toast needs the root.
        if (services) {
            services->toastHub().showToast(u"Error changing language: "_s + NetworkFailure::text(error),
                                           ToastHub::Type::Error);
        }
    }
}

} // namespace tovana
