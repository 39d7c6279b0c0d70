/*
 * Checks the name helpers with plain values, without a backend or fixture: collapsing spaces,
 * choosing first and last name from what a sign-in provider gives, and building a log entry that
 * holds lengths and flags in place of names. The two table-driven tests pass their cells through
 * opt(), so a row can tell an absent text from an empty one.
 */
#include "signin/name_utils.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {
// "<absent>" in a table row stands for an absent text.
std::optional<QString> opt(const QString &text)
{
    // Both branches need one common type, so the text is wrapped in an optional explicitly.
    return text == u"<absent>"_s ? std::nullopt : std::optional<QString>(text);
}
} // namespace

class TestNameUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizeName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << u"<absent>"_s << QString();
        QTest::newRow("trimmed, doubled spaces") << u"  A   B  "_s << u"A B"_s;
        QTest::newRow("single tab stays") << u"A\tB"_s << u"A\tB"_s;
        // Only a run of two or more blanks becomes one space; the lone tab in the row above is
        // left as it is.
        QTest::newRow("tab and space collapse") << u"A \tB"_s << u"A B"_s;
        QTest::newRow("only spaces") << u"   "_s << QString();
    }
    void normalizeName()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(NameUtils::normalizeName(opt(input)), expected);
    }

    void resolveProviderName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // A given name is enough on its own and is not split: "A B" stays the first name.
        QTest::newRow("given of two words, empty family")
            << u"  A  B "_s << u""_s << u"<absent>"_s << u"A B"_s << QString();
        QTest::newRow("given and family") << u"Ann"_s << u" Lee "_s << u"Other Name"_s << u"Ann"_s << u"Lee"_s;
        // A full name is split at its first space: "A B C" gives "A" and "B C".
        QTest::newRow("full name of three words") << u"<absent>"_s << u"<absent>"_s << u"A B C"_s << u"A"_s << u"B C"_s;
        // An empty given name counts as absent, so the full name is used.
        QTest::newRow("full name of one word") << u""_s << u"<absent>"_s << u" Mono "_s << u"Mono"_s << QString();
        QTest::newRow("family alone is not used")
            << u"<absent>"_s << u"Lee"_s << u"<absent>"_s << QString() << QString();
        QTest::newRow("nothing") << u"<absent>"_s << u"<absent>"_s << u"<absent>"_s << QString() << QString();
        // The split looks for a space, not a tab, so the first name here is "A\tB".
        QTest::newRow("tab inside a full name stays")
            << u"<absent>"_s << u"<absent>"_s << u"A\tB C"_s << u"A\tB"_s << u"C"_s;
    }
    void resolveProviderName()
    {
        QFETCH(QString, given);
        QFETCH(QString, family);
        QFETCH(QString, full);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto name = NameUtils::resolveProviderName(opt(given), opt(family), opt(full));
        QCOMPARE(name.firstName, first);
        QCOMPARE(name.lastName, last);
    }

    void safeNameLogCarriesNoName()
    {
        const auto map = NameUtils::safeNameLog(std::nullopt, u"Li"_s);
        QCOMPARE(map.value(u"has_first_name"_s).toBool(), false);
        QCOMPARE(map.value(u"has_last_name"_s).toBool(), true);
        QCOMPARE(map.value(u"first_name_length"_s).toInt(), 0);
        QCOMPARE(map.value(u"last_name_length"_s).toInt(), 2);
        QCOMPARE(map.value(u"name_source"_s).toString(), u"unknown"_s);
        // Pins the number of entries, so a newly logged field fails here until it is considered.
        QCOMPARE(map.size(), 5);

        const auto empty = NameUtils::safeNameLog(u""_s, std::nullopt, u"google"_s);
        QCOMPARE(empty.value(u"has_first_name"_s).toBool(), false);
        QCOMPARE(empty.value(u"name_source"_s).toString(), u"google"_s);
        // A range loop over the map visits values, not keys, so the check covers each logged
        // value.
        for (const auto &value : NameUtils::safeNameLog(u"Secret"_s, u"Person"_s, u"google"_s))
            QVERIFY(!value.toString().contains(u"Secret"_s) && !value.toString().contains(u"Person"_s));
    }
};

QTEST_GUILESS_MAIN(TestNameUtils)
#include "tst_name_utils.moc"
