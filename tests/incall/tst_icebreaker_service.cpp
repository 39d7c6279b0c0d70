// Where the icebreaker questions come from, against the stand-in: memory,
// the settings copy and its age, the backend, and the built-in list.
#include "icebreaker_service.h"

#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "routes_in_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Carries no depth or featured field, which lets a test see what the parser fills in for a missing
// one.
QJsonObject question(int n)
{
    return {{u"id"_s, u"q"_s + QString::number(n)},
            {u"category"_s, u"Test"_s},
            {u"question"_s, u"Question "_s + QString::number(n) + u'?'}};
}

// A signed-in client facing a backend of its own. services comes first because the service under
// test is built from its root and must not outlive it.
struct Fixture
{
    TestServices services;
    TestBackend backend;
    IcebreakerService service{services.root()};

    Fixture()
    {
        // The token has to be stored before the first request, since a request without one ends in
        // the built-in list. Saving is asynchronous, so the probe waits for it.
        TaskProbe<void> token(services.root().preferences().saveUserToken(backend->demoToken()));
        [&] { QVERIFY(token.wait()); }();
    }
    // Returned by reference so that tests can change the backend's answers and read its request
    // counter in place.
    standin::InCallArea &area() { return *backend->area<standin::InCallArea>(); }
    Preferences &prefs() { return services.root().preferences(); }

    QList<IcebreakerQuestion> get()
    {
        TaskProbe<QList<IcebreakerQuestion>> probe(service.getQuestions());
        // QVERIFY can't be used here: its bare return doesn't compile in a function that returns a
        // value. qFatal ends the run instead of handing back a list that never came.
        if (!probe.wait())
            qFatal("questions did not come");
        return probe.result();
    }
    // Writes a settings copy with ids from q100 up, which tells it apart from the backend's
    // questions. An empty ageMs leaves the time stamp out altogether.
    void storeCopy(int count, std::optional<qint64> ageMs)
    {
        QJsonArray array;
        for (int i = 0; i < count; ++i)
            array.append(question(100 + i));
        prefs().setString(IcebreakerService::kCacheKey, QString::fromUtf8(QJsonDocument(array).toJson()));
        // The stamp is counted back from the test clock, the one the service is given, so the age
        // is exact however long the test takes.
        if (ageMs)
            prefs().setString(
                IcebreakerService::kCacheTimestampKey,
                QDateTime::fromMSecsSinceEpoch(services.clock().nowMs() - *ageMs).toString(Qt::ISODateWithMs));
    }
};

QStringList ids(const QList<IcebreakerQuestion> &list)
{
    QStringList out;
    for (const auto &q : list)
        out << q.id;
    return out;
}

} // namespace

