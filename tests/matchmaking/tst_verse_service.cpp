/*
 * Checks the verse record's JSON rules and the service that picks the verse of the day. The
 * service asks the backend for a personalised verse, shares one request among callers who wait at
 * the same time, and caches the answer per user and day. If the backend is slow, fails or cannot
 * be asked because no one is signed in, the caller gets a built-in verse and nothing is cached.
 * Time limits and the change of day run on the virtual clock, so the tests move it forward instead
 * of waiting.
 */
#include "matchmaking/bible_verse.h"
#include "matchmaking/verse_service.h"

#include "foundation/preferences.h"
#include "routes_verse.h"
#include "video_fixture.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Starts signed in as the demo account. Preferences is one instance for the whole process, so
// token and user id are written anew for every fixture, whatever an earlier test left there.
struct VerseFixture : VideoFixture
{
    VerseFixture()
    {
        run(Preferences::instance().saveUserToken(backend->demoToken()));
        run(Preferences::instance().saveUserId(backend->demo().userId));
    }
    standin::VerseArea &area() { return *backend->area<standin::VerseArea>(); }

    // The service gets a plain pointer to the clock, which belongs to the base class. Members of
    // the derived struct are destroyed first, so the clock outlives the service.
    VerseService service{clock.operator->()};
};

// The task's verse; as soon as it is there, every deferred delete is carried
// out before any other queued call, as QTest::qWait does between its turns.
QCoro::Task<BibleVerse> thenDeferredDeletes(QCoro::Task<BibleVerse> task)
{
    // The code after this runs inside the call that resumes the first caller, hence before
    // anything still queued for the second one.
    auto verse = co_await std::move(task);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    co_return verse;
}

} // namespace

