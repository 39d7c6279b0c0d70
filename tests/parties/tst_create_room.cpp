#include "create_room_controller.h"

#include "parties_fixture.h"
#include "platform/share_service.h"
#include "platform/url_opener.h"
#include "routes_video_rooms.h"
#include "shell/deep_link_service.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Records the addresses it is asked to open.
class RecordingUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

class TestCreateRoom : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartiesFixture> f;
    // Works on services owned by the fixture above, so it must be destroyed before the fixture.
    std::unique_ptr<CreateRoomController> c;
    std::unique_ptr<QSignalSpy> messages;

    RecordingShareService &share() { return f->services.shareService(); }
    // Takes the first argument of each recorded emission, in order. The spy lives for the whole
    // test, so the list keeps growing and later checks see earlier messages too.
    QStringList messageTexts() const
    {
        QStringList out;
        for (const auto &m : *messages)
            out.append(m.first().toString());
        return out;
    }
    QList<standin::Request> creations() { return f->backend.http().requestsTo(u"/video/room/create"_s); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PartiesFixture>();
        f->signInAsDemo();
        c = std::make_unique<CreateRoomController>();
        c->setServices(&f->services.root());
        messages = std::make_unique<QSignalSpy>(c.get(), &CreateRoomController::message);
    }
    void cleanup()
    {
        // Reverse order of init(): the spy watches the controller, and the controller uses the
        // fixture's services.
        messages.reset();
        c.reset();
        f.reset();
    }

    void nameRules_data()
    {
        // An empty error means the name is accepted. Length is judged after trimming, and 3 to 49
        // characters pass: "  ab  " is six characters long but counts as two, while 49 letters
        // between blanks are 51 characters and still pass.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString() << u"Please enter a group name"_s;
        QTest::newRow("blanks") << u"   "_s << u"Please enter a group name"_s;
        QTest::newRow("two letters in blanks") << u"  ab  "_s << u"Group name must be at least 3 characters"_s;
        QTest::newRow("three letters in blanks") << u"  abc  "_s << QString();
        QTest::newRow("49") << QString(49, u'x') << QString();
        QTest::newRow("50") << QString(50, u'x') << u"Group name must be less than 50 characters"_s;
        QTest::newRow("49 in blanks") << u" "_s + QString(49, u'x') + u" "_s << QString();
    }
    void nameRules()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QCOMPARE(CreateRoomController::nameError(typed), error);
    }

    void codeAndLinkTexts()
    {
        QCOMPARE(CreateRoomController::inviteCodeFor(u"3f2a9c1e-77aa-4bcd"_s), u"3F2A9C1E"_s);
        // An id shorter than eight characters is used whole.
        QCOMPARE(CreateRoomController::inviteCodeFor(u"abc"_s), u"ABC"_s);
        QCOMPARE(CreateRoomController::groupLinkFor(u"https://app.example"_s, u"room-1"_s),
                 u"https://app.example/room/room-1"_s);
        // A trailing slash on the origin is not doubled, and a blank in the id is percent-encoded.
        QCOMPARE(CreateRoomController::groupLinkFor(u"https://app.example/"_s, u"a b"_s),
                 u"https://app.example/room/a%20b"_s);
        // An id that would climb out of the /room/ path gives no link at all.
        QVERIFY(CreateRoomController::groupLinkFor(u"https://app.example"_s, u"../x"_s).isEmpty());
        QVERIFY(CreateRoomController::publicWebOrigin().startsWith(u"https://"_s));
        QVERIFY(!CreateRoomController::publicWebOrigin().endsWith(u'/'));
        QCOMPARE(CreateRoomController::shareText(u"Grace"_s, u"https://x/room/r"_s, u"ROOM1234"_s),
                 u"Join my group \"Grace\" on Tovana!\n\nhttps://x/room/r\n\nGroup code: ROOM1234"_s);
        QCOMPARE(CreateRoomController::setupUrl().toString(),
                 u"https://"_s + DeepLinkService::siteHost() + u"/setup/"_s);
    }

    // A refused name changes nothing and sends nothing; Enter twice creates
    // one group, named by the trimmed text; code, link and share agree.
    void createsOnceAndHandsOutCodeAndLink()
    {
        c->create(u" ab "_s);
        QCOMPARE(messageTexts(), QStringList{u"Group name must be at least 3 characters"_s});
        QVERIFY(!c->isCreating());

        c->create(u"  Grace Church  "_s);
        // Arrives while the first request is still under way. The single logged request below
        // shows that neither this call nor the refused name sent anything.
        c->create(u"  Grace Church  "_s);
        QVERIFY(c->isCreating());
        QVERIFY(f->runUntil([&] { return c->isCreated(); }));
        QCOMPARE(creations().size(), 1);
        QCOMPARE(c->groupName(), u"Grace Church"_s);
        QCOMPARE(c->avatarLetter(), u"G"_s);
        // Looks at the room the backend stored, not just at what the controller reports.
        const auto *room = f->backend->area<standin::VideoRoomsArea>()->room(c->roomId());
        QVERIFY(room);
        QCOMPARE(room->roomName, u"Grace Church"_s);
        QVERIFY(room->isPublic);
        QCOMPARE(c->inviteCode(), c->roomId().left(8).toUpper());
        QCOMPARE(c->groupLink(), CreateRoomController::publicWebOrigin() + u"/room/"_s + c->roomId());

        QSignalSpy confirmations(c.get(), &CreateRoomController::confirmed);
        c->copyCode();
        c->copyLink();
        c->share();
        QCOMPARE(share().copied, (QStringList{c->inviteCode(), c->groupLink()}));
        QCOMPARE(share().shared.size(), 1);
        QCOMPARE(share().shared.first().subject, u"Join my Tovana group"_s);
        QCOMPARE(share().shared.first().text,
                 CreateRoomController::shareText(u"Grace Church"_s, c->groupLink(), c->inviteCode()));
        // Three actions but two confirmations: copying confirms, sharing does not.
        QCOMPARE(confirmations.size(), 2);
        QCOMPARE(confirmations.at(0).first().toString(), u"Group code copied!"_s);
        QCOMPARE(confirmations.at(1).first().toString(), u"Link copied!"_s);
        // Still only the refusal of " ab " from the start, so the successful creation and the
        // copies added no message.
        QCOMPARE(messageTexts().size(), 1);

        auto opener = std::make_shared<RecordingUrlOpener>();
        UrlOpener::setInstance(opener);
        c->openSetupPage();
        // The opener is restored before the comparison because a failing QCOMPARE returns from the
        // function at once, which would leave the recorder installed. The local shared pointer
        // keeps the recorded addresses readable.
        UrlOpener::setInstance(nullptr);
        QCOMPARE(opener->opened, QList<QUrl>{CreateRoomController::setupUrl()});
    }

    // Every failure leaves the form as it was, with the create call's own
    // toast first where it tells one.
    void failures()
    {
        f->backend.http().script("POST", u"/video/room/create"_s,
                                 standin::Response::error(400, u"room_name is taken"_s));
        c->create(u"Grace Church"_s);
        QVERIFY(f->runUntil([&] { return !c->isCreating(); }));
        QVERIFY(!c->isCreated());
        // The backend's own wording, "room_name is taken", appears in neither text: the toast and
        // the controller's message each use a fixed sentence.
        QCOMPARE(f->toastTexts(), QStringList{u"Failed to create room"_s});
        QCOMPARE(messageTexts(), QStringList{u"Failed to create group. Please try again."_s});

        // Both the identity and the stored token are cleared, and the save is settled first, so
        // create() finds no sign-in left.
        f->identity->signedIn = false;
        PartiesFixture::settle(f->services.root().preferences().saveUserToken(QString()));
        c->create(u"Grace Church"_s);
        QVERIFY(f->runUntil([&] { return !c->isCreating(); }));
        QCOMPARE(messageTexts().last(), u"Please sign in to create a group"_s);
        // The count stays at the one refused request from above, so the signed-out attempt ended
        // before anything was sent.
        QCOMPARE(creations().size(), 1);
    }
};

QTEST_MAIN(TestCreateRoom)
#include "tst_create_room.moc"
