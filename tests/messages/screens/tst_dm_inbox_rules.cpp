/*
 * Checks the texts, filtering and ordering behind the inbox, the recipient list for a new
 * conversation, and the signals its list model sends. The data is built in memory by two small
 * helpers, and most results are compared as lists of ids, so a wrong order fails as clearly as a
 * missing entry. The table-driven tests run once per row of the function with the matching name.
 * Rules that depend on time get the current moment as an argument, which keeps ages and sort order
 * repeatable.
 */
#include "channel_list_model.h"
#include "dm_compose_picker.h"
#include "dm_inbox_rules.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

// The id doubles as the name, so a search by name and a comparison by id work on the same word.
// Empty content leaves the last message unset, as in a channel where nobody has written yet. The
// time is set separately, so such a channel also needs nullopt for it. The default sender differs
// from "me", which makes messages count as someone else's.
DMChannel channelOf(const QString &id, const QString &content, qint64 unread, std::optional<QDateTime> at,
                    const QString &sender = u"u-other"_s, bool group = false)
{
    DMChannel channel;
    channel.channelId = id;
    channel.channelArn = u"arn/"_s + id;
    channel.name = id;
    channel.isGroupChat = group;
    if (!content.isEmpty())
        channel.lastMessage = DMMessagePreview{content, sender};
    channel.lastMessageAt = at;
    channel.unreadCount = unread;
    return channel;
}

// Two rows with the same id can differ only in their preview, so a new preview is what turns a
// kept row into a changed one.
ChannelListModel::Row rowOf(const QString &id, const QString &preview = {})
{
    ChannelListModel::Row row;
    row.channelId = id;
    row.title = id;
    row.preview = preview;
    return row;
}

// Collects the ids in row order, so one comparison covers both which rows exist and where they
// stand.
QStringList idsOf(const ChannelListModel &model)
{
    QStringList ids;
    for (const auto &row : model.rows())
        ids.append(row.channelId);
    return ids;
}

} // namespace

