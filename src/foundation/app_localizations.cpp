/*
 * Supplies the interface texts for a language from constant in-memory tables. A locale tag is cut
 * down to its language code, lookupAppLocalizations picks the matching subclass, and that subclass
 * only hands a code and a table to the base class. Each named getter goes through text(), which
 * searches the language's own table first and the English one second, so a partly translated
 * language shows a mix of both. The tables, the key list, the getters, the supported codes and the
 * lookup branches are separate lists that have to be kept in step by hand.
 */
#include "app_localizations.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// The fallback for every language, and the only table English itself uses. A key left out here
// comes back as an empty text wherever the language's own table lacks it too. If a key is entered
// twice, the later entry wins.
const QHash<QString, QString> &englishTexts()
{
    // Built on the first call and kept until the program ends. This lets AppLocalizations hold a
    // bare pointer to such a table, and start-up order between source files does not matter. The
    // language guarantees that the first call initialises it once even when threads race.
    static const QHash<QString, QString> texts{
        {u"language"_s, u"Language"_s},
        {u"choose_language_message"_s, u"Choose your preferred language for the app interface and voice responses"_s},
        {u"submit"_s, u"Submit"_s},
        {u"notifications"_s, u"Notifications"_s},
        {u"notifications_message"_s, u"Customise the alerts you receive to stay informed without the noise."_s},
        {u"personal_data"_s, u"Personal Data"_s},
        {u"personal_data_message"_s, u"Control your personal information with easy access to your data settings."_s},
        {u"data_collection"_s, u"Data Collection"_s},
        {u"data_collection_des"_s, u"Allow data collection for improving services"_s},
        {u"data_sharing"_s, u"Data Sharing"_s},
        {u"data_sharing_des"_s, u"Share anonymized data for research purposes"_s},
        {u"delete_data"_s, u"Delete Personal Data"_s},
        {u"permanently_delete_data"_s, u"Permanently delete all your personal data."_s},
        {u"action_cannot_done"_s, u"This action cannot be undone."_s},
        {u"terms_privacy"_s, u"Terms & Privacy"_s},
        {u"support_feedback"_s, u"Support & Feedback"_s},
        {u"contact_support"_s, u"Contact Support"_s},
        {u"please_pick_a_top"_s,
         u"Please pick a topic from the dropdown and leave your feedback. We're here to help with any questions or issues you might have."_s},
        {u"please_select_feature"_s, u"Please select feature"_s},
        {u"please_add_info"_s, u"Please add brief info"_s},
        {u"why_did_you_choose_this_rating"_s, u"Why did you choose this rating? (optional)"_s},
        {u"skip"_s, u"Skip"_s},
        {u"maybe_later"_s, u"Maybe Later"_s},
        {u"notifications_enabled_success"_s, u"Notifications enabled! We'll send you gentle reminders."_s},
        {u"error_enabling_notifications"_s, u"Error enabling notifications. You can enable them later in settings."_s},
        {u"notification_permission_denied"_s, u"Permission Denied"_s},
        {u"notification_permission_denied_message"_s,
         u"You denied notification permissions. You can enable them later in Settings."_s},
        {u"ok"_s, u"OK"_s},
    };
    return texts;
}

// Stands in for a null pointer, so text() can search without a check. English, German, Spanish,
// French, Punjabi and Chinese share it, and each of their lookups therefore ends in the English
// table.
const QHash<QString, QString> &noOwnTexts()
{
    static const QHash<QString, QString> texts;
    return texts;
}

// Holds three keys; the others fall through. In Arabic submit() gives the Arabic word, while
// skip() gives "Skip".
const QHash<QString, QString> &arabicTexts()
{
    static const QHash<QString, QString> texts{
        {u"language"_s, u"اللغة"_s},
        {u"choose_language_message"_s, u"اختر لغتك المفضلة لواجهة التطبيق والاستجابات الصوتية"_s},
        {u"submit"_s, u"إرسال"_s},
    };
    return texts;
}

