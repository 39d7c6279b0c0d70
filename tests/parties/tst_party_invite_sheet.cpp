/*
 * Drives a PartyInviteSheetController against the fixture's backend and checks what it exposes:
 * the filtered friend rows, the state of a row and the share link. Before a test runs, init()
 * makes the demo and second accounts friends, signs in the demo account and creates the party that
 * openSheet() hands to the sheet. openSheet() waits for the friends to load, so tests can read
 * rows straight away. Sent invitations are counted in the backend's own list, and copied or shared
 * text in a recording share service.
 */
#include "parties_fixture.h"

#include "party_invite_sheet_controller.h"
#include "platform/share_service.h"
#include "routes_friends.h"
#include "shell/deep_link_service.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The invite sheet against the stand-in: friends found by the search, each
// invited once per lobby, and the party's join link.
class TestPartyInviteSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartiesFixture> f;
    QString partyId;

    // Token, party, code and already invited friends are all set before start(), which begins
    // loading the friends. The defaults give a sheet with nobody invited and no share code.
    std::unique_ptr<PartyInviteSheetController> openSheet(const QStringList &invited = {},
                                                          const QString &shareCode = {})
    {
        auto sheet = std::make_unique<PartyInviteSheetController>();
        sheet->setServices(&f->services.root());
        sheet->setToken(f->backend->demoToken());
        sheet->setPartyId(partyId);
        sheet->setShareCode(shareCode);
        sheet->setInvitedUserIds(invited);
        sheet->start();
        f->runUntil([&] { return !sheet->isLoadingFriends(); });
        return sheet;
    }
    // Gives an empty map when the friend is not listed, so a state comparison then fails on an
    // empty string instead of crashing.
    static QVariantMap row(const PartyInviteSheetController &sheet, const QString &userId)
    {
        for (const auto &r : sheet.friends())
            if (r.toMap().value(u"userId"_s).toString() == userId)
                return r.toMap();
        return {};
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PartiesFixture>();
        // The friendship has to exist before a sheet loads its list. The "all" search case expects
        // two friends, so the backend holds another one besides this.
        f->backend->area<standin::FriendsArea>()->makeFriends(f->backend->demo().userId, f->backend->second().userId);
        f->signInAsDemo();
        partyId = f->parties().createParty(f->backend->demo().userId, u"make_friends"_s);
    }
    void cleanup() { f.reset(); }

    void searchIgnoresCase_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("found");
        QTest::newRow("all") << QString() << 2;
        QTest::newRow("capitals inside a name") << u"AMI"_s << 1;
        QTest::newRow("nobody") << u"zzz"_s << 0;
    }
    void searchIgnoresCase()
    {
        QFETCH(QString, query);
        QFETCH(int, found);
        auto sheet = openSheet();
        // Checked before the query is set, so that zero rows for "nobody" come from the filter and
        // not from a list that never loaded.
        QVERIFY(sheet->hasFriends());
        sheet->setSearchQuery(query);
        QCOMPARE(sheet->friends().size(), found);
    }

    // Two quick taps send one invitation; the lobby is told once, and the
    // next opening of the sheet shows the friend as invited.
    void invitesOncePerLobby()
    {
        const auto friendId = f->backend->second().userId;
        auto sheet = openSheet();
        QSignalSpy told(sheet.get(), &PartyInviteSheetController::invited);
        QCOMPARE(row(*sheet, friendId).value(u"state"_s).toString(), u"invite"_s);
        sheet->inviteFriend(friendId, u"Friend"_s);
        // The state changes within the call, before any answer arrives; this is what lets the
        // second tap be ignored.
        QCOMPARE(row(*sheet, friendId).value(u"state"_s).toString(), u"inviting"_s);
        sheet->inviteFriend(friendId, u"Friend"_s);
        QVERIFY(f->runUntil([&] { return told.count() == 1; }));
        QCOMPARE(row(*sheet, friendId).value(u"state"_s).toString(), u"invited"_s);
        QCOMPARE(f->parties().invites.size(), 1);
        QCOMPARE(f->toastTexts(), QStringList{u"Invite sent!"_s});

        // A new controller knows nothing of the first one's invitation; it learns of it only
        // through the ids passed in.
        auto again = openSheet({friendId});
        QCOMPARE(row(*again, friendId).value(u"state"_s).toString(), u"invited"_s);
        again->inviteFriend(friendId, u"Friend"_s);
        f->runUntil([] { return true; });
        QCOMPARE(f->parties().invites.size(), 1);
    }

    void shareLink_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("link");
        // Letters, digits, dash and underscore pass into the link with their case kept. "../x?y"
        // would alter the path and add a query, so it yields no link at all.
        QTest::newRow("code") << u"AbC-12_x"_s << u"https://"_s + DeepLinkService::webAppHost() + u"/join/AbC-12_x"_s;
        QTest::newRow("none yet") << QString() << QString();
        QTest::newRow("not a code") << u"../x?y"_s << QString();
    }
    void shareLink()
    {
        QFETCH(QString, code);
        QFETCH(QString, link);
        auto sheet = openSheet({}, code);
        QCOMPARE(sheet->shareLink(), link);
        auto recorder = std::make_shared<RecordingShareService>();
        // Installed after the sheet was opened, so the sheet has to use the share service in place
        // at the time of the tap.
        f->services.root().setShareService(recorder);
        sheet->copyLink();
        sheet->share();
        if (link.isEmpty()) {
            QVERIFY(recorder->copied.isEmpty());
            QVERIFY(recorder->shared.isEmpty());
            QVERIFY(!sheet->copied());
            return;
        }
        QCOMPARE(recorder->copied, QStringList{link});
        QCOMPARE(recorder->shared.size(), 1);
        QCOMPARE(recorder->shared.first().text, u"Join my party on Tovana! "_s + link);
        QCOMPARE(recorder->shared.first().subject, u"Join my Tovana party"_s);
        QVERIFY(sheet->copied());
        // copied() is a passing state on the virtual clock: once exactly kCopiedMs has gone by it
        // is false again.
        f->services.clock().advance(PartyInviteSheetController::kCopiedMs);
        QVERIFY(!sheet->copied());
    }

    void copiedOnlyWhenTheClipboardTookIt()
    {
        auto recorder = std::make_shared<RecordingShareService>();
        recorder->clipboardRefuses = true;
        f->services.root().setShareService(recorder);
        // The party's real code gives the sheet a link to copy, so copied() stays false because of
        // the refusal and not for want of a link.
        auto sheet = openSheet({}, f->parties().party(partyId)->shareCode);
        sheet->copyLink();
        QVERIFY(!sheet->copied());
    }
};

QTEST_MAIN(TestPartyInviteSheet)
#include "tst_party_invite_sheet.moc"
