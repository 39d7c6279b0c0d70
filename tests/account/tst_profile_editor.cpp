#include "account_profile_fixture.h"

#include "account/profile_edit_controller.h"
#include "account/profile_loader.h"
#include "platform/image_picker.h"
#include "routes_users.h"
#include "shell/app_navigator.h"

#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using Save = ProfileEditController::SaveState;

namespace {

// Tests declare their editor after the fixture, so the editor is destroyed first, while the
// services and the picker it was given as plain pointers still exist. Keep that order in new
// tests.
struct EditorFixture : AccountProfileFixture
{
    Preferences &preferences() { return services.root().preferences(); }
    // Gives a reference into the backend's live record, so a test can seed it before the load and
    // read it again after a save. The result of find() is dereferenced directly, so a record for
    // userId has to exist.
    standin::UsersArea::Person &me() { return *backend->area<standin::UsersArea>()->find(userId); }

    // An editor that has finished loading.
    std::unique_ptr<ProfileEditController> open()
    {
        // The services and the picker are handed over before start(), which begins the load.
        auto editor = std::make_unique<ProfileEditController>();
        editor->setServices(&services.root());
        editor->setImagePicker(&picker);
        editor->start();
        // qFatal ends the whole run instead of failing one test. QVERIFY cannot stand here, since
        // on failure it returns without a value and this function has to return an editor.
        if (!until([&] { return !editor->isLoading(); }))
            qFatal("the editor did not load");
        return editor;
    }

    // Lets the pause pass and waits for the save it starts to end.
    void saveNow(ProfileEditController &editor)
    {
        // Moving the clock by the full pause is enough however recent the last edit was.
        clock->advance(ProfileAutoSave::kDelayMs);
        // These three states are the ways a save can end; Idle and Saving keep the wait going. A
        // status that is already one of the three when the wait begins ends it at once, so the
        // tests call this once per editor.
        if (!until([&] {
                return editor.saveStatus() == Save::Saved || editor.saveStatus() == Save::SavedLocally
                       || editor.saveStatus() == Save::Pending;
            }))
            qFatal("the save did not end");
    }

    QList<standin::Request> createUserRequests() { return backend.http().requestsTo(u"/createUser"_s); }
    // The same address also takes the photo changes, as PUT, so both the method and the key are
    // checked. The test is for the key's presence and not for a value, because a cleared bio is
    // sent as an empty string.
    QList<standin::Request> bioUpdates()
    {
        QList<standin::Request> found;
        for (const auto &request : backend.http().requestsTo(u"/updateUserInfo"_s)) {
            if (request.method == "PATCH" && request.jsonBody().contains(u"bio"_s))
                found.append(request);
        }
        return found;
    }

    // The file name carries the width alone, so a second picture of the same width in one test
    // overwrites the first. The suffix makes QImage write a PNG, which lets photoUploaded() see
    // that the picker turned it into a JPEG.
    QString writePicture(int width, int height)
    {
        const auto path = pictures.filePath(u"picked_%1.png"_s.arg(width));
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        image.save(path);
        return path;
    }

