/*
 * Table-driven QtTest checks of the intake rules that need no wizard and no backend: how the
 * question tables split, how labels become backend identifiers, how a deferral is merged into
 * stored JSON, how a date of birth is judged and how the cultural list is searched. A slot ending
 * in _data fills rows, and QtTest runs the slot of the same base name once per row, with QFETCH
 * reading the columns by name. The clock and the current day are handed in, so a result does not
 * depend on when the tests run.
 */
#include "intake/deferral_service.h"
#include "intake/intake_dob_rules.h"
#include "intake/intake_questions.h"

#include "manual_clock.h"
#include "platform/key_value_store.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

class TestIntakeRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QStringList compares by position, so moving a question within a phase fails here just as
    // adding or dropping one does. The wizard tests rely on this order when they name step
    // indexes.
    void phasesSplitTheTableInOrder()
    {
        QStringList one;
        for (const auto &q : kPhase1Questions())
            one.append(q.id);
        QStringList two;
        for (const auto &q : kPhase2Questions())
            two.append(q.id);
        QCOMPARE(one, (QStringList{u"dob"_s, u"gender"_s}));
        QCOMPARE(two, (QStringList{u"ethnicity"_s, u"faithJourney"_s, u"vibePreference"_s, u"lifeStage"_s,
                                   u"denomination"_s}));
        QCOMPARE(intakePageFor(u"dob"_s), IntakePageKind::Dob);
        QCOMPARE(intakePageFor(u"ethnicity"_s), IntakePageKind::Select);
        QCOMPARE(intakePageFor(u"denomination"_s), IntakePageKind::Radio);
        // This id is in neither phase list, yet it still has to map to a page kind, the free text
        // one.
        QCOMPARE(intakePageFor(u"anythingElse"_s), IntakePageKind::FreeText);
        QCOMPARE(intakeOriginText(IntakeOrigin::genderPreferenceGate), u"IntakeOrigin.genderPreferenceGate"_s);
        QVERIFY(!isFirstPhaseOrigin(IntakeOrigin::genderPreferenceGate));
        QVERIFY(isFirstPhaseOrigin(IntakeOrigin::connectGate));
    }

    // Columns are matched by name and type with the QFETCH lines in backendIdentifiers(), so
    // renaming one here means renaming it there.
    void backendIdentifiers_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("id");
        QTest::newRow("vibe fixed") << u"vibePreference"_s << u"Deep & reflective"_s << u"deep_reflective"_s;
        QTest::newRow("vibe theological")
            << u"vibePreference"_s << u"Intellectual & theological"_s << u"intellectual_theological"_s;
        // Fixed labels match by exact case. The lower-case label misses its entry and falls to the
        // general rule, which turns blanks into underscores but leaves the ampersand:
        // deep_&_reflective instead of deep_reflective.
        QTest::newRow("vibe other case takes the general rule")
            << u"vibePreference"_s << u"deep & reflective"_s << u"deep_&_reflective"_s;
        QTest::newRow("life college") << u"lifeStage"_s << u"College student"_s << u"college"_s;
        QTest::newRow("life general") << u"lifeStage"_s << u"Parent"_s << u"parent"_s;
        QTest::newRow("denomination idk") << u"denomination"_s << u"I don't know"_s << u"idk"_s;
        QTest::newRow("denomination anglican") << u"denomination"_s << u"Anglican / Episcopal"_s << u"anglican"_s;
        // The hyphen becomes an underscore for denomination, while the faithJourney row below
        // keeps it. The rule depends on the question as well as the label.
        QTest::newRow("denomination hyphen") << u"denomination"_s << u"Non-denominational"_s << u"non_denominational"_s;
        QTest::newRow("faith keeps a hyphen")
            << u"faithJourney"_s << u"Born-again believer"_s << u"born-again_believer"_s;
        QTest::newRow("faith new believer") << u"faithJourney"_s << u"New believer"_s << u"new_believer"_s;
    }
    void backendIdentifiers()
    {
        QFETCH(QString, question);
        QFETCH(QString, label);
        QFETCH(QString, id);
        QCOMPARE(MatchingSignalOptions::toBackendId(question, label), id);
    }

    // Walks the real option lists instead of a copy, so a new label with a blank, ampersand or
    // slash fails until toBackendId turns it into a plain identifier. The failure text shows the
    // label and what it became.
    void everyListedOptionHasAPlainIdentifier()
    {
        for (const auto &id : {u"faithJourney"_s, u"vibePreference"_s, u"lifeStage"_s, u"denomination"_s}) {
            for (const auto &label : intakeOptions(id)) {
                const auto backend = MatchingSignalOptions::toBackendId(id, label);
                QVERIFY2(!backend.contains(u' ') && !backend.contains(u'&') && !backend.contains(u'/'),
                         qPrintable(label + u" -> "_s + backend));
            }
        }
    }

    void deferrals_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("afterDefer");
        // A null QString means the key is never written to the store, which is a different start
        // from a stored but unusable text.
        QTest::newRow("none") << QString() << u"{\"gender\":5000}"_s;
        // Covers three rules at once: 1000.9 loses its fraction and becomes 1000, dob survives a
        // deferral of another question, and the old gender time 2000 gives way to the clock's
        // 5000.
        QTest::newRow("valid kept, same id replaced")
            << u"{\"dob\":1000.9,\"gender\":2000}"_s << u"{\"dob\":1000,\"gender\":5000}"_s;
        // Unusable stored text counts as no deferrals. This row and the next two end with just the
        // new entry, so bad data cannot block a deferral.
        QTest::newRow("not JSON") << u"{oops"_s << u"{\"gender\":5000}"_s;
        QTest::newRow("an array") << u"[1,2]"_s << u"{\"gender\":5000}"_s;
        QTest::newRow("a text value") << u"{\"dob\":\"soon\"}"_s << u"{\"gender\":5000}"_s;
    }
    void deferrals()
    {
        QFETCH(QString, stored);
        QFETCH(QString, afterDefer);
        KeyValueStore store;
        test::ManualClock clock(5000);
        if (!stored.isNull())
            store.setString(u"intake_question_deferrals"_s, stored);
        DeferralService deferrals(store, clock);
        deferrals.defer(u"gender"_s);
        // Compares the raw stored text, so the compact form and the key order are part of the
        // expectation. The load() check after it covers reading the same value back as a number.
        QCOMPARE(store.getString(u"intake_question_deferrals"_s).value_or(QString()), afterDefer);
        QCOMPARE(deferrals.load().value(u"gender"_s), 5000);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("answer");
        using V = IntakeDobRules::Verdict;
        // With this day the age limit falls on 15 June 2008: born that day is 18 today and Valid,
        // born on 16 June 2008 is Underage.
        const QDate today(2026, 6, 15);
        QTest::newRow("leap day") << u"02"_s << u"29"_s << u"2004"_s << today << int(V::Valid) << u"2004-02-29"_s;
        QTest::newRow("no leap day") << u"02"_s << u"29"_s << u"2003"_s << today << int(V::Invalid) << QString();
        QTest::newRow("month 13") << u"13"_s << u"01"_s << u"1990"_s << today << int(V::Invalid) << QString();
        QTest::newRow("month 0") << u"00"_s << u"10"_s << u"1990"_s << today << int(V::Invalid) << QString();
        QTest::newRow("31 April") << u"04"_s << u"31"_s << u"1990"_s << today << int(V::Invalid) << QString();
        // The earliest accepted year is 1900, so the last day of 1899 is Invalid and the first day
        // of 1900 is Valid.
        QTest::newRow("1899") << u"12"_s << u"31"_s << u"1899"_s << today << int(V::Invalid) << QString();
        QTest::newRow("1900") << u"01"_s << u"01"_s << u"1900"_s << today << int(V::Valid) << u"1900-01-01"_s;
        // A date in the future is Invalid, not Underage, so the user is told to correct the date.
        // The next row, already past but in the current year, gets the age message.
        QTest::newRow("next year") << u"01"_s << u"01"_s << u"2027"_s << today << int(V::Invalid) << QString();
        QTest::newRow("this year") << u"01"_s << u"01"_s << u"2026"_s << today << int(V::Underage) << QString();
        QTest::newRow("18 today") << u"06"_s << u"15"_s << u"2008"_s << today << int(V::Valid) << u"2008-06-15"_s;
        QTest::newRow("18 tomorrow") << u"06"_s << u"16"_s << u"2008"_s << today << int(V::Underage) << QString();
        QTest::newRow("one digit month") << u"3"_s << u"9"_s << u"2001"_s << today << int(V::Valid) << u"2001-03-09"_s;
        QTest::newRow("empty box") << QString() << u"9"_s << u"2001"_s << today << int(V::Invalid) << QString();
        // Eighteen years before 29 February 2024 there is no such day, and the cut-off moves on to
        // 1 March 2006. QDate::addYears would give 28 February instead and turn this birthday
        // down.
        QTest::newRow("29 Feb birthday, cut-off 1 March")
            << u"03"_s << u"01"_s << u"2006"_s << QDate(2024, 2, 29) << int(V::Valid) << u"2006-03-01"_s;
        QTest::newRow("2 March of that year is too late")
            << u"03"_s << u"02"_s << u"2006"_s << QDate(2024, 2, 29) << int(V::Underage) << QString();
    }
    void dates()
    {
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(QString, year);
        QFETCH(QDate, today);
        QFETCH(int, verdict);
        QFETCH(QString, answer);
        // The boxes are filled by position as month, day, year. Swapping two would still compile,
        // since all three are strings.
        const auto check = IntakeDobRules::check({month, day, year}, today);
        QCOMPARE(int(check.verdict), verdict);
        // The answer is empty for both rejections, so a caller cannot pick up a date that was not
        // accepted.
        QCOMPARE(check.answer, answer);
        if (check.verdict == IntakeDobRules::Verdict::Invalid)
            QCOMPARE(check.error, u"Enter a valid date (MM/DD/YYYY)"_s);
        if (check.verdict == IntakeDobRules::Verdict::Underage)
            QCOMPARE(check.error, u"You must be 18 or older to use Tovana."_s);
    }

    // Seeding and checking must be inverse: the stored ISO text is split into padded boxes, and
    // check() joins them to the same text. A text in another format leaves the year box empty.
    void storedAnswerSeedsTheBoxes()
    {
        const auto boxes = IntakeDobRules::seed(u"1990-05-17"_s);
        QCOMPARE(boxes.month, u"05"_s);
        QCOMPARE(boxes.day, u"17"_s);
        QCOMPARE(boxes.year, u"1990"_s);
        QCOMPARE(IntakeDobRules::check(boxes, QDate(2026, 1, 1)).answer, u"1990-05-17"_s);
        QVERIFY(IntakeDobRules::seed(u"17.05.1990"_s).year.isEmpty());
    }

    void culturalSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("rows");
        // Without a category the search runs over category names as well as entries and matches
        // anywhere in the text. The expected rows are in the order the search returns them.
        QTest::newRow("african") << u"african"_s << QString()
                                 << QStringList{u"Black or African"_s, u"African American"_s, u"South African"_s,
                                                u"Other Black or African"_s};
        QTest::newRow("capitals") << u"ASIAN"_s << QString() << QStringList{u"Asian"_s, u"Other Asian"_s};
        QTest::newRow("blank trimmed") << u" Kor"_s << QString() << QStringList{u"Korean"_s};
        QTest::newRow("other") << u"other"_s << QString()
                               << QStringList{u"Other"_s,
                                              u"Other Asian"_s,
                                              u"Other Black or African"_s,
                                              u"Other Hispanic or Latino"_s,
                                              u"Other Middle Eastern"_s,
                                              u"Other Pacific Islander"_s,
                                              u"Other European"_s,
                                              u"Other - specify in bio"_s};
        QTest::newRow("macron") << u"ori"_s << QString() << QStringList{u"Ecuadorian"_s, u"M\u0101ori"_s};
        QTest::newRow("nothing") << u"zzz"_s << QString() << QStringList{};
        // A category limits the search to its own entries. With an empty query, as in the next
        // row, it lists them all.
        QTest::newRow("inside a category") << u"tah"_s << u"Pacific Islander"_s << QStringList{u"Tahitian"_s};
        QTest::newRow("mixed") << QString() << u"Mixed or Multiracial"_s << QStringList{u"Mixed - specify in bio"_s};
    }
    void culturalSearch()
    {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(QStringList, rows);
        QCOMPARE(CulturalBackground::search(query, category), rows);
    }

    // Pins the table size so that a lost or doubled entry is noticed. Entries are counted without
    // the 8 category names, and an entry equal to a category name fails before it is counted.
    void culturalTableHoldsEightyNineEntries()
    {
        QCOMPARE(CulturalBackground::categories().size(), 8);
        int entries = 0;
        for (const auto &category : CulturalBackground::categories()) {
            for (const auto &entry : CulturalBackground::entries(category)) {
                QVERIFY(!CulturalBackground::isCategory(entry));
                ++entries;
            }
        }
        QCOMPARE(entries, 89);
        QCOMPARE(CulturalBackground::entries(u"Asian"_s).size(), 19);
    }
};

// A core application is enough because nothing here opens a window. The moc include below is
// needed since the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestIntakeRules)
#include "tst_intake_rules.moc"