// The inbox's pure decisions and its list model.
class TestDmInboxRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Special messages are a marker followed by an optional JSON tail. The rows cover each marker
    // with a readable tail, a missing one or a broken one, because the inbox must show some text
    // in all these cases.
    void previewText_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        // QString() is null, not just empty, and the test turns it into nullopt. This row
        // therefore stands for a channel without a last message.
        QTest::newRow("empty") << QString() << u"No messages yet"_s;
        QTest::newRow("plain, markup kept") << u"<b>hi</b>"_s << u"<b>hi</b>"_s;
        QTest::newRow("clip request") << u"__CLIP_REQUEST__{}"_s << u"Wants to share a conversation clip"_s;
        QTest::newRow("clip approved") << u"__CLIP_APPROVED__c1"_s << u"Approved your clip"_s;
        QTest::newRow("clip declined") << u"__CLIP_DECLINED__c1"_s << u"Declined your clip"_s;
        QTest::newRow("disbanded") << u"__PARTY_DISBANDED__{}"_s << u"Party has been disbanded"_s;
        QTest::newRow("invite bible") << u"__PARTY_INVITE__{\"intent\":\"bible_study\"}"_s
                                      << u"🎉 Party invite: Group Bible Study"_s;
        QTest::newRow("invite support") << u"__PARTY_INVITE__{\"intent\":\"emotional_support\"}"_s
                                        << u"🎉 Party invite: Emotional Support & Prayer"_s;
        // A readable invite with an unfamiliar intent gets the general name, while the unreadable
        // tail in the next row drops the name altogether.
        QTest::newRow("invite unknown intent")
            << u"__PARTY_INVITE__{\"intent\":\"knitting\"}"_s << u"🎉 Party invite: Fellowship"_s;
        QTest::newRow("invite unreadable") << u"__PARTY_INVITE__nope"_s << u"🎉 Party invite"_s;
        QTest::newRow("voice alone") << u"__AUDIO__"_s << u"🎤 Voice message"_s;
        QTest::newRow("voice duration") << u"__AUDIO__{\"duration_seconds\":75}"_s << u"🎤 Voice message (1m 15s)"_s;
        QTest::newRow("voice duration past any integer")
            << u"__AUDIO__{\"duration_seconds\":1e300}"_s << u"🎤 Voice message"_s;
        // Fifty characters is the longest transcript shown whole. With 51, the first 50 are kept
        // and three dots follow.
        QTest::newRow("voice transcript 50") << u"__AUDIO__{\"transcript\":\"%1\"}"_s.arg(QString(50, u'a'))
                                             << u"🎤 Voice message: "_s + QString(50, u'a');
        QTest::newRow("voice transcript 51") << u"__AUDIO__{\"transcript\":\"%1\"}"_s.arg(QString(51, u'a'))
                                             << u"🎤 Voice message: "_s + QString(50, u'a') + u"..."_s;
        QTest::newRow("missed audio") << u"__CALL__{\"call_type\":\"audio\",\"status\":\"missed\"}"_s
                                      << u"📞 Missed audio call"_s;
        // Without a call_type the call counts as video, as the completed 75 second call below also
        // shows.
        QTest::newRow("cancelled video") << u"__CALL__{\"status\":\"cancelled\"}"_s << u"📹 Cancelled video call"_s;
        // A missing duration counts as zero, and zero is left out instead of being shown in
        // brackets.
        QTest::newRow("completed 0 s") << u"__CALL__{\"call_type\":\"audio\",\"status\":\"completed\"}"_s
                                       << u"📞 Audio call"_s;
        QTest::newRow("completed 75 s") << u"__CALL__{\"status\":\"completed\",\"duration_seconds\":75}"_s
                                        << u"📹 Video call (1m 15s)"_s;
        QTest::newRow("call no json") << u"__CALL__oops"_s << u"Call"_s;
        // Past every integer: no duration, and no undefined conversion (the
        // sanitized run watches this one).
        QTest::newRow("voice 1e300 s") << u"__AUDIO__{\"duration_seconds\":1e300}"_s << u"🎤 Voice message"_s;
        // An impossible duration costs a call its whole description and leaves the same bare word
        // as an unreadable tail. A voice note loses only the duration.
        QTest::newRow("call -1e300 s") << u"__CALL__{\"status\":\"completed\",\"duration_seconds\":-1e300}"_s
                                       << u"Call"_s;
        QTest::newRow("image") << u"__IMAGE__{\"url\":\"https://x/y.jpg\"}"_s << u"📷 Photo"_s;
    }
    void previewText()
    {
        QFETCH(QString, content);
        QFETCH(QString, preview);
        // Only a null string becomes nullopt; an empty but non-null one would be passed on as real
        // content.
        QCOMPARE(DmInboxRules::previewText(content.isNull() ? std::nullopt : std::optional(content)), preview);
    }

    void agoText_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        // A negative age means a time later than now, which must not appear as a negative count.
        QTest::newRow("future") << qint64(-30) << u"Just now"_s;
        QTest::newRow("59 s") << qint64(59) << u"Just now"_s;
        // Units are rounded down: 3599 seconds are 59 whole minutes, and one second more makes an
        // hour. In the same way 20 days give 2 weeks, since 20 / 7 leaves a remainder.
        QTest::newRow("59m59s") << qint64(59 * 60 + 59) << u"59m ago"_s;
        QTest::newRow("60 m") << qint64(3600) << u"1h ago"_s;
        QTest::newRow("6d23h") << qint64((6 * 24 + 23) * 3600) << u"6d ago"_s;
        QTest::newRow("7 d") << qint64(7 * 86400) << u"1w ago"_s;
        QTest::newRow("20 d") << qint64(20 * 86400) << u"2w ago"_s;
    }
    void agoText()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
        QCOMPARE(DmInboxRules::agoText(now.addSecs(-secondsAgo), now), text);
        QCOMPARE(DmInboxRules::agoText(std::nullopt, now), QString());
    }

    void badgeAndInviteCount()
    {
        QCOMPARE(DmInboxRules::badgeText(99), u"99"_s);
        QCOMPARE(DmInboxRules::badgeText(100), u"99+"_s);
        const QDateTime now = QDateTime::currentDateTime();
        // Each channel after the first misses one condition for the count: the second invite is
        // the user's own, the third has nothing unread, and the fourth is no invite despite its 3
        // unread messages. That leaves 1.
        const QList<DMChannel> channels{
            channelOf(u"theirs"_s, u"__PARTY_INVITE__{}"_s, 1, now),
            channelOf(u"mine"_s, u"__PARTY_INVITE__{}"_s, 1, now, u"me"_s),
            channelOf(u"read"_s, u"__PARTY_INVITE__{}"_s, 0, now),
            channelOf(u"text"_s, u"hello"_s, 3, now),
        };
        QCOMPARE(DmInboxRules::partyInviteCount(channels, u"me"_s), 1);
        // The filter lists every invite, read or own.
        QCOMPARE(DmInboxRules::visibleChannels(channels, DmInboxRules::kFilterPartyInvites, {}).size(), 3);
    }

    void filterSearchAndSort()
    {
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
        // Listed out of order on purpose, so the expected results can only come from sorting.
        // "walk" occurs in the last message of "Old" and in the name of "Walkers"; neither has
        // unread messages.
        const QList<DMChannel> channels{
            channelOf(u"Old"_s, u"walk tomorrow"_s, 0, now.addDays(-3)),
            channelOf(u"Never"_s, QString(), 0, std::nullopt),
            channelOf(u"New"_s, u"hi"_s, 2, now),
            channelOf(u"Walkers"_s, u"x"_s, 0, now.addDays(-1), u"u-other"_s, true),
        };
        const auto names = [](const QList<DMChannel> &list) {
            QStringList ids;
            for (const auto &c : list)
                ids.append(c.channelId);
            return ids;
        };
        // Newest first: now, one day ago, three days ago. The channel without a time goes last.
        QCOMPARE(names(DmInboxRules::visibleChannels(channels, DmInboxRules::kFilterAll, {})),
                 (QStringList{u"New"_s, u"Walkers"_s, u"Old"_s, u"Never"_s}));
        QCOMPARE(names(DmInboxRules::visibleChannels(channels, DmInboxRules::kFilterUnread, {})),
                 QStringList{u"New"_s});
        // A search looks at every channel whatever the filter: a group's name
        // and contents.
        QCOMPARE(names(DmInboxRules::visibleChannels(channels, DmInboxRules::kFilterUnread, u"walk"_s)),
                 (QStringList{u"Walkers"_s, u"Old"_s}));
    }

    void composeRecipientsAndGroupName()
    {
        const QDateTime now = QDateTime::currentDateTime();
        auto withFriend = channelOf(u"c1"_s, u"hi"_s, 0, now);
        withFriend.participants = {DMParticipant{u"me"_s, u"Me"_s, {}, false},
                                   DMParticipant{u"ada"_s, u"Ada"_s, {}, true}};
        // A channel whose only participant is the user still yields an entry, the user's own. The
        // one without participants below yields none.
        auto alone = channelOf(u"c2"_s, u"hi"_s, 0, now);
        alone.participants = {DMParticipant{u"me"_s, u"Me"_s, {}, false}};
        auto empty = channelOf(u"c3"_s, u"hi"_s, 0, now);
        auto group = channelOf(u"g"_s, u"hi"_s, 0, now, {}, true);
        group.participants = withFriend.participants;
        // The id is taken from either "user_id" or "id". A contact with neither is skipped, since
        // nobody could be addressed by it.
        const QVariantList contacts{QVariantMap{{u"user_id"_s, u"bo"_s}, {u"name"_s, u"Bo"_s}},
                                    QVariantMap{{u"name"_s, u"No id"_s}},
                                    QVariantMap{{u"id"_s, u"ada"_s}, {u"name"_s, u"Ada again"_s}}};
        FriendInfo ada{u"ada"_s, u"Ada"_s, u"F"_s, {}};
        FriendInfo cy{u"cy"_s, u"Cy"_s, QString(), {}};
        // Channels come first, then contacts, then friends, and the first entry for an id wins. So
        // "ada" appears once although all three sources have her, and she keeps the channel
        // address and online state that only the channel entry carries. The group adds no one.
        const auto entries = DmInboxRules::composeRecipients({withFriend, group, alone, empty}, contacts, {ada, cy},
                                                             u"me"_s);
        QStringList ids;
        for (const auto &entry : entries)
            ids.append(entry.toMap().value(u"id"_s).toString());
        QCOMPARE(ids, (QStringList{u"ada"_s, u"me"_s, u"bo"_s, u"cy"_s}));
        QCOMPARE(entries.at(0).toMap().value(u"channelArn"_s).toString(), u"arn/c1"_s);
        QCOMPARE(entries.at(0).toMap().value(u"isOnline"_s).toBool(), true);

        QCOMPARE(DmInboxRules::defaultGroupName({u"A"_s, u"B"_s}), u"A, B"_s);
        // Three names are spelled out and the rest counted: 5 - 3 = 2.
        QCOMPARE(DmInboxRules::defaultGroupName({u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}), u"A, B, C +2 more"_s);
    }

    void pickerKeepsSelectionThroughSearch()
    {
        DmComposePicker picker;
        picker.setRecipients({QVariantMap{{u"id"_s, u"a"_s}, {u"name"_s, u"Ann"_s}},
                              QVariantMap{{u"id"_s, u"b"_s}, {u"name"_s, u"Bob"_s}},
                              QVariantMap{{u"id"_s, u"c"_s}, {u"name"_s, u"Cat"_s}}});
        QCOMPARE(picker.title(), u"New Message"_s);
        picker.toggle(u"c"_s);
        picker.toggle(u"a"_s);
        // The search ignores case and matches only "Cat". Ann is now hidden but stays selected, so
        // the title still counts 2.
        picker.setSearchText(u"CA"_s);
        QCOMPARE(picker.filtered().size(), 1);
        QCOMPARE(picker.title(), u"New Message (2 selected)"_s);
        // Handed over in list order, not in the order of tapping.
        QCOMPARE(picker.selected().at(0).toMap().value(u"id"_s).toString(), u"a"_s);
        picker.setSearchText(u"zz"_s);
        QCOMPARE(picker.emptyText(), u"No contacts found"_s);
    }

    // The model applies a new list as moves, inserts, removals and changes,
    // never a reset.
    void modelAppliesDiffs()
    {
        ChannelListModel model;
        // The tester follows every signal and reports a model that breaks its own row bookkeeping
        // as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies are connected before the first list is applied, so even filling the empty
        // model must do without a reset.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.apply({rowOf(u"a"_s), rowOf(u"b"_s), rowOf(u"c"_s), rowOf(u"d"_s)});
        // A new message in "c" brings it to the top.
        model.apply({rowOf(u"c"_s, u"new"_s), rowOf(u"a"_s), rowOf(u"b"_s), rowOf(u"d"_s)});
        QCOMPARE(idsOf(model), (QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s}));
        // One move is enough: taking "c" from third place to the top shifts "a" and "b" down by
        // itself. The one change is the new preview of "c".
        QCOMPARE(moves.size(), 1);
        QCOMPARE(changes.size(), 1);
        // Mixes everything in one step: "e" is inserted, "b" and "c" are removed, and "a" and "d"
        // swap their order.
        model.apply({rowOf(u"e"_s), rowOf(u"d"_s), rowOf(u"a"_s)});
        QCOMPARE(idsOf(model), (QStringList{u"e"_s, u"d"_s, u"a"_s}));
        model.apply({});
        QCOMPARE(model.count(), 0);
        QCOMPARE(resets.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDmInboxRules)
#include "tst_dm_inbox_rules.moc"