// The longest of the translated tables, but without "language" and "choose_language_message",
// which the other translated tables do have. In Hindi language() therefore gives "Language", while
// notifications() is translated. The keys from "support_feedback" onwards are English as well.
const QHash<QString, QString> &hindiTexts()
{
    static const QHash<QString, QString> texts{
        {u"submit"_s, u"जमा करना"_s},
        {u"notifications"_s, u"सूचनाएं"_s},
        {u"notifications_message"_s, u"बिना किसी शोर के सूचित रहने के लिए आपको प्राप्त होने वाले अलर्ट को अनुकूलित करें।"_s},
        {u"personal_data"_s, u"व्यक्तिगत डेटा"_s},
        {u"personal_data_message"_s, u"अपनी डेटा सेटिंग तक आसान पहुंच के साथ अपनी व्यक्तिगत जानकारी को नियंत्रित करें।"_s},
        {u"data_collection"_s, u"डेटा संग्रहण"_s},
        {u"data_collection_des"_s, u"सेवाओं में सुधार के लिए डेटा संग्रह की अनुमति दें"_s},
        {u"data_sharing"_s, u"डेटा साझा करना"_s},
        {u"data_sharing_des"_s, u"अनुसंधान उद्देश्यों के लिए अनाम डेटा साझा करें"_s},
        {u"delete_data"_s, u"व्यक्तिगत डेटा हटाएँ"_s},
        {u"permanently_delete_data"_s, u"अपने सभी व्यक्तिगत डेटा को स्थायी रूप से हटा दें।"_s},
        {u"action_cannot_done"_s, u"इस एक्शन को वापस नहीं किया जा सकता।"_s},
        {u"terms_privacy"_s, u"नियम एवं गोपनीयता"_s},
    };
    return texts;
}

// Covers the same three keys as the Arabic, Japanese, Korean, Portuguese and Russian tables. A
// translation is added by using a key spelled exactly as in englishTexts(); a misspelt one is
// never found, and the English text shows instead.
const QHash<QString, QString> &italianTexts()
{
    static const QHash<QString, QString> texts{
        {u"language"_s, u"Lingua"_s},
        {u"choose_language_message"_s,
         u"Scegli la tua lingua preferita per l'interfaccia dell'app e le risposte vocali"_s},
        {u"submit"_s, u"Invia"_s},
    };
    return texts;
}

const QHash<QString, QString> &japaneseTexts()
{
    static const QHash<QString, QString> texts{
        {u"language"_s, u"言語"_s},
        {u"choose_language_message"_s, u"アプリインターフェースと音声応答の優先言語を選択してください"_s},
        {u"submit"_s, u"送信"_s},
    };
    return texts;
}

const QHash<QString, QString> &koreanTexts()
{
    static const QHash<QString, QString> texts{
        {u"language"_s, u"언어"_s},
        {u"choose_language_message"_s, u"앱 인터페이스와 음성 응답의 기본 언어를 선택하세요"_s},
        {u"submit"_s, u"제출"_s},
    };
    return texts;
}

const QHash<QString, QString> &portugueseTexts()
{
    static const QHash<QString, QString> texts{
        {u"language"_s, u"Idioma"_s},
        {u"choose_language_message"_s,
         u"Escolha seu idioma preferido para a interface do aplicativo e respostas de voz"_s},
        {u"submit"_s, u"Enviar"_s},
    };
    return texts;
}

const QHash<QString, QString> &russianTexts()
{
    static const QHash<QString, QString> texts{
        {u"language"_s, u"Язык"_s},
        {u"choose_language_message"_s, u"Выберите предпочитаемый язык для интерфейса приложения и голосовых ответов"_s},
        {u"submit"_s, u"Отправить"_s},
    };
    return texts;
}

} // namespace

// The table is borrowed, not copied. It must not be null and must outlive this object, which the
// function-local statics above ensure.
AppLocalizations::AppLocalizations(QString localeName, const QHash<QString, QString> *ownTexts)
    : _localeName(std::move(localeName))
    , _ownTexts(ownTexts)
{
}

// Looks a key up in two steps and reports nothing when both miss: an unknown key gives an empty
// string, not an error.
QString AppLocalizations::text(const QString &key) const
{
    // One search serves both the test and the value. Presence decides, not content, so an entry
    // with an empty text would be shown empty and not replaced by English.
    const auto own = _ownTexts->constFind(key);
    if (own != _ownTexts->constEnd())
        return own.value();
    return englishTexts().value(key);
}

// Lists the 28 keys of englishTexts() in the order they are written there. A QHash has no
// dependable order, so a caller that needs a fixed sequence must take it from here. The list is
// not derived from the table: a new text needs an entry in both, and a getter if it is to be
// called by name.
const QStringList &AppLocalizations::keys()
{
    static const QStringList list{
        u"language"_s,
        u"choose_language_message"_s,
        u"submit"_s,
        u"notifications"_s,
        u"notifications_message"_s,
        u"personal_data"_s,
        u"personal_data_message"_s,
        u"data_collection"_s,
        u"data_collection_des"_s,
        u"data_sharing"_s,
        u"data_sharing_des"_s,
        u"delete_data"_s,
        u"permanently_delete_data"_s,
        u"action_cannot_done"_s,
        u"terms_privacy"_s,
        u"support_feedback"_s,
        u"contact_support"_s,
        u"please_pick_a_top"_s,
        u"please_select_feature"_s,
        u"please_add_info"_s,
        u"why_did_you_choose_this_rating"_s,
        u"skip"_s,
        u"maybe_later"_s,
        u"notifications_enabled_success"_s,
        u"error_enabling_notifications"_s,
        u"notification_permission_denied"_s,
        u"notification_permission_denied_message"_s,
        u"ok"_s,
    };
    return list;
}