    FakeImagePicker picker;
    // Deletes its directory along with the fixture, so paths from writePicture() must not be used
    // after that.
    QTemporaryDir pictures;
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with a new fixture where it uses one.
class TestProfileEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Name, handle and change date are seeded on both sides with different values, so the result
    // shows which side won: the backend. The record gets no bio here, so the stored one stands, as
    // do the stored email, photo address and interests.
    void loadPrecedence()
    {
        EditorFixture f;
        f.me().firstName = u"Backend"_s;
        f.me().lastName = u"Name"_s;
        f.me().handle = u"from_backend"_s;
        f.me().handleUpdatedAt = u"2025-01-02T03:04:05.678Z"_s;
        f.preferences().saveName(u"Stored Person"_s);
        f.preferences().setString(u"user_handle"_s, u"stored_handle"_s);
        f.preferences().setString(u"last_username_change_date"_s, u"2020-01-01T00:00:00.000Z"_s);
        f.preferences().setString(u"user_bio"_s, u"Stored bio"_s);
        f.preferences().saveEmail(u"me@example.com"_s);
        f.preferences().setString(u"profile_image_url"_s, u"https://images.example/me.jpg"_s);
        f.preferences().setStringList({u"Chess"_s});

        auto editor = f.open();
        QCOMPARE(editor->firstName(), u"Backend"_s);
        QCOMPARE(editor->lastName(), u"Name"_s);
        QCOMPARE(editor->username(), u"from_backend"_s);
        // The 678 milliseconds and the UTC zone have to survive the parsing.
        QCOMPARE(editor->lastUsernameChange(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
        QCOMPARE(editor->bio(), u"Stored bio"_s);
        QCOMPARE(editor->email(), u"me@example.com"_s);
        QCOMPARE(editor->profileImageUrl(), std::optional(u"https://images.example/me.jpg"_s));
        QCOMPARE(editor->interests(), QStringList{u"Chess"_s});
        // What the backend gave is stored for the next time.
        QCOMPARE(f.preferences().getName(), std::optional(u"Backend Name"_s));
        QCOMPARE(f.preferences().getString(u"user_handle"_s), std::optional(u"from_backend"_s));
        QCOMPARE(f.preferences().getString(u"last_username_change_date"_s),
                 std::optional(u"2025-01-02T03:04:05.678Z"_s));
        // Filling the fields from a load must not count as an edit, or opening the editor would
        // start a save.
        QCOMPARE(editor->saveStatus(), Save::Idle);
        QCOMPARE(editor->saveStatusText(), u"Your profile helps others connect with you"_s);
    }

    // With the record answered by 404, every field comes from the preferences. The stored full
    // name is cut at its first space, and the interests, of which none are stored, become the
    // three default ones.
    void loadFallsBackToTheStore()
    {
        EditorFixture f;
        f.backend.http().script("GET", u"/getUserInfo"_s, f.rawJson(404, R"({"error":"gone"})"));
        f.preferences().saveName(u"Ada King Lovelace"_s);
        f.preferences().setString(u"user_handle"_s, u"stored_handle"_s);
        f.preferences().setString(u"last_username_change_date"_s, u"2025-01-02T03:04:05.000Z"_s);
        auto editor = f.open();
        QCOMPARE(editor->firstName(), u"Ada"_s);
        QCOMPARE(editor->lastName(), u"King Lovelace"_s);
        QCOMPARE(editor->username(), u"stored_handle"_s);
        QVERIFY(editor->lastUsernameChange().has_value());
        QCOMPARE(editor->interests(), (QStringList{u"Technology"_s, u"Philosophy"_s, u"Music"_s}));
    }

    void nameSplitting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("one word") << u"Ada"_s << u"Ada"_s << QString();
        QTest::newRow("two words") << u"Ada Lovelace"_s << u"Ada"_s << u"Lovelace"_s;
        QTest::newRow("three words") << u"Ada King Lovelace"_s << u"Ada"_s << u"King Lovelace"_s;
    }
    void nameSplitting()
    {
        QFETCH(QString, stored);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // The result is optional: an empty stored name gives no value at all, while a single word
        // gives a first name and an empty last name. It is therefore verified before it is
        // dereferenced.
        const auto split = splitStoredName(stored);
        QVERIFY(split);
        QCOMPARE(split->first, first);
        QCOMPARE(split->last, last);
        QVERIFY(!splitStoredName(QString()));
    }

    // An empty last name from the backend is a valid answer. The stored full name is then "Solo",
    // with no trailing space that a later split would have to deal with.
    void backendFirstNameWithoutLastName()
    {
        EditorFixture f;
        f.me().firstName = u"Solo"_s;
        f.me().lastName.clear();
        auto editor = f.open();
        QCOMPARE(editor->lastName(), QString());
        QCOMPARE(f.preferences().getName(), std::optional(u"Solo"_s));
    }

    void burstOfTypingIsOneSave()
    {
        EditorFixture f;
        auto editor = f.open();
        QString typed;
        // Five letters, 200 ms apart. Each edit has to restart the pause, otherwise the first
        // letters would go out in a save of their own.
        for (const auto c : u"Grace"_s) {
            typed += c;
            editor->setFirstName(typed);
            f.clock->advance(200);
        }
        // The loop already moved the clock 200 ms past the last letter, so this brings it to
        // kDelayMs - 1, one millisecond before the save is due.
        f.clock->advance(ProfileAutoSave::kDelayMs - 201);
        // Real time for the event loop, so that a request started too early would have arrived
        // before the check that there is none.
        QTest::qWait(50);
        QVERIFY(f.createUserRequests().isEmpty());
        QCOMPARE(editor->saveStatus(), Save::Idle);
        f.saveNow(*editor);
        QCOMPARE(editor->saveStatus(), Save::Saved);
        QCOMPARE(editor->saveStatusText(), u"All changes saved"_s);
        QCOMPARE(f.createUserRequests().size(), 1);
        QCOMPARE(f.createUserRequests().first().jsonBody().value(u"first_name"_s).toString(), u"Grace"_s);
        QCOMPARE(f.me().firstName, u"Grace"_s);
        // The save also writes the interests, here the default ones the editor showed, though only
        // the name was edited.
        QCOMPARE(f.preferences().getStringList(),
                 std::optional(QStringList{u"Technology"_s, u"Philosophy"_s, u"Music"_s}));
    }

    // An emptied bio is a change like any other. It has to be stored as a present but empty value
    // and sent as an empty string; leaving it out would keep the old bio on the backend.
    void clearedBioIsSent()
    {
        EditorFixture f;
        f.preferences().setString(u"user_bio"_s, u"Old bio"_s);
        auto editor = f.open();
        editor->setBio(QString());
        f.saveNow(*editor);
        QCOMPARE(editor->saveStatus(), Save::Saved);
        QCOMPARE(f.preferences().getString(u"user_bio"_s), std::optional(QString()));
        QCOMPARE(f.bioUpdates().size(), 1);
        // The whole body is compared, so any extra field in a bio update fails the test.
        QCOMPARE(f.bioUpdates().first().jsonBody(), (QJsonObject{{u"user_id"_s, f.userId}, {u"bio"_s, QString()}}));
    }

    // Signing out clears the stored bio; the backend's record still holds it.
    void bioFromTheBackendRecord_data()
    {
        QTest::addColumn<QString>("backendBio"); // "-": the record has none
        QTest::addColumn<QString>("storedBio");  // "-": nothing stored
        QTest::addColumn<QString>("shown");
        QTest::newRow("signed in again") << u"Backend bio"_s << u"-"_s << u"Backend bio"_s;
        QTest::newRow("backend wins") << u"Backend bio"_s << u"Stale bio"_s << u"Backend bio"_s;
        // An empty bio in the record differs from a missing one: empty means the person cleared
        // it, so it replaces the stored text, while a missing key leaves the stored text alone.
        QTest::newRow("emptied on the backend") << QString() << u"Stale bio"_s << QString();
        QTest::newRow("record without a bio") << u"-"_s << u"Stored bio"_s << u"Stored bio"_s;
    }
    void bioFromTheBackendRecord()
    {
        QFETCH(QString, backendBio);
        QFETCH(QString, storedBio);
        QFETCH(QString, shown);
        EditorFixture f;
        if (backendBio != u"-"_s)
            f.me().summary.insert(u"bio"_s, backendBio);
        if (storedBio != u"-"_s)
            f.preferences().setString(u"user_bio"_s, storedBio);
        auto editor = f.open();
        QCOMPARE(editor->bio(), shown);
        // The bio shown is also written back, so a stale stored one does not return at the next
        // load.
        QCOMPARE(f.preferences().getString(u"user_bio"_s).value_or(QString()), shown);
    }

    // A bio the backend did not take is never called saved: it waits, is
    // sent again once the backend answers, and survives the editor closing.
    void failedBioUpdateIsSentLater()
    {
        EditorFixture f;
        auto editor = f.open();
        // One scripted refusal only: the retry further down gets the backend's ordinary answer.
        f.backend.http().script("PATCH", u"/updateUserInfo"_s, f.rawJson(500, R"({"error":"down"})"));
        editor->setBio(u"A new bio"_s);
        f.saveNow(*editor);
        QCOMPARE(editor->saveStatus(), Save::Pending);
        QCOMPARE(editor->saveStatusText(), u"Not sent yet: it will be sent when the connection is back"_s);
        QCOMPARE(editor->saveStatusKind(), u"pending"_s);
        // The new text goes into the preferences despite the refusal, with the unsent change under
        // its own key. That key is what marks the bio as still owed to the backend, so it must be
        // gone once the retry succeeds.
        QCOMPARE(f.preferences().getString(u"user_bio"_s), std::optional(u"A new bio"_s));
        QVERIFY(f.preferences().getString(u"pending_profile_change"_s));
        QVERIFY(!f.me().summary.contains(u"bio"_s));

        // The retry runs on the same hand-moved clock, so nothing is sent again until the clock
        // passes kRetryMs.
        f.clock->advance(ProfileAutoSave::kRetryMs);
        QVERIFY(f.until([&] { return editor->saveStatus() == Save::Saved; }));
        QCOMPARE(f.me().summary.value(u"bio"_s), u"A new bio"_s);
        QVERIFY(!f.preferences().getString(u"pending_profile_change"_s));
    }

    void keptChangeSentWhenTheEditorOpensAgain()
    {
        EditorFixture f;
        {
            auto editor = f.open();
            // Two refusals: one for the save below, one for the attempt the second editor makes
            // when it loads. The third editor's attempt then gets through.
            f.backend.http().script("PATCH", u"/updateUserInfo"_s, f.rawJson(503, R"({"error":"down"})"), 2);
            editor->setBio(u"Written offline"_s);
            f.saveNow(*editor);
            QCOMPARE(editor->saveStatus(), Save::Pending);
        }
        // The next start: another editor, the backend still refusing once.
        auto again = f.open();
        // The kept text is shown although the backend's record has no bio yet. If the load ignored
        // the kept change, the person would seem to have lost it.
        QCOMPARE(again->bio(), u"Written offline"_s);
        QCOMPARE(again->saveStatus(), Save::Pending);
        QVERIFY(!f.me().summary.contains(u"bio"_s));
        auto third = f.open();
        QCOMPARE(third->bio(), u"Written offline"_s);
        QCOMPARE(f.me().summary.value(u"bio"_s), u"Written offline"_s);
        // Idle and not Saved: sending the kept change during the load is not reported as a save of
        // this editor's own.
        QCOMPARE(third->saveStatus(), Save::Idle);
        QVERIFY(!f.preferences().getString(u"pending_profile_change"_s));
    }

    // A kept change is the person's own: another person's token never sends it.
    void keptChangeOfAnotherPersonIsNotSent()
    {
        EditorFixture f;
        f.preferences().setString(
            u"pending_profile_change"_s,
            u"{\"user_id\":\"someone-else\",\"first_name\":\"X\",\"last_name\":\"Y\",\"bio\":\"theirs\"}"_s);
        // The kept change names a user other than the one signed in, so it must be neither shown,
        // nor counted as pending, nor sent.
        auto editor = f.open();
        QVERIFY(editor->bio() != u"theirs"_s);
        QCOMPARE(editor->saveStatus(), Save::Idle);
        QVERIFY(f.bioUpdates().isEmpty());
    }

    // A first name of spaces counts as empty. The backend is not asked to store it, but the
    // preferences are still written, and the stored name then consists of the last name alone.
    void emptyFirstNameStaysLocal()
    {
        EditorFixture f;
        auto editor = f.open();
        editor->setFirstName(u"  "_s);
        f.saveNow(*editor);
        QCOMPARE(editor->saveStatus(), Save::SavedLocally);
        QVERIFY(f.createUserRequests().isEmpty());
        QCOMPARE(f.preferences().getName(), std::optional(f.me().lastName));
    }

    // A change made while a save waits for the backend is saved after it,
    // with the latest values, never beside it.
    void savesRunOneAtATime()
    {
        EditorFixture f;
        auto editor = f.open();
        auto slow = f.rawJson(200, R"({"message":"ok"})");
        // The answer is held for 300 ms, long enough for two more pauses to run out while the
        // first save is still waiting.
        slow.delayMs = 300;
        f.backend.http().script("PATCH", u"/createUser"_s, slow);
        editor->setFirstName(u"First"_s);
        f.clock->advance(ProfileAutoSave::kDelayMs);
        QVERIFY(f.requestsReach(u"/createUser"_s, 1));
        QCOMPARE(editor->saveStatus(), Save::Saving);
        editor->setFirstName(u"Second"_s);
        f.clock->advance(ProfileAutoSave::kDelayMs);
        editor->setFirstName(u"Third"_s);
        f.clock->advance(ProfileAutoSave::kDelayMs);
        QTest::qWait(100);
        // The 100 ms just waited lie inside the 300 ms delay, so a second request at this point
        // would mean two saves running side by side.
        QCOMPARE(f.createUserRequests().size(), 1);
        QVERIFY(f.requestsReach(u"/createUser"_s, 2));
        QVERIFY(f.until([&] { return editor->saveStatus() == Save::Saved; }));
        // Leaves time for an unwanted third request. Three edits give two saves: "First", then
        // "Third", with "Second" replaced before it could be sent.
        QTest::qWait(100);
        const auto sent = f.createUserRequests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().jsonBody().value(u"first_name"_s).toString(), u"Third"_s);
        QCOMPARE(f.me().firstName, u"Third"_s);
    }

