#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tovana {

// One country of the phone number picker.
struct CountryEntry
{
    QString isoCode;  // "US"
    QString name;     // "United States"
    QString dialCode; // "+1"
    QString flag;     // the regional-indicator emoji
};

// What the number field makes of its text for one country.
struct ParsedPhoneNumber
{
    QString international; // E.164 ("+14155550123"); empty when the text is not a number
    QString dialCode;      // "+1"
    QString isoCode;       // "US"
    QString formatted;     // "+1 415-555-0123", for display
};

// The countries of the phone number picker and the parsing of what the
// person types, both from the phone number library's metadata.
class CountryCatalog
{
public:
    // Every region the library knows, sorted by name.
    [[nodiscard]] static const QList<CountryEntry> &all();
    [[nodiscard]] static QVariantList asVariantList();
    // "+1" for "US"; empty for an unknown code.
    [[nodiscard]] static QString dialCodeFor(const QString &isoCode);
    [[nodiscard]] static QString flagFor(const QString &isoCode);

    // Text typed with the picker on `isoCode`; a leading "+" overrides the
    // country. A text that cannot be a number of that country gives an empty
    // international form.
    [[nodiscard]] static ParsedPhoneNumber parse(const QString &text, const QString &isoCode);
    // The number as typed so far, in the country's own grouping ("(415) 555-01"
    // for "41555501" in the US); a leading "+" formats for the country it
    // names. Text with anything but digits and separators comes back as is.
    [[nodiscard]] static QString formatAsTyped(const QString &text, const QString &isoCode);
};

} // namespace tovana
