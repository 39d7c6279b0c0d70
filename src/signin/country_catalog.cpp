#include "country_catalog.h"
#include "phone_number_rules.h"
#include "platform/program_module.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// The rules of a program built without its module: no region, no number.
class NoPhoneNumberRules final : public PhoneNumberRules
{
public:
    QList<PhoneRegion> regions() const override { return {}; }
    int dialCodeFor(const QString &) const override { return 0; }
    ParsedPhoneNumber parse(const QString &, const QString &) const override { return {}; }
    // The digits arrive here already stripped of separators, so without the module "(415) 555"
    // comes back as "415555".
    QString formatDigits(const QString &digits, const QString &) const override { return digits; }
};

const PhoneNumberRules &phoneNumberRules()
{
    // Initialised once, even when several threads arrive together. A missing entry point and an
    // entry point that returns null both end at `none`, which is static because the pointer
    // outlives the lambda.
    static const PhoneNumberRules *const loaded = [] {
        const auto entry = reinterpret_cast<TovanaPhoneNumberRules>(
            programModuleEntry(QStringLiteral(TOVANA_PHONE_NUMBERS_MODULE),
                               QStringLiteral(TOVANA_PHONE_NUMBERS_MODULE_BUILT), "tovana_phone_number_rules"));
        static const NoPhoneNumberRules none;
        const PhoneNumberRules *found = entry ? entry() : nullptr;
        return found ? found : &none;
    }();
    return *loaded;
}

QString regionName(const QString &isoCode)
{
    const QLocale locale(QLocale::AnyLanguage, QLocale::codeToTerritory(isoCode));
    // QLocale may settle on another territory when it has no data for the one asked for, so its
    // answer counts only if it converts back to the same code. After that the territory is tried
    // directly, and an unknown code serves as its own name.
    if (locale.territory() != QLocale::AnyTerritory && QLocale::territoryToCode(locale.territory()) == isoCode)
        return QLocale::territoryToString(locale.territory());
    const auto territory = QLocale::codeToTerritory(isoCode);
    if (territory != QLocale::AnyTerritory)
        return QLocale::territoryToString(territory);
    return isoCode;
}

} // namespace

QString CountryCatalog::flagFor(const QString &isoCode)
{
    if (isoCode.size() != 2)
        return {};
    QString flag;
    for (const QChar c : isoCode.toUpper()) {
        // Each letter maps to a Unicode regional indicator, and a pair of them is drawn as a flag.
        // For "US", U is 20 places after A and gives U+1F1FA, S is 18 places after and gives
        // U+1F1F8. The code has to consist of the letters A to Z.
        const char32_t indicator = 0x1F1E6 + (c.unicode() - u'A');
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

const QList<CountryEntry> &CountryCatalog::all()
{
    static const QList<CountryEntry> entries = [] {
        QList<CountryEntry> list;
        for (const auto &region : phoneNumberRules().regions()) {
            // A region without a dial code is of no use for entering a number and is left out.
            if (region.dialCode <= 0)
                continue;
            list.append(CountryEntry{region.isoCode, regionName(region.isoCode), u"+%1"_s.arg(region.dialCode),
                                     flagFor(region.isoCode)});
        }
        std::sort(list.begin(), list.end(), [](const CountryEntry &a, const CountryEntry &b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        return list;
    }();
    return entries;
}

QVariantList CountryCatalog::asVariantList()
{
    QVariantList list;
    for (const auto &entry : all()) {
        list.append(QVariantMap{{u"isoCode"_s, entry.isoCode},
                                {u"name"_s, entry.name},
                                {u"dialCode"_s, entry.dialCode},
                                {u"flag"_s, entry.flag}});
    }
    return list;
}

QString CountryCatalog::dialCodeFor(const QString &isoCode)
{
    const int code = phoneNumberRules().dialCodeFor(isoCode);
    // Zero or less means the region is unknown and gives an empty string; 44 gives "+44".
    return code > 0 ? u"+%1"_s.arg(code) : QString();
}

ParsedPhoneNumber CountryCatalog::parse(const QString &text, const QString &isoCode)
{
    // Filled in with the chosen region first, so blank or unparsable text still returns a region
    // and dial code. An empty `international` tells the caller that no number was recognised.
    ParsedPhoneNumber parsed;
    parsed.isoCode = isoCode.toUpper();
    parsed.dialCode = dialCodeFor(parsed.isoCode);
    const auto trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return parsed;

    const ParsedPhoneNumber number = phoneNumberRules().parse(trimmed, parsed.isoCode);
    if (number.international.isEmpty())
        return parsed;
    // The region the rules report wins over the chosen one, so a number typed with another
    // country's prefix can change the country. If they report none, the chosen region stays, but
    // the dial code is still the number's own.
    if (!number.isoCode.isEmpty())
        parsed.isoCode = number.isoCode;
    parsed.dialCode = number.dialCode;
    parsed.international = number.international;
    parsed.formatted = number.formatted;
    return parsed;
}

QString CountryCatalog::formatAsTyped(const QString &text, const QString &isoCode)
{
    // Only digits and the usual separators are reshaped; anything else is
    // left as typed, so the field never swallows what the person entered.
    static const QString separators = u" -().\u00A0"_s;
    QString digits;
    // A plus is kept only ahead of the first digit: "+1 (415" collects "+1415", while "1+4" is
    // returned as typed. Digits outside ASCII also leave the text unchanged.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 0x80)
            digits += c;
        else if (c == u'+' && digits.isEmpty())
            digits += c;
        else if (!separators.contains(c))
            return text;
    }
    // There is nothing to format yet: "(" gives an empty string and a lone "+" stays, so an
    // international number can be started.
    if (digits.isEmpty() || digits == u"+"_s)
        return digits;
    return phoneNumberRules().formatDigits(digits, isoCode);
}

} // namespace tovana
