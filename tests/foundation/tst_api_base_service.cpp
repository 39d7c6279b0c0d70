/*
 * Checks the shared request layer and its helpers: time-zone headers, path segments, the offline
 * gate, retries, JSON parsing, error texts and log redaction. Requests made through ApiBaseService
 * reach a local TestBackend that records them, and TaskProbe holds each coroutine so that its
 * result or failure can be read. Network traffic runs in real time and is waited for, while retry
 * pauses and cache ages run on the manual clock and are advanced by hand. Language, device id and
 * the zone cache are static, so Fixture resets them around a test.
 */
#include "fake_identity_client.h"
#include "local_zone_guard.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "roads_fixture.h"
#include "task_probe.h"
#include "test_backend.h"

#include "foundation/api_base_service.h"
#include "foundation/endpoints.h"
#include "foundation/language_store.h"
#include "foundation/network_failure.h"
#include "foundation/path_segment.h"
#include "foundation/timezone_helper.h"
#include "foundation/toast_hub.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace tovana;
using namespace tovana::test;
using namespace tovana::standin;
using namespace Qt::StringLiterals;

namespace {
// Puts the static settings into a known state and installs a fake identity and a connectivity
// source the test controls. The reset runs on entry as well as on exit, so values left by a test
// that does not use Fixture cannot leak in. The members are built before the constructor's body
// and destroyed after the destructor's, so both resets run with the fakes in place.
struct Fixture
{
    Fixture()
    {
        LanguageStore::setLanguage({});
        ApiBaseService::setDeviceIdForTesting(std::nullopt);
        TimezoneHelper::resetCacheForTesting();
        TimezoneHelper::setZoneNameSourceForTesting(nullptr);
        ApiBaseService::clearAuthRedirectInProgress();
    }
    ~Fixture()
    {
        LanguageStore::setLanguage({});
        ApiBaseService::setDeviceIdForTesting(std::nullopt);
        TimezoneHelper::resetCacheForTesting();
        TimezoneHelper::setZoneNameSourceForTesting(nullptr);
    }
    FakeIdentityGuard identity;
    ConnectivityGuard connectivity;
};

// Gives the newest request to a path, since several tests send more than one there. When none has
// arrived it returns an empty Request, so the comparisons that follow fail with a message and do
// not read past the list.
Request lastRequestTo(TestBackend &backend, const QString &path)
{
    const auto requests = backend.http().requestsTo(path);
    return requests.isEmpty() ? Request{} : requests.last();
}
} // namespace