class TestVerseService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordReadsAndWrites()
    {
        const auto minimal = BibleVerse::fromJson(QJsonObject{{u"reference"_s, u"John 3:16"_s}, {u"text"_s, u"t"_s}});
        QVERIFY(minimal);
        QVERIFY(minimal->isPersonalized); // a backend verse without the flag is personalised
        // QJsonObject returns its keys sorted, hence this order. Optional fields that were not
        // given are left out, not written as null.
        QCOMPARE(minimal->toJson().keys(), (QStringList{u"isPersonalized"_s, u"reference"_s, u"text"_s}));

        const auto full = BibleVerse::fromJson(QJsonObject{{u"reference"_s, u"r"_s},
                                                           {u"text"_s, u"t"_s},
                                                           {u"isPersonalized"_s, false},
                                                           {u"verse_id"_s, u"v1"_s},
                                                           {u"context_confidence"_s, 1}});
        QVERIFY(full);
        // The confidence was given as the whole number 1 and has to be accepted as a double.
        QCOMPARE(full->contextConfidence, 1.0);
        QCOMPARE(BibleVerse::fromJson(full->toJson()), full);

        QVERIFY(!BibleVerse::fromJson(QJsonObject{{u"text"_s, u"t"_s}}));
        // A field of the wrong type refuses the whole record even when it is optional: the number
        // 7 is not converted to text.
        QVERIFY(!BibleVerse::fromJson(QJsonObject{{u"reference"_s, u"r"_s}, {u"text"_s, u"t"_s}, {u"verse_id"_s, 7}}));

        // Pins the size of the built-in list; adding or removing a verse means changing this
        // number too.
        QCOMPARE(BibleVerses::all().size(), 137);
        const auto psalm = std::find_if(BibleVerses::all().begin(), BibleVerses::all().end(),
                                        [](const BibleVerse &v) { return v.reference == u"Psalm 23:1"_s; });
        QCOMPARE(psalm->text, u"The Lord is my shepherd, I lack nothing."_s);
        QVERIFY(!BibleVerses::getRandomVerse().isPersonalized);
    }

    // A caller waiting on the fetch is answered also when the loop carries
    // out deferred deletes before the calls queued ahead of them.
    void aWaitingCallerIsAnsweredWhateverTheLoopDeletesFirst()
    {
        VerseFixture f;
        TaskProbe<BibleVerse> first(thenDeferredDeletes(f.service.getTodaysVerse()));
        TaskProbe<BibleVerse> second(f.service.getTodaysVerse());
        QVERIFY(pumpUntil(*f.clock, [&] { return first.done(); }));
        // The first caller has just forced the deferred deletes. The limit of 5000 makes a second
        // caller who was lost to them fail the test.
        QVERIFY(pumpUntil(
            *f.clock, [&] { return second.done(); }, 5000));
        QCOMPARE(second.result(), first.result());
        QCOMPARE(f.area().personalizedRequests, 1);
    }

    // Both probes start before the event loop turns, so the second caller arrives while the first
    // one's request is still open and joins it.
    void callersDuringAFetchShareOneRequestAndTheDayIsCached()
    {
        VerseFixture f;
        TaskProbe<BibleVerse> first(f.service.getTodaysVerse());
        TaskProbe<BibleVerse> second(f.service.getTodaysVerse());
        QVERIFY(pumpUntil(*f.clock, [&] { return first.done() && second.done(); }));
        QCOMPARE(f.area().personalizedRequests, 1);
        QCOMPARE(first.result().verseId, u"v-isa-43-19"_s);
        QCOMPARE(second.result(), first.result());

        // Same day: from the cache, no request.
        QCOMPARE(f.run(f.service.getTodaysVerse()).verseId, u"v-isa-43-19"_s);
        QCOMPARE(f.area().personalizedRequests, 1);

        // After midnight a new key: the backend is asked again.
        f.clock->advance(24LL * 60 * 60 * 1000);
        // Tokens are issued on the virtual clock, so after a jump of 24 hours a fresh one is
        // stored before asking again.
        f.run(Preferences::instance().saveUserToken(f.backend->demoToken()));
        f.run(f.service.getTodaysVerse());
        QCOMPARE(f.area().personalizedRequests, 2);
    }

    // The last column is the number of requests expected. A slow or failing backend has still been
    // asked once; without a token it is not asked at all.
    void slowFailingOrSignedOutBackendGivesABuiltInVerseAndCachesNothing_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("requests");
        QTest::newRow("slower than a second") << 3000 << 200 << true << 1;
        QTest::newRow("server error") << 0 << 500 << true << 1;
        QTest::newRow("signed out") << 0 << 200 << false << 0;
    }
    void slowFailingOrSignedOutBackendGivesABuiltInVerseAndCachesNothing()
    {
        QFETCH(int, delayMs);
        QFETCH(int, status);
        QFETCH(bool, signedIn);
        QFETCH(int, requests);
        VerseFixture f;
        f.area().delayMs = delayMs;
        f.area().personalizedStatus = status;
        if (!signedIn)
            f.run(Preferences::instance().saveUserToken(QString()));

        // Measures real time beside the virtual limit. The slow answer takes 3000 ms, so finishing
        // in under 2500 shows that the caller did not wait for it.
        QElapsedTimer real;
        real.start();
        TaskProbe<BibleVerse> probe(f.service.getTodaysVerse());
        // The time limit runs on the clock: one virtual second ends the wait.
        QVERIFY(pumpUntil(*f.clock, [&] { return probe.done(); }));
        QVERIFY(real.elapsed() < 2500);
        QVERIFY(!probe.result().isPersonalized);
        QVERIFY(f.settleUntil([&] { return f.area().personalizedRequests == requests; }, 200) || requests == 0);
        QCOMPARE(f.area().personalizedRequests, requests);
        // With no entry under today's key, a later call the same day can still get the
        // personalised verse.
        QVERIFY(!Preferences::instance().getString(f.service.dayCacheKey(f.backend->demo().userId)));
    }

    void explanationSendsTheIdAsAQueryValueAndFeedbackIsPosted()
    {
        VerseFixture f;
        const QString awkward = u"v 1&verse_id=other#frag?x=1"_s;
        QCOMPARE(f.run(f.service.explainVerse(awkward)), std::optional<QString>(f.area().explanation));
        QCOMPARE(f.area().explainedIds, QStringList{awkward});

        f.run(f.service.submitFeedback(u"v-isa-43-19"_s, u"not_for_me"_s));
        QCOMPARE(f.area().feedback.size(), 1);
        QCOMPARE(f.area().feedback.first().value(u"feedback_type"_s).toString(), u"not_for_me"_s);

        // Explanations past their time limit leave the caller without one.
        f.area().delayMs = 6000;
        TaskProbe<std::optional<QString>> slow(f.service.explainVerse(u"v"_s));
        QVERIFY(pumpUntil(*f.clock, [&] { return slow.done(); }));
        QVERIFY(!slow.result());
    }
};

QTEST_GUILESS_MAIN(TestVerseService)
#include "tst_verse_service.moc"
