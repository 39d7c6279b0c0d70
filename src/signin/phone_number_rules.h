#pragma once

#include "country_catalog.h"

#include <QList>
#include <QString>

namespace tovana {

// One region the phone numbers know, with its country calling code.
struct PhoneRegion
{
    QString isoCode;  // "US"
    int dialCode = 0; // 1
};

// The phone number rules (libphonenumber's), in a module of their own
// (phone_numbers_module.cpp) that the country catalogue loads on first use:
// the app does not load that library, protobuf and abseil at start.
class PhoneNumberRules
{
public:
    virtual ~PhoneNumberRules() = default;
    [[nodiscard]] virtual QList<PhoneRegion> regions() const = 0;
    // 0 for an unknown region.
    [[nodiscard]] virtual int dialCodeFor(const QString &isoCode) const = 0;
    // A possible number of the region (or of the one its "+" code names); an
    // empty international form otherwise. Its dial code and region are only
    // set for a number.
    [[nodiscard]] virtual ParsedPhoneNumber parse(const QString &text, const QString &isoCode) const = 0;
    // The digits (a leading "+" allowed) as the region writes them while typed.
    [[nodiscard]] virtual QString formatDigits(const QString &digits, const QString &isoCode) const = 0;
};

} // namespace tovana

extern "C" {
// The module's one entry point: its rules, alive until the process ends.
using TovanaPhoneNumberRules = const tovana::PhoneNumberRules *(*)();
}
