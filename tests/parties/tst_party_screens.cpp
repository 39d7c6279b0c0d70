/*
 * These tests load the join-by-code and invites screens, once with content and once in the error
 * or empty state. Parties and messages are written straight to the backend by one user, and the
 * screen is then loaded as another, so it must fetch what it shows. Each test waits for the state
 * it expects, checks the texts and ends by requiring that QML gave no warnings.
 */
#include "parties_fixture.h"
#include "qml_load_helper.h"
#include "routes_direct_messages.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The party screens load offscreen without a warning and show what their
// controllers hold.
class TestPartyScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartiesFixture> f;

private Q_SLOTS:
    // A new fixture for each test keeps one test's parties, messages and sign-in out of the next,
    // which the error and empty cases depend on.
    void init() { f = std::make_unique<PartiesFixture>(); }
    void cleanup() { f.reset(); }

    void joinByCodeShowsThePartyBeforeJoining()
    {
        // The demo user leads the party and the friend views it, so the leader text names somebody
        // other than the viewer. The friend is never added as a member, which is why the join
        // button is expected.
        const auto partyId = f->parties().createParty(f->backend->demo().userId, u"bible_study"_s);
        f->signInAsFriend();
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Parties"_s, u"PartyJoinByCodeScreen"_s,
                                                             {{u"shareCode"_s, f->parties().party(partyId)->shareCode}},
                                                             u"party_join_by_code"_s));
        QVERIFY(page);
        QVERIFY(f->runUntil([&] { return itemByName(page, u"partyCard"_s)->isVisible(); }));
        QVERIFY(itemByName(page, u"joinButton"_s)->isVisible());
        QCOMPARE(itemByName(page, u"leaderText"_s)->property("text").toString(), u"Led by Demo User"_s);
        QVERIFY(!itemByName(page, u"errorState"_s)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // Nobody signs in here, and the expected text is about logging in, not about the code, for
    // which no party was made.
    void joinByCodeError()
    {
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Parties"_s, u"PartyJoinByCodeScreen"_s,
                                                             {{u"shareCode"_s, u"ABC123"_s}},
                                                             u"party_join_by_code_error"_s));
        QVERIFY(page);
        QVERIFY(f->runUntil([&] { return itemByName(page, u"errorState"_s)->isVisible(); }));
        QCOMPARE(itemByName(page, u"errorText"_s)->property("text").toString(),
                 u"Please log in first to join a party."_s);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    void invitesListAndEmptyState()
    {
        const auto me = f->backend->second().userId;
        const auto party = f->parties().createParty(f->backend->demo().userId, u"bible_study"_s);
        auto *messages = f->backend->area<standin::DirectMessagesArea>();
        // An invite is an ordinary direct message: a fixed prefix followed by JSON with the
        // party's id and intent. The id replaces %1, so an id of p1 would give "party_id":"p1". It
        // is posted before the screen loads, so the invite is already there to be found.
        messages->post(messages->directChannel(f->backend->demo().userId, me), f->backend->demo().userId,
                       u"__PARTY_INVITE__{\"party_id\":\"%1\",\"intent\":\"bible_study\"}"_s.arg(party));
        f->signInAsFriend();
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Parties"_s, u"PartyInvitesScreen"_s, {}, u"party_invites"_s));
        QVERIFY(page);
        // The card is absent until an invite has arrived, so this wait tests for null. It comes
        // first because the next one dereferences its item at once.
        QVERIFY(f->runUntil([&] { return itemByName(page, u"inviteCard"_s) != nullptr; }));
        QVERIFY(f->runUntil([&] { return itemByName(page, u"joinButton"_s)->isVisible(); }));
        QCOMPARE(itemByName(page, u"inviteSubtitle"_s)->property("text").toString(), u"From Demo User"_s);
        QVERIFY(!itemByName(page, u"emptyState"_s)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // No invite is posted in this test, so the list has nothing to show. The empty state must
    // exist from the load on, as the wait looks only at its visibility.
    void invitesEmpty()
    {
        f->signInAsFriend();
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.Parties"_s, u"PartyInvitesScreen"_s, {}, u"party_invites_empty"_s));
        QVERIFY(page);
        QVERIFY(f->runUntil([&] { return itemByName(page, u"emptyState"_s)->isVisible(); }));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestPartyScreens)
#include "tst_party_screens.moc"