// This getter and those below pass their own name as the key. The compiler does not check that
// string, so a slip in it would compile and show an empty text.
QString AppLocalizations::language() const
{
    return text(u"language"_s);
}
QString AppLocalizations::choose_language_message() const
{
    return text(u"choose_language_message"_s);
}
QString AppLocalizations::submit() const
{
    return text(u"submit"_s);
}
QString AppLocalizations::notifications() const
{
    return text(u"notifications"_s);
}
QString AppLocalizations::notifications_message() const
{
    return text(u"notifications_message"_s);
}
QString AppLocalizations::personal_data() const
{
    return text(u"personal_data"_s);
}
QString AppLocalizations::personal_data_message() const
{
    return text(u"personal_data_message"_s);
}
QString AppLocalizations::data_collection() const
{
    return text(u"data_collection"_s);
}
QString AppLocalizations::data_collection_des() const
{
    return text(u"data_collection_des"_s);
}
QString AppLocalizations::data_sharing() const
{
    return text(u"data_sharing"_s);
}
QString AppLocalizations::data_sharing_des() const
{
    return text(u"data_sharing_des"_s);
}
QString AppLocalizations::delete_data() const
{
    return text(u"delete_data"_s);
}
QString AppLocalizations::permanently_delete_data() const
{
    return text(u"permanently_delete_data"_s);
}
QString AppLocalizations::action_cannot_done() const
{
    return text(u"action_cannot_done"_s);
}
QString AppLocalizations::terms_privacy() const
{
    return text(u"terms_privacy"_s);
}
QString AppLocalizations::support_feedback() const
{
    return text(u"support_feedback"_s);
}
QString AppLocalizations::contact_support() const
{
    return text(u"contact_support"_s);
}
QString AppLocalizations::please_pick_a_top() const
{
    return text(u"please_pick_a_top"_s);
}
QString AppLocalizations::please_select_feature() const
{
    return text(u"please_select_feature"_s);
}
QString AppLocalizations::please_add_info() const
{
    return text(u"please_add_info"_s);
}
QString AppLocalizations::why_did_you_choose_this_rating() const
{
    return text(u"why_did_you_choose_this_rating"_s);
}
QString AppLocalizations::skip() const
{
    return text(u"skip"_s);
}
QString AppLocalizations::maybe_later() const
{
    return text(u"maybe_later"_s);
}
QString AppLocalizations::notifications_enabled_success() const
{
    return text(u"notifications_enabled_success"_s);
}
QString AppLocalizations::error_enabling_notifications() const
{
    return text(u"error_enabling_notifications"_s);
}
QString AppLocalizations::notification_permission_denied() const
{
    return text(u"notification_permission_denied"_s);
}
QString AppLocalizations::notification_permission_denied_message() const
{
    return text(u"notification_permission_denied_message"_s);
}
QString AppLocalizations::ok() const
{
    return text(u"ok"_s);
}

// Reduces a tag to its lower-case language part, accepting both separators: "pt-BR" and "pt_BR"
// give "pt", and "zh_Hant_TW" gives "zh". An empty tag gives an empty code, which no list or
// branch here matches.
QString AppLocalizations::languageCodeOf(const QString &localeTag)
{
    // Finds the first separator, so script and region are dropped together. Without a separator
    // the result is -1 and the whole tag is used, as with "EN", which becomes "en".
    const auto cut = localeTag.indexOf(QRegularExpression(u"[-_]"_s));
    return (cut >= 0 ? localeTag.left(cut) : localeTag).toLower();
}

// Entries must be bare lower-case codes, because they are compared with the output of
// languageCodeOf. A code added here also needs a branch in lookupAppLocalizations; otherwise
// isSupported accepts it and the lookup then raises.
QStringList AppLocalizations::supportedLanguageCodes()
{
    return {u"en"_s, u"es"_s, u"fr"_s, u"de"_s, u"zh"_s, u"ja"_s, u"ko"_s,
            u"hi"_s, u"pt"_s, u"it"_s, u"ru"_s, u"ar"_s, u"pa"_s};
}

