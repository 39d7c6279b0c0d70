/*
 * Checks three FriendsRules functions on plain values: phone numbers, handle input and relative
 * dates. No backend or clock is involved, as the current time is passed in.
 */
#include "friends_rules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

class TestFriendsRules : public QObject
{
    Q_OBJECT
private slots:
    // Under seven digits gives an empty string. A plus in first place keeps the digits as they
    // are; otherwise ten digits get "+1" and other lengths just a plus, so "020 7946 0958" becomes
    // "+02079460958".
    void normalizesPhoneNumbers_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("ten digits, punctuated") << u"(555) 555-0102"_s << u"+15555550102"_s;
        QTest::newRow("eleven digits with 1") << u"1 555 555 0102"_s << u"+15555550102"_s;
        QTest::newRow("plus and spaces") << u"+44 20 7946 0958"_s << u"+442079460958"_s;
        QTest::newRow("national with 0") << u"020 7946 0958"_s << u"+02079460958"_s;
        QTest::newRow("seven digits used") << u"555-0199"_s << u"+5550199"_s;
        QTest::newRow("six digits dropped") << u"555019"_s << QString();
        QTest::newRow("six digits with plus dropped") << u"+555019"_s << QString();
        QTest::newRow("plus after a blank is lost") << u" +5555550102"_s << u"+15555550102"_s;
        QTest::newRow("letters and a late plus") << u"555+555ab0102 ext"_s << u"+15555550102"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void normalizesPhoneNumbers()
    {
        QFETCH(QString, raw);
        QFETCH(QString, normalized);
        QCOMPARE(FriendsRules::normalizePhone(raw), normalized);
    }

    void keepsHandleCharacters() { QCOMPARE(FriendsRules::handleInput(u"@Ada_L.99 ü-!"_s), u"Ada_L.99"_s); }

    // Days are full spans of 24 hours, not calendar days: 23 hours before noon is 13:00 the day
    // before, yet reads "Today". 77 hours hold three full days.
    void relativeDates_data()
    {
        QTest::addColumn<qint64>("hoursAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << qint64(23) << u"Today"_s;
        QTest::newRow("yesterday") << qint64(24) << u"Yesterday"_s;
        QTest::newRow("three days") << qint64(3 * 24 + 5) << u"3 days ago"_s;
        QTest::newRow("ten days") << qint64(10 * 24) << u"2/5/2026"_s;
    }
    void relativeDates()
    {
        QFETCH(qint64, hoursAgo);
        QFETCH(QString, text);
        // A fixed noon keeps the expected date independent of the day of the run.
        const auto now = QDateTime(QDate(2026, 2, 15), QTime(12, 0), Qt::LocalTime);
        QCOMPARE(FriendsRules::relativeDate(now.addSecs(-hoursAgo * 3600), now), text);
    }
};

QTEST_GUILESS_MAIN(TestFriendsRules)
#include "tst_friends_rules.moc"
