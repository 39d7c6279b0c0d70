// The phone number rules over libphonenumber, loaded by name on first use
// (country_catalog.cpp).
#include "phone_number_rules.h"

#include <phonenumbers/asyoutypeformatter.h>
#include <phonenumbers/phonenumberutil.h>

#include <memory>
#include <set>
#include <string>

namespace tovana {
namespace {

using i18n::phonenumbers::AsYouTypeFormatter;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// Holds no state of its own: each method asks the library's shared PhoneNumberUtil, so one const
// instance can serve the whole process.
class LibPhoneNumberRules final : public PhoneNumberRules
{
public:
    QList<PhoneRegion> regions() const override
    {
        const auto *util = PhoneNumberUtil::GetInstance();
        // The set sorts the region codes, so the list comes out in alphabetical order.
        std::set<std::string> regions;
        util->GetSupportedRegions(&regions);
        QList<PhoneRegion> list;
        for (const auto &region : regions)
            list.append(PhoneRegion{QString::fromStdString(region), util->GetCountryCodeForRegion(region)});
        return list;
    }

    int dialCodeFor(const QString &isoCode) const override
    {
        return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(isoCode.toUpper().toStdString());
    }

    ParsedPhoneNumber parse(const QString &text, const QString &isoCode) const override
    {
        ParsedPhoneNumber parsed;
        const auto *util = PhoneNumberUtil::GetInstance();
        PhoneNumber number;
        if (util->Parse(text.toStdString(), isoCode.toStdString(), &number) != PhoneNumberUtil::NO_PARSING_ERROR)
            return parsed;
        // Possible (a plausible length for the country), not necessarily
        // assigned: the backend has the last word, and its test numbers must
        // pass.
        if (!util->IsPossibleNumber(number))
            return parsed;

        // The region comes from the whole number, since several share one calling code: a Canadian
        // number parsed with "US" gives "CA". "ZZ" is the library's mark for no known region;
        // isoCode then keeps its default while the dial code is still set.
        std::string region;
        util->GetRegionCodeForNumber(number, &region);
        if (!region.empty() && region != "ZZ")
            parsed.isoCode = QString::fromStdString(region);
        parsed.dialCode = QStringLiteral("+%1").arg(number.country_code());

        std::string out;
        util->Format(number, PhoneNumberUtil::E164, &out);
        parsed.international = QString::fromStdString(out);
        out.clear();
        util->Format(number, PhoneNumberUtil::INTERNATIONAL, &out);
        parsed.formatted = QString::fromStdString(out);
        return parsed;
    }

    QString formatDigits(const QString &digits, const QString &isoCode) const override
    {
        // The formatter remembers what was typed, so each call needs a fresh one, and the caller
        // owns it. InputDigit() writes the whole text so far into `out`, not just the new
        // character, so the last round leaves the result: 2015550123 for "US" ends as "(201)
        // 555-0123". No digits give an empty text.
        std::unique_ptr<AsYouTypeFormatter> formatter(
            PhoneNumberUtil::GetInstance()->GetAsYouTypeFormatter(isoCode.toUpper().toStdString()));
        std::string out;
        for (const QChar c : digits)
            formatter->InputDigit(c.unicode(), &out);
        return QString::fromStdString(out);
    }
};

} // namespace
} // namespace tovana

// C linkage keeps the exported name unmangled, so it can be found by its plain text. The signature
// has to stay equal to TovanaPhoneNumberRules, because a looked-up symbol is cast without a type
// check.
extern "C" Q_DECL_EXPORT const tovana::PhoneNumberRules *tovana_phone_number_rules()
{
    static const tovana::LibPhoneNumberRules rules;
    return &rules;
}
