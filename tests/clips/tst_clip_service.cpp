#include "clips/clip_service.h"

#include "routes_clips.h"
#include "video_fixture.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Wraps literal bytes as a JSON answer, so a test can script bodies of an odd shape, such as a
// null list.
standin::Response raw(int status, const QByteArray &body)
{
    return standin::Response::text(body, status, "application/json");
}

// The service is the shared instance, while the token belongs to the fixture. The backend comes
// from the base, so it is built before the token's initialiser uses it.
struct ClipsFixture : VideoFixture
{
    standin::ClipsArea &clips() { return *backend->area<standin::ClipsArea>(); }
    // Gives the newest body sent to the path. An empty object also means that nothing was sent
    // there, so a test expecting an empty body must check the call's success as well.
    QJsonObject lastBody(const QString &path)
    {
        const auto sent = backend.http().requestsTo(path);
        return sent.isEmpty() ? QJsonObject() : sent.last().jsonBody();
    }
    ClipService &service = ClipService::instance();
    QString token = backend->demoToken();
};

} // namespace

class TestClipService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void feedPagesToTheEnd()
    {
        ClipsFixture f;
        QStringList seen;
        std::optional<QString> cursor;
        int pages = 0;
        // The 45 seeded clips at 20 a page come as 20, 20 and 5. The third page has no next token,
        // which ends the loop.
        do {
            const auto page = f.run(f.service.getFeed(cursor, f.token));
            QVERIFY(page.isSuccess());
            for (const auto &clip : page.data()->clips) {
                QVERIFY(clip.impressionId);
                seen.append(clip.clipId);
            }
            const auto query = f.backend.http().requestsTo(u"/video/clips/feed/v2"_s).last().query;
            QCOMPARE(query.queryItemValue(u"limit"_s), u"20"_s);
            // The cursor still holds what this request was sent with, so this check must come
            // before the cursor moves on. The first request has none and must not carry the
            // parameter.
            QCOMPARE(query.hasQueryItem(u"next_token"_s), cursor.has_value());
            cursor = page.data()->nextToken;
            ++pages;
        } while (cursor);
        QCOMPARE(pages, 3);
        QCOMPARE(seen.size(), f.clips().order.size());
        // Comparing the whole list shows that no clip was skipped, repeated or reordered between
        // pages.
        QCOMPARE(seen, f.clips().order);

        // An empty cursor is a first page.
        QVERIFY(f.run(f.service.getFeed(u""_s, f.token)).isSuccess());
        QVERIFY(!f.backend.http().requestsTo(u"/video/clips/feed/v2"_s).last().query.hasQueryItem(u"next_token"_s));
    }

    void roomClipsForParticipantsOnly()
    {
        ClipsFixture f;
        const auto mine = f.run(f.service.getClipsForRoom(u"room-demo-0"_s, f.token));
        QVERIFY(mine.isSuccess());
        QCOMPARE(mine.data()->size(), 1);
        QCOMPARE(mine.data()->first().roomId, u"room-demo-0"_s);
        // This token is valid but belongs to somebody outside the room, who gets an empty list
        // rather than an error.
        const auto stranger = f.backend->tokens().issue(u"someone"_s, u"s@x.dev"_s, 3600);
        QVERIFY(f.run(f.service.getClipsForRoom(u"room-demo-0"_s, stranger)).data()->isEmpty());

        // A null list reads as empty, and an answer without the key still counts as success.
        f.backend.http().script("GET", u"/video/clips/room/r"_s, raw(200, R"({"clips":null})"));
        QVERIFY(f.run(f.service.getClipsForRoom(u"r"_s, f.token)).data()->isEmpty());
        f.backend.http().script("GET", u"/video/clips/room/r"_s, raw(200, "{}"));
        QVERIFY(f.run(f.service.getClipsForRoom(u"r"_s, f.token)).isSuccess());
    }

    // Put into a path as they are, these ids would change the address: extra segments, a step
    // upwards, a query, a fragment or a missing segment.
    void unsafeIdsAreNotSent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("slash") << u"a/../../users"_s;
        QTest::newRow("dots") << u".."_s;
        QTest::newRow("query") << u"a?x=1"_s;
        QTest::newRow("fragment") << u"a#b"_s;
        QTest::newRow("empty") << QString();
    }
    void unsafeIdsAreNotSent()
    {
        QFETCH(QString, id);
        ClipsFixture f;
        QCOMPARE(f.run(f.service.getClipsForRoom(id, f.token)).errorMessage(), std::optional(ClipService::kInvalidId));
        QCOMPARE(f.run(f.service.likeClip(id, std::nullopt, f.token)).errorMessage(),
                 std::optional(ClipService::kInvalidId));
        QCOMPARE(f.run(f.service.unlikeClip(id, f.token)).errorMessage(), std::optional(ClipService::kInvalidId));
        QCOMPARE(f.run(f.service.getExportUrl(id, f.token)).errorMessage(), std::optional(ClipService::kInvalidId));
        // One check after all four calls: each was refused before anything went out.
        QVERIFY(f.backend.http().requests().isEmpty());
    }

    // A space and a percent sign are allowed in an id. They must be encoded on the way so that the
    // backend reads the same text back as a single segment.
    void encodedIdStaysOneSegment()
    {
        ClipsFixture f;
        f.run(f.service.getClipsForRoom(u"room 1%"_s, f.token));
        QCOMPARE(f.backend.http().requests().last().path, u"/video/clips/room/room 1%"_s);
    }

    void impressionsAndViews()
    {
        ClipsFixture f;
        const auto clipId = f.clips().order.first();
        const auto without = f.run(f.service.trackImpression(clipId, u"creator-1"_s, std::nullopt, f.token));
        QVERIFY(without.isSuccess());
        // Without an impression id the key is left out of the body, not sent as null. The backend
        // then answers with an id.
        QCOMPARE(f.lastBody(u"/video/clips/%1/impression"_s.arg(clipId)),
                 (QJsonObject{{u"creator_user_id"_s, u"creator-1"_s}}));
        QVERIFY(without.data()->value(u"impression_id"_s).isString());
        QVERIFY(f.run(f.service.trackImpression(clipId, u"creator-1"_s, u"imp-9"_s, f.token)).isSuccess());
        QCOMPARE(f.clips().impressions.last().value(u"impression_id"_s).toString(), u"imp-9"_s);

        QVERIFY(f.run(f.service.trackView(clipId, std::nullopt, f.token, 4200, 0.5)).isSuccess());
        QCOMPARE(f.lastBody(u"/video/clips/%1/view"_s.arg(clipId)),
                 (QJsonObject{{u"watch_ms"_s, 4200}, {u"completion_rate"_s, 0.5}}));
    }

    void likeAndUnlike()
    {
        ClipsFixture f;
        const auto clipId = f.clips().order.at(1);
        const auto path = u"/video/clips/%1/like"_s.arg(clipId);
        const auto liked = f.run(f.service.likeClip(clipId, std::nullopt, f.token));
        QCOMPARE(liked.data()->value(u"like_count"_s).toInt(), 1);
        // Compared as raw bytes, because lastBody() would give the same empty object if nothing
        // had been sent.
        QCOMPARE(f.backend.http().requestsTo(path).last().body, QByteArray("{}"));
        QVERIFY(f.run(f.service.likeClip(clipId, u"imp-1"_s, f.token)).isSuccess());
        QCOMPARE(f.lastBody(path), (QJsonObject{{u"impression_id"_s, u"imp-1"_s}}));

        const auto room = f.run(f.service.getFeed(std::nullopt, f.token));
        // The clip is second in the order, so the first page holds it. It was liked twice by the
        // same account, yet the count stays 1.
        const auto it = std::find_if(room.data()->clips.cbegin(), room.data()->clips.cend(),
                                     [&](const ClipItem &c) { return c.clipId == clipId; });
        QVERIFY(it->userLiked);
        QCOMPARE(it->likeCount, 1);

        const auto unliked = f.run(f.service.unlikeClip(clipId, f.token));
        QCOMPARE(unliked.data()->value(u"like_count"_s).toInt(), 0);
        // Like and unlike share one path and differ in method, so the last entry is the unlike. It
        // has no body at all, where a like without an impression sends an empty object.
        const auto requests = f.backend.http().requestsTo(path);
        QCOMPARE(requests.last().method, QByteArray("DELETE"));
        QVERIFY(requests.last().body.isEmpty());
    }

    void consentHidingAndExport()
    {
        ClipsFixture f;
        // The first seeded clip (newest) is between the demo and the second account.
        QString own;
        // Finds the clip by its creator instead of relying on a fixed position.
        for (const auto &id : f.clips().order) {
            if (f.clips().clips[id].record.value(u"creator_user_id"_s).toString() == f.backend->demo().userId) {
                own = id;
                break;
            }
        }
        // Only the person asked answers: the partner, not the clip's creator.
        const auto creatorAnswer = f.run(f.service.updateConsent(own, true, f.token));
        QCOMPARE(creatorAnswer.errorMessage(), std::optional<QString>(u"Only the clip's partner can answer"_s));
        // The second account is the partner here, and a refusal is a valid answer. The creator can
        // still get the export address afterwards.
        QVERIFY(f.run(f.service.updateConsent(own, false, f.backend->secondToken())).isSuccess());
        QCOMPARE(f.lastBody(u"/video/clips/%1/consent"_s.arg(own)), (QJsonObject{{u"approved"_s, false}}));
        QVERIFY(f.run(f.service.getExportUrl(own, f.token)).data()->value(u"export_url"_s).isString());

        // Someone else's clip: no consent, no export, but hiding works.
        const auto other = f.clips().order.at(1);
        const auto refused = f.run(f.service.updateConsent(other, true, f.token));
        QCOMPARE(refused.errorMessage(), std::optional<QString>(u"Only the people in this clip can do that"_s));
        QVERIFY(f.run(f.service.markNotInterested(other, f.token)).isSuccess());
        QCOMPARE(f.lastBody(u"/video/clips/%1/not-interested"_s.arg(other)), QJsonObject());
        QVERIFY(f.run(f.service.hideCreator(other, f.token)).isSuccess());
        // The hidden clip stood second in the order, so the first page is where it would show up.
        const auto page = f.run(f.service.getFeed(std::nullopt, f.token));
        for (const auto &clip : page.data()->clips)
            QVERIFY(clip.clipId != other);
    }

    void offlineAndExpiredSendNothing()
    {
        ClipsFixture f;
        f.connectivity->setOnline(false);
        QCOMPARE(f.run(f.service.getFeed(std::nullopt, f.token)).errorMessage(),
                 std::optional<QString>(u"No Internet Connection"_s));
        // The short id is well formed, so the error comes from the connection and not from the id
        // check.
        QCOMPARE(f.run(f.service.likeClip(u"c"_s, std::nullopt, f.token)).errorMessage(),
                 std::optional<QString>(u"No Internet Connection"_s));
        f.connectivity->setOnline(true);
        // The connection is back before this call, which leaves the token, already 60 past its
        // expiry, as the reason for the refusal.
        const auto expired = f.backend->demoToken(-60);
        QCOMPARE(f.run(f.service.hideCreator(u"c"_s, expired)).errorMessage(),
                 std::optional<QString>(u"Token expired"_s));
        QVERIFY(f.backend.http().requests().isEmpty());
    }
};

// No GUI is needed, so a core application is enough. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestClipService)
#include "tst_clip_service.moc"