    void pendingEditSavedOnClose()
    {
        EditorFixture f;
        auto editor = f.open();
        editor->setLastName(u"Closing"_s);
        f.clock->advance(500);
        // Destroying the editor has to send the waiting edit by itself, since the test does not
        // advance the clock by the full pause.
        editor.reset();
        QVERIFY(f.requestsReach(u"/createUser"_s, 1));
        QVERIFY(f.until([&] { return f.me().lastName == u"Closing"_s; }));
        // Takes everything after the first space, that is the last name, so the check does not
        // depend on the fixture's first name.
        QCOMPARE(f.preferences().getName().value_or(QString()).section(u' ', 1), u"Closing"_s);
    }

    // A save still on its way when the editor has closed and the root has
    // ended (signing out, the app closing) touches nothing of that root when
    // its answer lands.
    void aSaveOutlivingItsRootTouchesNothingOfIt()
    {
        // The backend outlives the root, so that the answer comes after it.
        TestBackend backend;
        auto refused = AccountProfileFixture::rawJson(400, R"({"error":"refused"})");
        refused.delayMs = 200;
        backend.http().script("PATCH", u"/createUser"_s, refused);
        {
            TestServices services;
            awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
            awaitInVirtualTime(services.clock(), services.root().preferences().saveUserId(backend->demo().userId));
            // Created with new and never deleted here: after release() the test no longer owns the
            // object, and it has to outlive this scope until its answer arrives.
            auto *save = new ProfileAutoSave(services.root());
            save->setValues({u"Leaving"_s, u"Soon"_s, {}, {}, {}});
            save->schedule();
            // Sends the scheduled save without the clock being moved, as closing an editor does.
            save->release();
            // The request has to be at the backend before the scope ends. Otherwise no answer
            // would be outstanding when the services are destroyed, and the test would show
            // nothing.
            QTRY_COMPARE(backend.http().requestsTo(u"/createUser"_s).size(), 1);
        }
        // The refusal lands only now, after the root is gone. There is no value to compare: the
        // test passes if handling the late answer does not reach into the destroyed services.
        QTRY_VERIFY(standin::HttpServer::heldRequests() == 0 && answersLanded());
        pumpIdle();
    }