class TestApiBaseService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void offsetForms_data()
    {
        // Offsets are in seconds east of UTC: 19800 is 5 × 3600 + 1800, which gives 5:30, 330
        // minutes and +05:30. Only the formatted version pads the hours and shows a plus sign.
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("+05:30") << 19800 << u"5:30:00.000000"_s << u"330"_s << u"+05:30"_s;
        QTest::newRow("-03:30") << -12600 << u"-3:30:00.000000"_s << u"-210"_s << u"-03:30"_s;
        QTest::newRow("zero") << 0 << u"0:00:00.000000"_s << u"0"_s << u"+00:00"_s;
        QTest::newRow("-08:00") << -28800 << u"-8:00:00.000000"_s << u"-480"_s << u"-08:00"_s;
        QTest::newRow("+12:45") << 45900 << u"12:45:00.000000"_s << u"765"_s << u"+12:45"_s;
        // The hour part is zero here, so the minus sign cannot come from the hour number and has
        // to be written on its own.
        QTest::newRow("-00:30") << -1800 << u"-0:30:00.000000"_s << u"-30"_s << u"-00:30"_s;
    }
    void offsetForms()
    {
        QFETCH(int, offset);
        // QTEST compares the value with the named column of the current row.
        QTEST(TimezoneHelper::offsetAsDuration(offset), "duration");
        QTEST(TimezoneHelper::offsetMinutes(offset), "minutes");
        QTEST(TimezoneHelper::offsetFormatted(offset), "formatted");
    }

    void fallbackZoneFromOffset_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("zone");
        QTest::newRow("-10") << -36000 << u"Pacific/Honolulu"_s;
        QTest::newRow("-9") << -32400 << u"America/Anchorage"_s;
        QTest::newRow("-8") << -28800 << u"America/Los_Angeles"_s;
        QTest::newRow("-7") << -25200 << u"America/Denver"_s;
        // -23400 / 3600 is -6.5, which is cut towards zero to -6. Rounding down would give -7 and
        // so Denver.
        QTest::newRow("-6:30 truncates to -6") << -23400 << u"America/Chicago"_s;
        QTest::newRow("-5") << -18000 << u"America/New_York"_s;
        // An offset outside the listed hours, positive ones included, falls back to New York.
        QTest::newRow("+1") << 3600 << u"America/New_York"_s;
        QTest::newRow("zero") << 0 << u"America/New_York"_s;
    }
    void fallbackZoneFromOffset()
    {
        QFETCH(int, offset);
        QTEST(TimezoneHelper::timezoneFromOffset(offset), "zone");
    }

    void zoneNameIsCachedForAnHour()
    {
        Fixture fixture;
        ManualClockGuard clock;
        int asked = 0;
        QString name = u"Europe/Lisbon"_s;
        // The name is captured by reference, so assigning to it later acts like a device that
        // changed zone; the counter shows whether the source was asked or the cache used.
        TimezoneHelper::setZoneNameSourceForTesting([&] {
            ++asked;
            return name;
        });
        TaskProbe<QString> first(TimezoneHelper::getDeviceTimezone());
        QCOMPARE(first.result(), u"Europe/Lisbon"_s);
        name = u"Asia/Tokyo"_s;
        // An hour is 3,600,000 ms. One millisecond before that the old name is still served, and
        // at exactly one hour the source is asked again.
        clock->advance(60 * 60 * 1000 - 1);
        TaskProbe<QString> cached(TimezoneHelper::getDeviceTimezone());
        QCOMPARE(cached.result(), u"Europe/Lisbon"_s);
        clock->advance(1);
        TaskProbe<QString> renewed(TimezoneHelper::getDeviceTimezone());
        QCOMPARE(renewed.result(), u"Asia/Tokyo"_s);
        // Three lookups reached the source twice; the middle one came from the cache.
        QCOMPARE(asked, 2);
    }

    void zoneLookupFailureFallsBackUncached()
    {
        Fixture fixture;
        ManualClockGuard clock;
        // The offset of the local zone decides the fallback. On the clock's January date Denver is
        // at -7 hours, which maps to America/Denver; in summer it would be at -6 and map to
        // Chicago.
        LocalZoneGuard zone("America/Denver");
        // The exception must stay inside the helper: the caller still gets a zone name and not a
        // failure.
        TimezoneHelper::setZoneNameSourceForTesting([]() -> QString { throw std::runtime_error("no zone"); });
        TaskProbe<QString> probe(TimezoneHelper::getDeviceTimezone());
        QCOMPARE(probe.result(), u"America/Denver"_s);
        // Not cached: the header keeps using the offset fallback.
        TimezoneHelper::setZoneNameSourceForTesting([] { return QString(); });
        QCOMPARE(TimezoneHelper::getCachedOrFallbackTimezone(), u"America/Denver"_s);
    }

    void commonHeadersFollowTheLocalZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("fallbackZone");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("formatted");
        // 2026-01-01, so no daylight saving in the north.
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << u"America/New_York"_s << u"5:30:00.000000"_s
                                 << u"330"_s << u"+05:30"_s;
        QTest::newRow("St Johns") << QByteArray("America/St_Johns") << u"America/New_York"_s << u"-3:30:00.000000"_s
                                  << u"-210"_s << u"-03:30"_s;
        QTest::newRow("UTC") << QByteArray("UTC") << u"America/New_York"_s << u"0:00:00.000000"_s << u"0"_s
                             << u"+00:00"_s;
        QTest::newRow("Paris") << QByteArray("Europe/Paris") << u"America/New_York"_s << u"1:00:00.000000"_s << u"60"_s
                               << u"+01:00"_s;
        // Of these rows, only here does the offset fallback equal the real zone. In the others the
        // first request carries New York next to a correct numeric offset, so the offset headers
        // do not depend on the cached name.
        QTest::newRow("Denver") << QByteArray("America/Denver") << u"America/Denver"_s << u"-7:00:00.000000"_s
                                << u"-420"_s << u"-07:00"_s;
    }
    void commonHeadersFollowTheLocalZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, fallbackZone);
        Fixture fixture;
        ManualClockGuard clock;
        LocalZoneGuard local(zone);
        // The lambda copies the zone because the helper keeps it beyond this statement.
        TimezoneHelper::setZoneNameSourceForTesting([zone] { return QString::fromLatin1(zone); });
        TestBackend backend;
        backend.http().route("GET", u"/roads/echo"_s, [](const Request &) { return Response::json(QJsonObject{}); });

        ApiBaseService base;
        // No zone cached yet: the first request sends the offset fallback and
        // fills the cache for the next one.
        TaskProbe<HttpResponse> first(base.makeGetRequest(u"roads/echo"_s));
        QVERIFY(first.wait());
        auto request = lastRequestTo(backend, u"/roads/echo"_s);
        QCOMPARE(QString::fromLatin1(request.header("x-user-timezone")), fallbackZone);
        QTEST(QString::fromLatin1(request.header("x-timezone-offset")), "duration");
        QTEST(QString::fromLatin1(request.header("x-timezone-offset-minutes")), "minutes");
        QTEST(QString::fromLatin1(request.header("x-timezone-offset-formatted")), "formatted");

        TaskProbe<HttpResponse> second(base.makeGetRequest(u"roads/echo"_s));
        QVERIFY(second.wait());
        request = lastRequestTo(backend, u"/roads/echo"_s);
        // The cache filled during the first request now supplies the real name.
        QCOMPARE(QString::fromLatin1(request.header("x-user-timezone")), QString::fromLatin1(zone));
    }

    void commonHeadersLanguageDeviceAndToken()
    {
        Fixture fixture;
        TestBackend backend;
        backend.http().route("POST", u"/roads/echo"_s, [](const Request &) { return Response::json(QJsonObject{}); });
        ApiBaseService base;

        // Without a token and a body the request still carries its content type, but no
        // authorization header and no bytes.
        TaskProbe<HttpResponse> bare(base.makePostRequest(u"roads/echo"_s, std::nullopt));
        QVERIFY(bare.wait());
        auto request = lastRequestTo(backend, u"/roads/echo"_s);
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(!request.headers.contains("authorization"));
        // No language of its own: Qt would otherwise send the system locale.
        QCOMPARE(request.header("accept-language"), QByteArray("*"));
        // An unset device id leaves the header out; it is not sent empty.
        QVERIFY(!request.headers.contains("x-device-id"));
        QVERIFY(request.body.isEmpty());

        LanguageStore::setLanguage(u"es"_s);
        ApiBaseService::setDeviceIdForTesting(u"4b1c9f2e-device"_s);
        // This address starts with a slash and the one above does not, yet both arrive at
        // /roads/echo.
        TaskProbe<HttpResponse> full(
            base.makePostRequest(u"/roads/echo"_s, u"tok.en.value"_s, QJsonObject{{u"a"_s, 1}}));
        QVERIFY(full.wait());
        request = lastRequestTo(backend, u"/roads/echo"_s);
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok.en.value"));
        QCOMPARE(request.header("accept-language"), QByteArray("es"));
        QCOMPARE(request.header("x-device-id"), QByteArray("4b1c9f2e-device"));
        QCOMPARE(request.jsonBody(), (QJsonObject{{u"a"_s, 1}}));
    }

    void requestMethodsAndAddresses()
    {
        Fixture fixture;
        TestBackend backend;
        for (const QByteArray method : {"GET", "PUT", "PATCH", "DELETE"})
            backend.http().route(method, u"/roads/item/{id}"_s, [](const Request &r) {
                return Response::json(QJsonObject{{u"id"_s, r.params.value(u"id"_s)}}, 418);
            });
        ApiBaseService base;
        QCOMPARE(ApiBaseService::encodePathSegment(u"a/b c?"_s), u"a%2Fb%20c%3F"_s);
        // This gives "a%20b%3F%23". Unencoded, the question mark would start a query and the hash
        // a fragment, and the id would be cut to "a b".
        const auto id = ApiBaseService::encodePathSegment(u"a b?#"_s);

        // Whatever the status, the answer is handed back.
        TaskProbe<HttpResponse> get(base.makeGetRequest(u"roads/item/"_s + id, std::nullopt,
                                                        ApiBaseService::QueryParams{{u"q"_s, u"a&b=c+d é"_s}}));
        QVERIFY(get.wait());
        QCOMPARE(get.result().statusCode, 418);
        // The backend stores the decoded path, so the lookup uses the original characters.
        auto request = lastRequestTo(backend, u"/roads/item/a b?#"_s);
        QCOMPARE(request.method, QByteArray("GET"));
        // The value holds separators on purpose: a bare & would split it into two parameters, and
        // a bare + could be read as a space.
        QCOMPARE(request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"a&b=c+d é"_s);

        TaskProbe<HttpResponse> put(base.makePutRequest(u"/roads/item/1"_s, u"t"_s, QJsonObject{{u"x"_s, 1}}));
        // The three requests are in flight together, so their order of arrival is not fixed and
        // the list is sorted before comparing. The differing x values tie each method to its own
        // body.
        TaskProbe<HttpResponse> patch(base.makePatchRequest(u"roads/item/1"_s, u"t"_s, QJsonObject{{u"x"_s, 2}}));
        TaskProbe<HttpResponse> del(base.makeDeleteRequest(u"roads/item/1"_s, u"t"_s, QJsonObject{{u"x"_s, 3}}));
        QVERIFY(put.wait() && patch.wait() && del.wait());
        const auto sent = backend.http().requestsTo(u"/roads/item/1"_s);
        QCOMPARE(sent.size(), 3);
        QStringList methods;
        for (const auto &r : sent)
            methods << QString::fromLatin1(r.method) + u':' + QString::number(r.jsonBody().value(u"x"_s).toInt());
        methods.sort();
        QCOMPARE(methods, (QStringList{u"DELETE:3"_s, u"PATCH:2"_s, u"PUT:1"_s}));
    }

    // An id from someone else's record stays inside its one segment: "." and
    // ".." would make the address resolve to another endpoint.
    void pathSegment_data()
    {
        QTest::addColumn<QString>("id");
        // A null text in this column means the id is refused. Unlike encodePathSegment() above,
        // which turns a slash into %2F, this encoder gives no value at all for such an id.
        QTest::addColumn<QString>("encoded");
        QTest::newRow("an id") << u"clip-7"_s << u"clip-7"_s;
        QTest::newRow("a blank and a dot inside") << u"a b.c"_s << u"a%20b.c"_s;
        // Single dots at the ends of a name are allowed; two in a row are refused even in the
        // middle, as the "a..b" row shows.
        QTest::newRow("dots around a name") << u".clip."_s << u".clip."_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one dot") << u"."_s << QString();
        QTest::newRow("two dots") << u".."_s << QString();
        QTest::newRow("two dots inside") << u"a..b"_s << QString();
        QTest::newRow("a slash") << u"a/b"_s << QString();
        QTest::newRow("a query") << u"a?b"_s << QString();
        QTest::newRow("a fragment") << u"a#b"_s << QString();
        QTest::newRow("a backslash") << u"a\\b"_s << QString();
        QTest::newRow("a control character") << u"a\nb"_s << QString();
    }
    void pathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, encoded);
        // This check separates the refused rows from the others. The next one could not do it
        // alone, because a null and an empty QString compare as equal.
        QCOMPARE(PathSegment::isSafe(id), !encoded.isNull());
        QCOMPARE(PathSegment::encode(id).value_or(QString()), encoded);
    }

    void offlineGateRaisesSocketErrorAndShowsToast()
    {
        Fixture fixture;
        TestBackend backend;
        fixture.connectivity->setOnline(false);
        // The hub is a singleton, so the spy is created just before the request and counts only
        // the toasts from here on.
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        ApiBaseService base;
        TaskProbe<HttpResponse> probe(base.makeGetRequest(u"roads/echo"_s));
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<SocketException>());
        QCOMPARE(probe.errorText(), u"SocketException: No internet connection"_s);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().first().toString(), u"No Internet Connection"_s);
        // The gate acts before anything is sent, so the backend has seen no request.
        QVERIFY(backend.http().requests().isEmpty());
        QCOMPARE(base.getErrorMessage(std::make_exception_ptr(SocketException(u"No internet connection"_s))),
                 u"Network connection issue. Please check your internet."_s);
    }

    void offlineRetriesFourTimesOneTwoThreeSecondsApart()
    {
        Fixture fixture;
        ManualClockGuard clock;
        fixture.connectivity->setOnline(false);
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        ApiBaseService base;
        // retryRequest() takes a function and not a task, because each attempt needs a request of
        // its own.
        TaskProbe<HttpResponse> probe(base.retryRequest([&base] { return base.makeGetRequest(u"roads/echo"_s); }));
        // Offline, no request reaches a backend, so attempts are counted by how often the
        // connectivity was checked.
        const auto attempts = [&] { return fixture.connectivity->checkCount; };
        // The first attempt runs at once, before the clock has moved.
        QCOMPARE(attempts(), 1);
        clock->advance(999);
        QCOMPARE(attempts(), 1);
        clock->advance(1);
        QCOMPARE(attempts(), 2);
        clock->advance(1999);
        QCOMPARE(attempts(), 2);
        clock->advance(1);
        QCOMPARE(attempts(), 3);
        // The waits add up: attempts fall at 0, 1000, 3000 and 6000 ms. Each step stops one
        // millisecond short first, to show that the attempt does not come early.
        clock->advance(2999);
        QVERIFY(!probe.done());
        clock->advance(1);
        QCOMPARE(attempts(), 4);
        // The fourth failure is final and is handed on at once, with no further wait.
        QVERIFY(probe.done());
        QVERIFY(probe.failedWith<SocketException>());
        // The gate shows its toast on every attempt, so one retried call made offline produces
        // four.
        QCOMPARE(toasts.count(), 4);
    }

    void whichFailuresAreRetried_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("expectedCalls");
        // The enum is local to this function, so the switch in the test body repeats its order as
        // plain numbers; the two must be changed together.
        enum { Socket, Http, Client, Format, Plain };
        // Four calls are the first attempt and three retries; one call means the failure was
        // passed on at once.
        QTest::newRow("socket") << int(Socket) << u"Connection reset by peer"_s << 4;
        QTest::newRow("http 503") << int(Http) << u"Server answered 503 twice"_s << 4;
        QTest::newRow("http 500") << int(Http) << u"500"_s << 4;
        QTest::newRow("http 502") << int(Http) << u"status 502"_s << 4;
        QTest::newRow("http 504") << int(Http) << u"got 504"_s << 4;
        // The status is taken from the message text, and only the first number counts: 404 is not
        // retried even though 503 follows.
        QTest::newRow("http first number wins") << int(Http) << u"404 then 503"_s << 1;
        QTest::newRow("http no number") << int(Http) << u"Connection closed before full header"_s << 1;
        QTest::newRow("client") << int(Client) << u"TLS handshake failed"_s << 1;
        QTest::newRow("format") << int(Format) << u"bad"_s << 1;
        QTest::newRow("plain") << int(Plain) << u"boom"_s << 1;
    }
    void whichFailuresAreRetried()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        ManualClockGuard clock;
        int calls = 0;
        ApiBaseService base;
        // The co_return makes this lambda a coroutine, so the exceptions travel through the
        // returned task, as those of a real request do, and are not thrown by the call itself.
        TaskProbe<HttpResponse> probe(base.retryRequest([&]() -> QCoro::Task<HttpResponse> {
            ++calls;
            switch (kind) {
            case 0:
                throw SocketException(message);
            case 1:
                throw HttpException(message);
            case 2:
                throw ClientException(message);
            case 3:
                throw FormatException(message);
            default:
                throw std::runtime_error(message.toStdString());
            }
            co_return HttpResponse{};
        }));
        // The waits of a fully retried call total 6 s, so one advance of 10 s covers them,
        // including timers started while the clock moves.
        clock->advance(10'000);
        QVERIFY(probe.done());
        QTEST(calls, "expectedCalls");
        QVERIFY(probe.failed());
        // The caller receives the failure with its message intact, whether it was retried or not.
        QVERIFY(probe.errorText().contains(message));
    }

    void errorStatusIsHandedBackNotRetried()
    {
        Fixture fixture;
        TestBackend backend;
        // The same 503 that is retried inside an HttpException is here an ordinary answer.
        // Retrying is driven by exceptions, so a caller has to look at statusCode itself.
        backend.http().route("GET", u"/roads/fail"_s, [](const Request &) { return Response::error(503, u"down"_s); });
        ApiBaseService base;
        TaskProbe<HttpResponse> probe(base.retryRequest([&base] { return base.makeGetRequest(u"roads/fail"_s); }));
        QVERIFY(probe.wait());
        QCOMPARE(probe.result().statusCode, 503);
        QCOMPARE(backend.http().requestsTo(u"/roads/fail"_s).size(), 1);
    }

    void droppedConnectionIsRetried()
    {
        Fixture fixture;
        ManualClockGuard clock;
        TestBackend backend;
        Response dropped;
        dropped.drop = true;
        backend.http().script("GET", u"/roads/flaky"_s, dropped, 1000);
        int calls = 0;
        ApiBaseService base;
        // Attempts are counted where the request is created, so the number reflects retryRequest()
        // and not what the backend happened to see.
        TaskProbe<HttpResponse> probe(base.retryRequest([&] {
            ++calls;
            return base.makeGetRequest(u"roads/flaky"_s);
        }));
        // Two kinds of time meet here. The connection drops in real time, and the pause before the
        // next attempt runs on the manual clock, so each round waits for the drop and for a
        // pending timer before it advances. Advancing earlier would move the clock before the
        // retry had set its timer, and the loop would fall out of step.
        for (int wait : {1000, 2000, 3000}) {
            const int before = calls;
            // The dropped answer is in and the retry asleep on the clock.
            QTRY_VERIFY(answersLanded() && (clock->activeTimerCount() > 0 || probe.done()));
            // The wait above also ends when the probe is done, which avoids a long hang if the
            // retries stop early; this line then reports it.
            QVERIFY(!probe.done());
            clock->advance(wait);
            QCOMPARE(calls, before + 1);
        }
        QVERIFY(probe.wait());
        QVERIFY(probe.failedWith<SocketException>());
        QCOMPARE(calls, 4);
    }

    void parseJsonResponse_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message"); // the format error's message, or the JSON of the result
        const auto html =
            u"Server returned HTML instead of JSON. This usually indicates a server error or wrong endpoint."_s;
        QTest::newRow("short html") << u"<p>x</p>"_s << true << html;
        // Leading white space does not hide the HTML, and a long page gives the same fixed message
        // as a short one, with none of its content.
        QTest::newRow("long html with leading space")
            << u"  \n<html>"_s + QString(500, u'x') + u"</html>"_s << true << html;
        // A blank body counts as an empty object and not as an error, so callers see missing
        // members in that case.
        QTest::newRow("white space only") << u" \n\t "_s << false << u"{}"_s;
        QTest::newRow("empty") << QString() << false << u"{}"_s;
        QTest::newRow("object") << u" {\"a\":1} "_s << false << u"{\"a\":1}"_s;
        // The array is valid JSON but is refused, because the method returns an object.
        QTest::newRow("array") << u"[1,2]"_s << true
                               << u"Failed to parse JSON response: expected a JSON object but the body is an array"_s;
    }
    void parseJsonResponse()
    {
        QFETCH(QString, body);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        ApiBaseService base;
        try {
            const auto object = base.parseJsonResponse(body);
            // Reaching this line in a row that should fail means no exception was thrown.
            QVERIFY(!fails);
            // Writing the object in compact form removes the white space of the input, so "
            // {\"a\":1} " is compared as {"a":1}.
            QCOMPARE(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), message);
        } catch (const FormatException &e) {
            QVERIFY(fails);
            QCOMPARE(e.message(), message);
        }
    }

    void invalidJsonRaisesTheDecoderFormatError()
    {
        ApiBaseService base;
        try {
            base.parseJsonResponse(u"{\"a\":"_s);
            QFAIL("no format error");
        } catch (const FormatException &e) {
            // For broken JSON the decoder's own message comes through without the prefix that the
            // array case carries, so code that looks for that prefix would miss this failure.
            QVERIFY(!e.message().startsWith(u"Failed to parse JSON response: "_s));
            QVERIFY(!e.message().isEmpty());
        }
    }

    void userFacingTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // These numbers match the switch below and differ from those of the retry table: 3 is a
        // time-out here.
        QTest::newRow("socket") << 0 << u"Network connection issue. Please check your internet."_s;
        QTest::newRow("http") << 1 << u"HTTP error: Connection closed"_s;
        QTest::newRow("format") << 2 << u"Response format error: Unexpected character"_s;
        QTest::newRow("timeout") << 3 << u"Request timed out. Please try again."_s;
        // A ClientException has no text of its own and falls into the general case, where its type
        // name is part of the message; a plain standard exception shows only its what() text.
        QTest::newRow("client") << 4 << u"An unexpected error occurred: ClientException: TLS failed"_s;
        QTest::newRow("other") << 5 << u"An unexpected error occurred: weird"_s;
    }
    void userFacingTexts()
    {
        QFETCH(int, kind);
        // An exception_ptr keeps the concrete type of the error, which is what getErrorMessage()
        // chooses the text by.
        std::exception_ptr error;
        switch (kind) {
        case 0:
            error = std::make_exception_ptr(SocketException(u"Connection refused"_s));
            break;
        case 1:
            error = std::make_exception_ptr(HttpException(u"Connection closed"_s));
            break;
        case 2:
            error = std::make_exception_ptr(FormatException(u"Unexpected character"_s));
            break;
        case 3:
            error = std::make_exception_ptr(TimeoutException(u"slow"_s));
            break;
        case 4:
            error = std::make_exception_ptr(ClientException(u"TLS failed"_s));
            break;
        default:
            error = std::make_exception_ptr(std::runtime_error("weird"));
            break;
        }
        QTEST(ApiBaseService().getErrorMessage(error), "text");
    }

    void callerCannotOverrideUserId()
    {
        // The user_id in the body is replaced by the one passed separately, while the other
        // members are kept.
        const auto body = ApiBaseService::withUserId(
            QJsonObject{{u"user_id"_s, u"someone-else"_s}, {u"bio"_s, u"hi"_s}}, u"me"_s);
        QCOMPARE(body, (QJsonObject{{u"user_id"_s, u"me"_s}, {u"bio"_s, u"hi"_s}}));
    }

    void logsCarryNoSecrets()
    {
        Fixture fixture;
        TestBackend backend;
        const auto token = backend->demoToken();
        // The answer hides secrets in two ways, as a member of its own and inside the query of an
        // address, so redaction by member name alone would not be enough.
        backend.http().route("POST", u"/roads/secret"_s, [](const Request &) {
            return Response::json(QJsonObject{{u"refresh_token"_s, u"rt-SECRET-1"_s},
                                              {u"upload_url"_s, u"https://s3/x?X-Amz-Signature=SIGSECRET&a=1"_s}},
                                  400);
        });
        ApiBaseService base;
        // Capturing starts before the request, so the lines written while it is sent and answered
        // are included.
        LogCapture logs;
        TaskProbe<HttpResponse> probe(base.makePostRequest(
            u"roads/secret"_s, token,
            QJsonObject{{u"password"_s, u"pw-SECRET"_s}, {u"verification_code"_s, u"123987"_s}, {u"note"_s, u"ok"_s}}));
        QVERIFY(probe.wait());
        // The logging methods are also called directly, which covers a credential in the query of
        // the endpoint and a key in the body.
        base.logRequest(u"POST"_s, u"roads/secret?X-Amz-Credential=CREDSECRET"_s,
                        QJsonObject{{u"api_key"_s, u"KEYSECRET"_s}});
        base.logResponse(u"secret"_s, probe.result());
        // These checks come first for a reason: if nothing were logged at all, the search for
        // secrets below would pass without proving anything.
        QVERIFY(logs.anyContains(u"📮 [ApiBaseService] POST Request to: "_s));
        QVERIFY(logs.anyContains(u"🔑 [ApiBaseService] Has auth token: true"_s));
        QVERIFY(logs.anyContains(u"📡 [ApiBaseService] Response status: 400"_s));
        // The third dot-separated part of the token is searched for separately, so a log line that
        // shortens the token but keeps its end also fails.
        for (const auto &secret : {token, token.section(u'.', 2), u"rt-SECRET-1"_s, u"SIGSECRET"_s, u"pw-SECRET"_s,
                                   u"123987"_s, u"CREDSECRET"_s, u"KEYSECRET"_s})
            QVERIFY2(!logs.anyContains(secret), qPrintable(secret));
    }

    void chatEndpointPaths()
    {
        QCOMPARE(Endpoints::sendMessageStreamingFor(u"v3"_s), u"/talkToTovana/stream/v3"_s);
        QCOMPARE(Endpoints::sendMessageStreamingFor(u"v2"_s), u"/talkToTovana/stream/v2"_s);
        // v1 has no version suffix in its path, unlike v2 and v3, so the address cannot be built
        // by simply appending the version.
        QCOMPARE(Endpoints::sendMessageStreamingFor(u"v1"_s), u"/talkToTovana/stream"_s);
        QCOMPARE(Endpoints::getConversationThread(), u"/getConversationThread"_s);
        QCOMPARE(Endpoints::setMessageSaved(), u"/setMessageSaved"_s);
    }
};

QTEST_GUILESS_MAIN(TestApiBaseService)
#include "tst_api_base_service.moc"
