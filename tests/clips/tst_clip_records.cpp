/*
 * Checks how clip records are read from JSON, written back and copied, and which render states
 * count as finished. Reading is lenient about missing keys, which get defaults, but throws on
 * values of the wrong type, and a page of the feed fails as a whole if one of its clips does. No
 * network or player is involved; only the clock is replaced, for the test that lets a creation
 * time fall back to it.
 */
#include "clips/clip_models.h"

#include "manual_clock.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestClipRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clipDefaultsAndCounts()
    {
        ManualClockGuard clock;
        // The count 12.9 is cut to 12, the whole number 7 is read as a double, and a date that
        // cannot be parsed is replaced by the clock's current time.
        const auto clip = ClipItem::fromJson(parse(R"({"view_count":12.9,"duration_s":7,"created_at":"later"})"));
        QCOMPARE(clip.clipId, QString());
        QCOMPARE(clip.viewCount, 12);
        QCOMPARE(clip.durationS, 7.0);
        QCOMPARE(clip.createdAt.toMSecsSinceEpoch(), clock->nowMs());
        const auto json = clip.toJson();
        QVERIFY(!json.contains(u"impression_id"_s));
        // The count of keys excludes impression_id, which is written only when the clip has one. A
        // new field in the JSON form changes this number.
        QCOMPARE(json.size(), 19);
        QCOMPARE(json.value(u"duration_s"_s).toDouble(), 7.0);

        const auto withImpression = ClipItem::fromJson(parse(R"({"clip_id":"c","impression_id":"i-1"})"));
        QCOMPARE(withImpression.toJson().value(u"impression_id"_s).toString(), u"i-1"_s);
        // A number is not turned into text, nor the text "3" into a number; both are refused.
        QVERIFY_THROWS_EXCEPTION(std::exception, ClipItem::fromJson(parse(R"({"clip_id":3})")));
        QVERIFY_THROWS_EXCEPTION(std::exception, ClipItem::fromJson(parse(R"({"like_count":"3"})")));
    }

    void clipCopyWith()
    {
        const auto clip = ClipItem::fromJson(
            parse(R"({"clip_id":"c","like_count":4,"consent_status":"consent_pending","user_liked":false})"));
        // The arguments are consent status, like count and liked flag, by position. An empty
        // optional keeps the clip's own value, so only the flag changes here.
        const auto liked = clip.copyWith(std::nullopt, std::nullopt, true);
        QVERIFY(liked.userLiked);
        QCOMPARE(liked.likeCount, 4);
        QCOMPARE(liked.consentStatus, u"consent_pending"_s);
        // copyWith() returns a new record and leaves the source as it was.
        QVERIFY(!clip.userLiked);
        const auto approved = clip.copyWith(u"approved"_s, 5);
        QCOMPARE(approved.consentStatus, u"approved"_s);
        QCOMPARE(approved.likeCount, 5);
        QCOMPARE(approved.clipId, u"c"_s);
    }

    void feedPages_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("clips"); // -1: the parse fails
        QTest::addColumn<bool>("last");
        // A page without a cursor is the last one, and an answer without any keys is an empty last
        // page, not an error.
        QTest::newRow("no clips key") << QByteArray("{}") << 0 << true;
        QTest::newRow("with cursor") << QByteArray(R"({"clips":[{"clip_id":"a"},{"clip_id":"b"}],"next_token":"n"})")
                                     << 2 << false;
        QTest::newRow("numeric algorithm") << QByteArray(R"({"clips":[],"algorithm":3})") << -1 << true;
        QTest::newRow("bad element") << QByteArray(R"({"clips":[{"clip_id":"a"},7]})") << -1 << true;
    }
    void feedPages()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, clips);
        QFETCH(bool, last);
        // The "last" column has no meaning for rows that fail, so it is left unchecked.
        if (clips < 0) {
            QVERIFY_THROWS_EXCEPTION(std::exception, ClipFeedResponse::fromJson(parse(json)));
            return;
        }
        const auto page = ClipFeedResponse::fromJson(parse(json));
        QCOMPARE(page.clips.size(), clips);
        QCOMPARE(!page.nextToken.has_value(), last);
    }

    void renderStates()
    {
        QVERIFY(ClipRenderState::isTerminal(u"completed"_s));
        QVERIFY(ClipRenderState::isTerminal(u"failed"_s));
        QVERIFY(!ClipRenderState::isTerminal(u"rendering"_s));
        // An empty state is not terminal, so a clip whose state is not known yet counts as
        // unfinished.
        QVERIFY(!ClipRenderState::isTerminal(QString()));
    }
};

QTEST_GUILESS_MAIN(TestClipRecords)
#include "tst_clip_records.moc"
