#include "country_catalog.h"

#include <QLocale>

#include <phonenumbers/asyoutypeformatter.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

using i18n::phonenumbers::AsYouTypeFormatter;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

QString regionName(const QString &isoCode)
{
    const QLocale locale(QLocale::AnyLanguage, QLocale::codeToTerritory(isoCode));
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
        const char32_t indicator = 0x1F1E6 + (c.unicode() - u'A');
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

const QList<CountryEntry> &CountryCatalog::all()
{
    static const QList<CountryEntry> entries = [] {
        QList<CountryEntry> list;
        const auto *util = PhoneNumberUtil::GetInstance();
        std::set<std::string> regions;
        util->GetSupportedRegions(&regions);
        for (const auto &region : regions) {
            const auto iso = QString::fromStdString(region);
            const int code = util->GetCountryCodeForRegion(region);
            if (code <= 0)
                continue;
            list.append(CountryEntry{iso, regionName(iso), u"+%1"_s.arg(code), flagFor(iso)});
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
    const int code = PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(isoCode.toUpper().toStdString());
    return code > 0 ? u"+%1"_s.arg(code) : QString();
}

ParsedPhoneNumber CountryCatalog::parse(const QString &text, const QString &isoCode)
{
    ParsedPhoneNumber parsed;
    parsed.isoCode = isoCode.toUpper();
    parsed.dialCode = dialCodeFor(parsed.isoCode);
    const auto trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return parsed;

    const auto *util = PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (util->Parse(trimmed.toStdString(), parsed.isoCode.toStdString(), &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return parsed;
    // Possible (a plausible length for the country), not necessarily assigned:
    // the backend has the last word, and its test numbers must pass.
    if (!util->IsPossibleNumber(number))
        return parsed;

    std::string region;
    util->GetRegionCodeForNumber(number, &region);
    if (!region.empty() && region != "ZZ")
        parsed.isoCode = QString::fromStdString(region);
    parsed.dialCode = u"+%1"_s.arg(number.country_code());

    std::string out;
    util->Format(number, PhoneNumberUtil::E164, &out);
    parsed.international = QString::fromStdString(out);
    out.clear();
    util->Format(number, PhoneNumberUtil::INTERNATIONAL, &out);
    parsed.formatted = QString::fromStdString(out);
    return parsed;
}

QString CountryCatalog::formatAsTyped(const QString &text, const QString &isoCode)
{
    // Only digits and the usual separators are reshaped; anything else is
    // left as typed, so the field never swallows what the person entered.
    static const QString separators = u" -().\u00A0"_s;
    QString digits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 0x80)
            digits += c;
        else if (c == u'+' && digits.isEmpty())
            digits += c;
        else if (!separators.contains(c))
            return text;
    }
    if (digits.isEmpty() || digits == u"+"_s)
        return digits;
    std::unique_ptr<AsYouTypeFormatter> formatter(
        PhoneNumberUtil::GetInstance()->GetAsYouTypeFormatter(isoCode.toUpper().toStdString()));
    std::string out;
    for (const QChar c : std::as_const(digits))
        formatter->InputDigit(c.unicode(), &out);
    return QString::fromStdString(out);
}

} // namespace tovana