    // Each part checked here is worth 25 percent. Both names give 50, a bio makes it 75, a last
    // name of spaces counts as missing and takes it back to 50, and a photo brings it to 75 again.
    void completeness()
    {
        EditorFixture f;
        f.me().firstName = u"Ada"_s;
        f.me().lastName = u"Lovelace"_s;
        auto editor = f.open();
        QCOMPARE(editor->completenessPercent(), 50);
        editor->setBio(u"Counting engines"_s);
        QCOMPARE(editor->completenessPercent(), 75);
        editor->setLastName(u"   "_s);
        QCOMPARE(editor->completenessPercent(), 50);
        f.picker.willPick(f.writePicture(100, 100));
        editor->chooseFromGallery();
        QVERIFY(f.until([&] { return editor->hasPhoto(); }));
        QCOMPARE(editor->completenessPercent(), 75);
    }

    void usernameLockFromTheLoadedDate()
    {
        EditorFixture f;
        // Taken from the services' clock, which the tests control, so the age of the change is
        // exactly 13 days for the controller as well.
        const auto now = f.services.clock().now().toUTC();
        f.me().handleUpdatedAt = now.addDays(-13).toString(Qt::ISODateWithMs);
        auto editor = f.open();
        QVERIFY(!editor->usernameEditable());
        // A change 13 days old leaves 1 day, which fits a lock of 14 days. The text has to use the
        // singular.
        QCOMPARE(editor->daysUntilUsernameEditable(), 1);
        QCOMPARE(editor->usernameLockText(), u"Username can be changed in 1 day"_s);
        editor->openUsernameChange();
        // Opening the change page has to be refused by the controller itself, not merely by a
        // disabled button.
        QVERIFY(f.services.root().navigator()->topPage() != u"UsernameChangeScreen"_s);
    }

