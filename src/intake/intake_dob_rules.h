#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace tovana {

// The date-of-birth page's decisions, as plain functions of the typed boxes
// and today's date (the clock's, in local time).
class IntakeDobRules
{
public:
    static constexpr int kFirstYear = 1900;
    static constexpr int kAdultYears = 18;

    enum class Verdict { Valid, Invalid, Underage };

    struct Check
    {
        Verdict verdict = Verdict::Invalid;
        QString answer; // YYYY-MM-DD when valid
        QString error;  // the message under the boxes otherwise
    };

    struct Boxes
    {
        QString month;
        QString day;
        QString year;
    };

    // A real date from 1900 to this year, or nothing.
    [[nodiscard]] static std::optional<QDate> tryBuildDate(const Boxes &boxes, const QDate &today);
    // Eighteen today or earlier; on 29 February the cut-off in a year
    // without one is 1 March.
    [[nodiscard]] static bool isAdult(const QDate &date, const QDate &today);
    [[nodiscard]] static Check check(const Boxes &boxes, const QDate &today);
    // Year to four digits, month and day to two.
    [[nodiscard]] static QString answerText(const QDate &date);
    // The boxes a stored answer fills: its three parts as they are, or none.
    [[nodiscard]] static Boxes seed(const QString &answer);
};

} // namespace tovana