class TestIcebreakerService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The age limit lies between 23 and 25 hours, and a copy without a stamp counts as usable.
    void theSettingsCopyByAge_data()
    {
        QTest::addColumn<std::optional<qint64>>("ageMs");
        QTest::addColumn<bool>("copyUsed");
        constexpr qint64 hour = 3600 * 1000;
        QTest::newRow("23 hours") << std::optional<qint64>(23 * hour) << true;
        QTest::newRow("25 hours") << std::optional<qint64>(25 * hour) << false;
        QTest::newRow("no time stamp") << std::optional<qint64>() << true;
    }
    void theSettingsCopyByAge()
    {
        QFETCH(std::optional<qint64>, ageMs);
        QFETCH(bool, copyUsed);
        Fixture f;
        f.storeCopy(5, ageMs);
        const auto list = f.get();
        // The sizes give the source away: five from the stored copy, three from the backend's
        // default answer. The request counter confirms that a usable copy spares the request.
        QCOMPARE(list.size(), copyUsed ? 5 : 3);
        QCOMPARE(f.area().icebreakerRequests, copyUsed ? 0 : 1);
        QCOMPARE(list.constFirst().id.startsWith(u"q1"_s), copyUsed);
    }

    // Offers 150 questions to see the list cut at 100, in the order the backend gave: the first
    // fetch is not shuffled, so q0 leads and q99 ends it. The records have no depth, and it reads
    // as 1.
    void aFetchComesInTheBackendsOrderAndIsKept()
    {
        Fixture f;
        f.area().icebreakerQuestions = {};
        for (int i = 0; i < 150; ++i)
            f.area().icebreakerQuestions.append(question(i));
        const auto first = f.get();
        QCOMPARE(first.size(), 100); // the request's limit
        QCOMPARE(first.constFirst().id, u"q0"_s);
        QCOMPARE(first.at(99).id, u"q99"_s);
        QCOMPARE(first.constFirst().depth, 1);
        QVERIFY(f.prefs().getString(IcebreakerService::kCacheTimestampKey).has_value());

        // Later requests shuffle what the process holds, without asking again.
        const auto second = f.get();
        QCOMPARE(f.area().icebreakerRequests, 1);
        const QStringList firstIds = ids(first);
        const QStringList secondIds = ids(second);
        // Compared as sets, because a shuffle may change the order but must neither lose nor add a
        // question.
        QCOMPARE(QSet<QString>(secondIds.begin(), secondIds.end()), QSet<QString>(firstIds.begin(), firstIds.end()));
        // A shuffle may by chance return the original order. The third request is made just in
        // that case, and the test fails if both come back unchanged.
        QVERIFY(secondIds != firstIds || ids(f.get()) != firstIds);
    }

    // Three separate ways for the fetch to fail. A status of 0 leaves the failure to the other
    // columns.
    void failuresEndInTheBuiltInList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("badRecord");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("status 500") << 500 << false << true;
        QTest::newRow("a record without id") << 0 << true << true;
        QTest::newRow("no token") << 0 << false << false;
    }
    void failuresEndInTheBuiltInList()
    {
        QFETCH(int, status);
        QFETCH(bool, badRecord);
        QFETCH(bool, signedIn);
        Fixture f;
        // Fixture has already stored a token, so the no-token row must overwrite it, and wait for
        // that, before questions are requested.
        if (!signedIn) {
            TaskProbe<void> clear(f.prefs().saveUserToken(QString()));
            QVERIFY(clear.wait());
        }
        f.area().icebreakerFailStatus = status;
        // The faulty record is added behind the backend's good ones: a single record without an id
        // rejects the whole answer and is not merely left out.
        if (badRecord)
            f.area().icebreakerQuestions.append(QJsonObject{{u"category"_s, u"x"_s}, {u"question"_s, u"y"_s}});
        // Has to be registered before the request that logs it. The test also fails if no such
        // warning comes; the pattern leaves the text after the dash open, since it differs by
        // failure.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"IcebreakerService: API error, using fallback - "_s));
        const auto list = f.get();
        QCOMPARE(list, IcebreakerService::fallbackQuestions());
        // The built-in list is not written to the settings, so a passing failure can't be mistaken
        // later for a fetched copy.
        QVERIFY(!f.prefs().getString(IcebreakerService::kCacheKey).has_value());
    }

    // The built-in deck: 50 questions in a fixed order, the first ten
    // featured; spot checks of places in that order.
    void theBuiltInList_data()
    {
        // Positions 0 to 9 hold featured_1 to featured_10, and after them plain id n sits at
        // position n + 9: id 1 at 10, id 15 at 24, id 40 at 49.
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("featured");
        QTest::addColumn<QString>("question");
        QTest::newRow("first") << 0 << u"featured_1"_s << u"Reflection"_s << 2 << true
                               << u"If you could compliment yourself, what would you say?"_s;
        QTest::newRow("deepest featured")
            << 7 << u"featured_8"_s << u"Deep"_s << 3 << true << u"What personal prisons have you built out of fear?"_s;
        QTest::newRow("last featured") << 9 << u"featured_10"_s << u"Values"_s << 2 << true
                                       << u"What is one thing you would change about society?"_s;
        QTest::newRow("first plain") << 10 << u"1"_s << u"Perception"_s << 1 << false
                                     << u"What was your first impression of me?"_s;
        QTest::newRow("middle") << 24 << u"15"_s << u"Vulnerability"_s << 2 << false
                                << u"What's something you wish more people knew about you?"_s;
        QTest::newRow("last") << 49 << u"40"_s << u"Quirks"_s << 2 << false
                              << u"What makes you different from most people?"_s;
    }
    void theBuiltInList()
    {
        QFETCH(int, at);
        QFETCH(QString, id);
        QFETCH(QString, category);
        QFETCH(int, depth);
        QFETCH(bool, featured);
        QFETCH(QString, question);
        const auto list = IcebreakerService::fallbackQuestions();
        // Checked before at(), which asserts on an index past the end; a failing comparison
        // returns first.
        QCOMPARE(list.size(), 50);
        const auto &q = list.at(at);
        QCOMPARE(q.id, id);
        QCOMPARE(q.category, category);
        QCOMPARE(q.depth, depth);
        QCOMPARE(q.featured, featured);
        QCOMPARE(q.question, question);
    }

    // No stamp is stored, and a copy without one is not refused for its age, so it is the parsing
    // that fails. The service then warns and goes on to the backend, whose default answer has
    // three questions, and not to the built-in fifty.
    void anUnreadableCopyIsSkipped()
    {
        Fixture f;
        f.prefs().setString(IcebreakerService::kCacheKey, u"not json"_s);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"IcebreakerService: Error loading cache - "_s));
        QCOMPARE(f.get().size(), 3);
    }
};

QTEST_MAIN(TestIcebreakerService)
#include "tst_icebreaker_service.moc"