    void bioSheetTexts_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("start");
        QTest::newRow("one") << 1 << u"Complete 1 more video call so"_s;
        QTest::newRow("three") << 3 << u"Complete 3 more video calls so"_s;
        // Zero is raised to one, since the sheet appears only when a bio was refused and "0 more"
        // would make no sense.
        QTest::newRow("none left") << 0 << u"Complete 1 more video call so"_s;
    }
    void bioSheetTexts()
    {
        QFETCH(int, remaining);
        QFETCH(QString, start);
        const auto text = ProfileEditController::notEnoughDataText(remaining);
        QVERIFY2(text.startsWith(start), qPrintable(text));
        QVERIFY(text.endsWith(u"We need at least 3 conversations to write a bio that truly reflects who you are."_s));
    }

    void generateBio_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("sheetStart"); // "" when no sheet
        QTest::addColumn<bool>("failed");
        QTest::newRow("options") << 200 << QByteArray(R"({"options":["One","Two","Three"]})") << 3 << QString()
                                 << false;
        // Only the error not_enough_data opens the sheet. Beside any other error, options that did
        // arrive are still offered.
        QTest::newRow("other error beside options")
            << 200 << QByteArray(R"({"error":"later","options":["One","Two"]})") << 2 << QString() << false;
        // An empty list is neither an offer nor a failure: no signal and no message, only the end
        // of the generating state.
        QTest::newRow("empty options") << 200 << QByteArray(R"({"options":[]})") << 0 << QString() << false;
        // The count in the sheet is required minus completed, here 3 - 2 = 1. Without counts, as
        // in the next row, it falls back to 3.
        QTest::newRow("not enough, 2 of 3")
            << 200 << QByteArray(R"({"error":"not_enough_data","sessions_completed":2,"sessions_required":3})") << 0
            << u"Complete 1 more video call so"_s << false;
        QTest::newRow("not enough, no counts")
            << 200 << QByteArray(R"({"error":"not_enough_data"})") << 0 << u"Complete 3 more video calls"_s << false;
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"x"})") << 0 << QString() << true;
    }
    void generateBio()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, options);
        QFETCH(QString, sheetStart);
        QFETCH(bool, failed);
        EditorFixture f;
        auto editor = f.open();
        f.backend.http().script("POST", u"/user/generateBio"_s, f.rawJson(status, body));
        // The spies are connected before the call, because they record only what is emitted after
        // they exist.
        QSignalSpy offered(editor.get(), &ProfileEditController::bioOptionsReady);
        QSignalSpy notEnough(editor.get(), &ProfileEditController::notEnoughData);
        QSignalSpy messages(editor.get(), &ProfileEditController::message);
        editor->generateBio();
        // The flag has to rise within the call itself; the wait on the next line would otherwise
        // end before anything happened.
        QVERIFY(editor->isGeneratingBio());
        QVERIFY(f.until([&] { return !editor->isGeneratingBio(); }));
        QCOMPARE(offered.size(), options > 0 ? 1 : 0);
        if (options > 0)
            QCOMPARE(offered.first().first().toStringList().size(), options);
        QCOMPARE(notEnough.size(), sheetStart.isEmpty() ? 0 : 1);
        if (!sheetStart.isEmpty())
            QVERIFY(notEnough.first().first().toString().startsWith(sheetStart));
        QCOMPARE(messages.size(), failed ? 1 : 0);
        if (failed)
            QCOMPARE(messages.first().first().toString(), u"Could not generate bio. Please try again."_s);
    }

    // A chosen bio of 180 characters must be neither cut in the editor nor in the request, and it
    // is saved after the same pause as typed text.
    void takenBioIsKeptWholeAndSaved()
    {
        EditorFixture f;
        auto editor = f.open();
        const QString longBio(180, u'b');
        editor->takeBio(longBio);
        QCOMPARE(editor->bio().size(), 180);
        f.saveNow(*editor);
        QCOMPARE(f.bioUpdates().last().jsonBody().value(u"bio"_s).toString(), longBio);
    }

    void photoUploaded()
    {
        EditorFixture f;
        auto editor = f.open();
        QSignalSpy messages(editor.get(), &ProfileEditController::message);
        // Twice the allowed width, so scaling has to happen: 1600 x 1200 halved to fit 800 x 800
        // gives 800 x 600 with the proportions kept.
        f.picker.willPick(f.writePicture(1600, 1200));
        editor->chooseFromGallery();
        QVERIFY(f.until([&] { return !messages.isEmpty(); }));
        QCOMPARE(f.picker.lastLimits.maxWidth, 800);
        QCOMPARE(f.picker.lastLimits.maxHeight, 800);
        QCOMPARE(f.picker.lastLimits.quality, 85);
        QCOMPARE(messages.first().at(0).toString(), u"Photo uploaded successfully!"_s);
        QCOMPARE(messages.first().at(1).value<ProfileEditController::MessageKind>(),
                 ProfileEditController::MessageKind::Success);
        // By the time the message is seen, the upload has to be finished and the new address both
        // shown and stored.
        QVERIFY(!editor->isUploadingImage());
        QVERIFY(editor->profileImageUrl().has_value());
        QCOMPARE(f.preferences().getString(u"profile_image_url"_s), editor->profileImageUrl());
        // What went up is the picker's JPEG within 800 x 800.
        const QImageReader sent(editor->photoSource().toLocalFile());
        QCOMPARE(sent.format(), QByteArray("jpeg"));
        QCOMPARE(sent.size(), QSize(800, 600));
    }

    void photoKeptOnDeviceOnlyIsNotCalledUploaded()
    {
        EditorFixture f;
        auto editor = f.open();
        f.backend.http().script("POST", u"/getProfileImageUploadUrl"_s, f.rawJson(400, R"({"error":"no"})"));
        f.backend.http().script("PUT", u"/updateUserInfo"_s, f.rawJson(500, R"({"error":"down"})"));
        QSignalSpy messages(editor.get(), &ProfileEditController::message);
        f.picker.willPick(f.writePicture(200, 200));
        editor->chooseFromGallery();
        QVERIFY(f.until([&] { return !messages.isEmpty(); }));
        QCOMPARE(messages.first().at(1).value<ProfileEditController::MessageKind>(),
                 ProfileEditController::MessageKind::Warning);
        QVERIFY(messages.first().at(0).toString().contains(u"this device only"_s));
        QVERIFY(editor->profileImageUrl()->startsWith(u"local://"_s));
        QVERIFY(editor->photoSource().isLocalFile());
    }

    void photoPickerOutcomes_data()
    {
        QTest::addColumn<QString>("pickerError"); // "" = cancelled
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << QString() << QString();
        QTest::newRow("picker failed") << u"No camera found"_s << u"Failed to upload photo: No camera found"_s;
    }
    void photoPickerOutcomes()
    {
        QFETCH(QString, pickerError);
        QFETCH(QString, message);
        EditorFixture f;
        auto editor = f.open();
        QSignalSpy messages(editor.get(), &ProfileEditController::message);
        // An empty error text stands for cancelling, which has to stay silent; a picker failure is
        // passed on inside the message.
        if (pickerError.isEmpty())
            f.picker.willCancel();
        else
            f.picker.willFail(pickerError);
        editor->takePhoto();
        // A cancelled pick gives no signal to wait for, so a fixed time is left in which a wrong
        // message or upload request could appear.
        QTest::qWait(100);
        QCOMPARE(f.picker.lastSource, std::optional(ImageSource::Camera));
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(messages.first().first().toString(), message);
        QVERIFY(!editor->isUploadingImage());
        QVERIFY(f.backend.http().requestsTo(u"/getProfileImageUploadUrl"_s).isEmpty());
    }

    // Signed out under the editor: the message, then the terms page alone,
    // whose acceptance leads to sign-in.
    void signedOutPhotoLeadsToTermsThenSignIn()
    {
        EditorFixture f;
        auto editor = f.open();
        auto *navigator = f.services.root().navigator();
        // Puts two pages on the stack, so that a depth of 1 afterwards proves they were replaced
        // and the person cannot go back to them.
        navigator->attach(u"ChatHomeWrapper"_s);
        navigator->push(u"ProfileEditScreen"_s);
        f.identity->signedIn = false;
        f.backend.http().script("POST", u"/getProfileImageUploadUrl"_s,
                                f.rawJson(401, R"({"message":"Invalid token"})"));
        QSignalSpy messages(editor.get(), &ProfileEditController::message);
        f.picker.willPick(f.writePicture(100, 100));
        editor->chooseFromGallery();
        QVERIFY(f.until([&] { return !messages.isEmpty(); }));
        QCOMPARE(messages.first().first().toString(), u"Session expired. Please log in again."_s);
        QCOMPARE(navigator->depth(), 1);
        QCOMPARE(navigator->topPage(), u"TermsAndPrivacy"_s);
        QCOMPARE(navigator->routes().first().arguments.value(u"isFirstTime"_s).toBool(), true);
        QCOMPARE(navigator->routes().first().arguments.value(u"nextPage"_s).toString(), u"UnifiedAuthScreen"_s);
    }

    void photoRemoval_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("removed") << 200 << false;
        QTest::newRow("backend refused") << 500 << true;
    }
    void photoRemoval()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        EditorFixture f;
        f.preferences().setString(u"profile_image_url"_s, u"https://images.example/me.jpg"_s);
        auto editor = f.open();
        if (status != 200)
            f.backend.http().script("PUT", u"/updateUserInfo"_s, f.rawJson(status, R"({"error":"down"})"));
        QSignalSpy messages(editor.get(), &ProfileEditController::message);
        editor->removePhoto();
        // The photo disappears at once, before the backend has answered. A refusal brings it back
        // with a message, and the stored address has to be there still.
        QVERIFY(!editor->hasPhoto());
        QVERIFY(f.requestsReach(u"/updateUserInfo"_s, 1));
        // First the answers have to arrive, then the controller needs a turn of the event loop to
        // act on them; checking sooner would see the early removal in both rows.
        QVERIFY(waitForAnswers());
        pumpIdle();
        QCOMPARE(editor->hasPhoto(), kept);
        QCOMPARE(messages.size(), kept ? 1 : 0);
        QCOMPARE(f.preferences().getString(u"profile_image_url"_s).value_or(QString()),
                 kept ? u"https://images.example/me.jpg"_s : QString());
    }

    // Another person signing in never sees this person's handle or lock.
    void handleKeysWipedForAnotherPerson()
    {
        EditorFixture f;
        f.preferences().setString(u"user_handle"_s, u"mine"_s);
        f.preferences().setString(u"last_username_change_date"_s, u"2025-01-01T00:00:00.000Z"_s);
        // Saving a token that belongs to someone else is what triggers the wipe. No editor is
        // involved, and the save has to settle before the keys are read.
        f.settle(f.preferences().saveUserToken(f.backend->secondToken()));
        QVERIFY(!f.preferences().getString(u"user_handle"_s));
        QVERIFY(!f.preferences().getString(u"last_username_change_date"_s));
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in a source file and
// not in a header.
QTEST_MAIN(TestProfileEditor)
#include "tst_profile_editor.moc"