// Judges the language alone: "fr-CA" is supported because "fr" is, whatever the region. It says
// nothing about translations, as "fr" is listed although its texts are English.
bool AppLocalizations::isSupported(const QString &localeTag)
{
    return supportedLanguageCodes().contains(languageCodeOf(localeTag));
}

// Gives a listed code for whatever tag comes in, so its result can go to lookupAppLocalizations
// without raising. "ko-KR" gives "ko", while "nl-NL" and an empty tag give "en".
QString AppLocalizations::resolveLanguage(const QString &requestedLocaleTag)
{
    const auto code = languageCodeOf(requestedLocaleTag);
    for (const auto &supported : supportedLanguageCodes()) {
        if (supported == code)
            return supported;
    }
    // The fallback has to remain a code that the lookup knows.
    return u"en"_s;
}

// The code given here is what the object carries as its locale name, so it should equal the one
// its lookup branch tests.
AppLocalizationsEn::AppLocalizationsEn()
    : AppLocalizations(u"en"_s, &noOwnTexts())
{
}
AppLocalizationsAr::AppLocalizationsAr()
    : AppLocalizations(u"ar"_s, &arabicTexts())
{
}
// A language gets its own texts by replacing noOwnTexts() with a table of its own; nothing in
// text() has to change.
AppLocalizationsDe::AppLocalizationsDe()
    : AppLocalizations(u"de"_s, &noOwnTexts())
{
}
AppLocalizationsEs::AppLocalizationsEs()
    : AppLocalizations(u"es"_s, &noOwnTexts())
{
}
AppLocalizationsFr::AppLocalizationsFr()
    : AppLocalizations(u"fr"_s, &noOwnTexts())
{
}
AppLocalizationsHi::AppLocalizationsHi()
    : AppLocalizations(u"hi"_s, &hindiTexts())
{
}
AppLocalizationsIt::AppLocalizationsIt()
    : AppLocalizations(u"it"_s, &italianTexts())
{
}
AppLocalizationsJa::AppLocalizationsJa()
    : AppLocalizations(u"ja"_s, &japaneseTexts())
{
}
AppLocalizationsKo::AppLocalizationsKo()
    : AppLocalizations(u"ko"_s, &koreanTexts())
{
}
AppLocalizationsPa::AppLocalizationsPa()
    : AppLocalizations(u"pa"_s, &noOwnTexts())
{
}
// One table serves all regions, so "pt-BR" and "pt-PT" show the same words.
AppLocalizationsPt::AppLocalizationsPt()
    : AppLocalizations(u"pt"_s, &portugueseTexts())
{
}
AppLocalizationsRu::AppLocalizationsRu()
    : AppLocalizations(u"ru"_s, &russianTexts())
{
}
AppLocalizationsZh::AppLocalizationsZh()
    : AppLocalizations(u"zh"_s, &noOwnTexts())
{
}

// Creates a new object on each call and hands ownership to the caller; the text tables behind it
// are shared. Unlike resolveLanguage it has no fallback: "nl-NL" raises UnsupportedLocaleError, so
// an unchecked tag should go through resolveLanguage or isSupported first.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &localeTag)
{
    // Normalising here as well lets callers pass a full tag such as "it_IT" or a bare code.
    const auto code = AppLocalizations::languageCodeOf(localeTag);
    if (code == u"en")
        return std::make_unique<AppLocalizationsEn>();
    if (code == u"ar")
        return std::make_unique<AppLocalizationsAr>();
    if (code == u"de")
        return std::make_unique<AppLocalizationsDe>();
    if (code == u"es")
        return std::make_unique<AppLocalizationsEs>();
    if (code == u"fr")
        return std::make_unique<AppLocalizationsFr>();
    if (code == u"hi")
        return std::make_unique<AppLocalizationsHi>();
    if (code == u"it")
        return std::make_unique<AppLocalizationsIt>();
    if (code == u"ja")
        return std::make_unique<AppLocalizationsJa>();
    if (code == u"ko")
        return std::make_unique<AppLocalizationsKo>();
    if (code == u"pa")
        return std::make_unique<AppLocalizationsPa>();
    if (code == u"pt")
        return std::make_unique<AppLocalizationsPt>();
    if (code == u"ru")
        return std::make_unique<AppLocalizationsRu>();
    if (code == u"zh")
        return std::make_unique<AppLocalizationsZh>();
    // Reached when no branch matched. The message quotes the tag as it was passed, not the
    // shortened code, so that the region stays visible when tracing where it came from.
    throw UnsupportedLocaleError(
        u"No interface texts for the unsupported locale \"%1\""_s.arg(localeTag).toStdString());
}

} // namespace tovana
