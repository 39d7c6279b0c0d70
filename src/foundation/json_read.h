#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace tovana {

// Strict readers for the records that cross the network: a member that is
// absent or null reads as nothing, a member of another kind raises
// FormatException, so a reply with the wrong shape never becomes a record
// with silently defaulted fields.
class JsonRead
{
public:
    [[nodiscard]] static std::optional<QString> text(const QJsonObject &object, const QString &key);
    [[nodiscard]] static std::optional<qint64> integer(const QJsonObject &object, const QString &key);
    [[nodiscard]] static std::optional<QJsonObject> object(const QJsonObject &object, const QString &key);

    // A number from the network as an integer of type Int, its fraction cut
    // off: nothing when it is not finite or does not fit Int. Converting a
    // double outside the target's range is undefined behaviour, so every
    // double that becomes an integer goes through here.
    template <typename Int>
    [[nodiscard]] static std::optional<Int> checkedInteger(double value)
    {
        static_assert(std::is_integral_v<Int> && std::is_signed_v<Int>);
        if (!std::isfinite(value))
            return std::nullopt;
        const double whole = std::trunc(value);
        // -2^(n-1) and 2^(n-1) are both exact doubles.
        constexpr double lowest = double(std::numeric_limits<Int>::min());
        if (whole < lowest || whole >= -lowest)
            return std::nullopt;
        return static_cast<Int>(whole);
    }

    // The text form of any JSON value: a string as it stands, numbers in
    // decimal (integers without a fraction), true/false, "null", and compact
    // JSON for arrays and objects.
    [[nodiscard]] static QString textForm(const QJsonValue &value);
    // The same, or nothing for null or an absent member (an error reply's
    // "error" or "message" may be of any kind).
    [[nodiscard]] static std::optional<QString> presentTextForm(const QJsonValue &value);

    // A member value for an optional field: the value or JSON null.
    [[nodiscard]] static QJsonValue orNull(const std::optional<QString> &value);
    [[nodiscard]] static QJsonValue orNull(const std::optional<qint64> &value);
};

} // namespace tovana
