// The consensual photo: whose request, answer and countdown count, the
// countdown and flash timing, and the watermark's sizes and text.
#include "photo_feature.h"

#include "manual_clock.h"
#include "qml_load_helper.h"
#include "roster_fixture.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "platform/analytics_sink.h"
#include "routes_in_call.h"

#include "foundation/toast_hub.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Bundles one feature with its services, roster and signal spies for a single test. Members are
// built in the order declared and destroyed in reverse, so services must come before the feature
// that takes its root, and the feature before the spies that connect to it. Moving a spy up would
// make it connect to an object that does not exist yet.
struct Photo
{
    TestServices services;
    CallRoster roster;
    PhotoFeature feature{services.root()};
    QSignalSpy captures{&feature, &PhotoFeature::captureRequested};
    // Each recorded notice holds its text at argument 0 and its ToastHub type at argument 1.
    QSignalSpy notices{&services.root().toastHub(), &ToastHub::snackBarRequested};

    // The default list makes a one-to-one call with bob; two names make a group, where consent
    // takes more than one answer.
    explicit Photo(const QStringList &others = {u"bob"_s})
    {
        fillRoster(roster, others);
        feature.setRoster(&roster);
    }
    // Takes a raw JSON value rather than a bool, so a test can also send an answer of the wrong
    // type. The answer goes in through handleDataMessage with its sender, the same entry the
    // request and countdown messages use.
    void answer(const QString &from, const QJsonValue &approved)
    {
        feature.handleDataMessage(u"photoResponse"_s, {{u"approved"_s, approved}}, from);
    }
};

} // namespace

class TestPhotoFeature : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<bool>("asked");
        // Several answers may follow each other in one row; "x" stands for a value that is not a
        // boolean.
        QTest::addColumn<QStringList>("answers"); // "id=true|false|x"
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("pending");
        QTest::newRow("partner approves")
            << QStringList{u"bob"_s} << true << QStringList{u"bob=true"_s} << true << false;
        QTest::newRow("partner declines")
            << QStringList{u"bob"_s} << true << QStringList{u"bob=false"_s} << false << false;
        // A string sent as "approved" counts as a refusal, not as noise: the request ends
        // unapproved and is no longer pending.
        QTest::newRow("not a boolean is a no")
            << QStringList{u"bob"_s} << true << QStringList{u"bob=x"_s} << false << false;
        // eve is not in the roster, so her yes neither approves nor settles the request, which
        // goes on waiting for bob.
        QTest::newRow("someone not asked")
            << QStringList{u"bob"_s} << true << QStringList{u"eve=true"_s} << false << true;
        // A yes without a request before it must not leave consent behind for later.
        QTest::newRow("nothing was asked")
            << QStringList{u"bob"_s} << false << QStringList{u"bob=true"_s} << false << false;
        // Consent in a group needs everyone who was asked: with bob's yes alone, cy's answer is
        // still outstanding and the request stays pending.
        QTest::newRow("group, one of two")
            << QStringList{u"bob"_s, u"cy"_s} << true << QStringList{u"bob=true"_s} << false << true;
        QTest::newRow("group, both") << QStringList{u"bob"_s, u"cy"_s} << true
                                     << QStringList{u"bob=true"_s, u"cy=true"_s} << true << false;
    }
    void answers()
    {
        QFETCH(QStringList, others);
        QFETCH(bool, asked);
        QFETCH(QStringList, answers);
        Photo photo(others);
        if (asked)
            photo.feature.onPhotoButtonTap();
        for (const QString &a : answers) {
            // Takes everything after the first "=", while section 0 to 0 is the sender: "bob=true"
            // gives "true" from "bob".
            const QString value = a.section(u'=', 1);
            // The "x" marker becomes the JSON string "yes", which reads as approval to a person
            // but is not a boolean; the other values become real booleans.
            photo.answer(a.section(u'=', 0, 0),
                         value == u"x"_s ? QJsonValue(u"yes"_s) : QJsonValue(value == u"true"_s));
        }
        QTEST(photo.feature.photosApproved(), "approved");
        QTEST(photo.feature.isRequestPending(), "pending");
    }

    void askingTwiceAsksOnceAndADeclineLetsOneAskAgain()
    {
        Photo photo;
        photo.feature.onPhotoButtonTap();
        photo.feature.onPhotoButtonTap();
        // Two taps give one notice, so the second tap while the request is pending is silently
        // ignored.
        QCOMPARE(photo.notices.size(), 1);
        QCOMPARE(photo.notices.constFirst().at(0).toString(), u"Photo request sent to your match"_s);
        photo.answer(u"bob"_s, false);
        // The count was 1 before the answer, so index 1 is the first notice the decline itself
        // produced.
        QCOMPARE(photo.notices.at(1).at(0).toString(), u"Photo request declined"_s);
        // The decline cleared the pending state, so this tap starts a new request instead of being
        // swallowed like the second one.
        photo.feature.onPhotoButtonTap();
        QVERIFY(photo.feature.isRequestPending());
        // Every notice is a snack bar, each taking the last one's place: an
        // information kind would be a toast of its own beside it.
        for (const auto &notice : std::as_const(photo.notices))
            QVERIFY(notice.at(1).value<ToastHub::Type>() != ToastHub::Type::Info);
    }

    // A countdown message from the other side may start the countdown only when consent exists and
    // the sender is a person in the call. Each row breaks or meets one of these conditions.
    void countdowns_data()
    {
        QTest::addColumn<QString>("consent"); // "none", "asked-approved", "approved-theirs"
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("starts");
        QTest::newRow("no consent") << u"none"_s << u"bob"_s << false;
        QTest::newRow("approved partner") << u"asked-approved"_s << u"bob"_s << true;
        // Consent with bob is in place here, so it is the sender alone that makes the message
        // ineffective.
        QTest::newRow("someone else") << u"asked-approved"_s << u"eve"_s << false;
        // Consent works in both directions: approving bob's request permits his countdown just as
        // his approval of ours does.
        QTest::newRow("after approving theirs") << u"approved-theirs"_s << u"bob"_s << true;
        // Having asked is not enough; until the answer arrives a countdown from the partner is
        // refused.
        QTest::newRow("still pending") << u"pending"_s << u"bob"_s << false;
    }
    void countdowns()
    {
        QFETCH(QString, consent);
        QFETCH(QString, from);
        Photo photo;
        if (consent == u"asked-approved"_s || consent == u"pending"_s)
            photo.feature.onPhotoButtonTap();
        if (consent == u"asked-approved"_s)
            photo.answer(u"bob"_s, true);
        // Here the request comes from bob and is approved on this side, so the own photo button is
        // never tapped.
        if (consent == u"approved-theirs"_s) {
            photo.feature.handleDataMessage(u"photoRequest"_s, {}, u"bob"_s);
            QVERIFY(photo.feature.hasIncomingRequest());
            photo.feature.approvePhotoRequest();
        }
        photo.feature.handleDataMessage(u"photoCountdown"_s, {{u"seconds"_s, 3}}, from);
        QTEST(photo.feature.isCountdownActive(), "starts");
    }

    // Once consent exists, another request from the same partner needs no question, so nothing is
    // left waiting for an answer.
    void aRequestAfterApprovalShowsNoBubble()
    {
        Photo photo;
        photo.feature.onPhotoButtonTap();
        photo.answer(u"bob"_s, true);
        photo.feature.handleDataMessage(u"photoRequest"_s, {}, u"bob"_s);
        QVERIFY(!photo.feature.hasIncomingRequest());
    }

    // Walks the whole timeline on the manual clock: three steps of 1000 ms, then a flash of 150
    // ms, then the capture signal 3150 ms after the tap. Every step is checked at its edge, so a
    // timer that fires early or late fails here.
    void countdownThenFlashThenCapture()
    {
        Photo photo;
        photo.feature.onPhotoButtonTap();
        photo.answer(u"bob"_s, true);
        // The button's meaning depends on the state: the first tap asked for consent, and this
        // one, after the approval, starts the countdown.
        photo.feature.onPhotoButtonTap();
        QCOMPARE(photo.feature.countdownValue(), 3);
        photo.services.clock().advance(1000);
        QCOMPARE(photo.feature.countdownValue(), 2);
        // Had this tap restarted the countdown, the value after the next second would be 2 again
        // instead of 1.
        photo.feature.onPhotoButtonTap(); // a running countdown is not restarted
        photo.services.clock().advance(1000);
        QCOMPARE(photo.feature.countdownValue(), 1);
        QVERIFY(!photo.feature.isCapturing());
        photo.services.clock().advance(1000);
        QVERIFY(photo.feature.isCapturing());
        // One millisecond short of the flash's end there is still no capture; the single
        // millisecond that follows brings it.
        photo.services.clock().advance(149);
        QCOMPARE(photo.captures.size(), 0);
        photo.services.clock().advance(1);
        QCOMPARE(photo.captures.size(), 1);
        // Asking for the capture does not end the sequence: the countdown and capturing flags stay
        // set until captureFinished is called.
        QVERIFY(photo.feature.isCountdownActive());
        photo.feature.captureFinished();
        QVERIFY(!photo.feature.isCapturing());
        QVERIFY(!photo.feature.isCountdownActive());
    }

    // Disposing in the middle of a countdown must stop it for good. The clock then runs 10
    // seconds, far past the 3150 ms at which the capture would have come.
    void aGoneScreenTakesNoPhoto()
    {
        Photo photo;
        photo.feature.onPhotoButtonTap();
        photo.answer(u"bob"_s, true);
        photo.feature.onPhotoButtonTap();
        photo.feature.dispose();
        photo.services.clock().advance(10'000);
        QCOMPARE(photo.captures.size(), 0);
    }

    // Month, day and hour carry no leading zero, while minutes are padded to two digits and hours
    // run to 24: 9:05 keeps its zero and 21:40 stays as it is.
    void watermarkDate_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << QDateTime(QDate(2025, 3, 7), QTime(9, 5)) << u"3/7/2025 9:05"_s;
        QTest::newRow("evening") << QDateTime(QDate(2025, 12, 24), QTime(21, 40)) << u"12/24/2025 21:40"_s;
    }
    void watermarkDate()
    {
        QFETCH(QDateTime, time);
        QTEST(PhotoFeature::watermarkDate(time), "text");
    }

    void watermarkStaysInTheLowerRightCorner()
    {
        // On a black image any pixel with red in it must come from the stamp, so the scan below
        // needs no knowledge of the text's shape.
        QImage black(1000, 800, QImage::Format_ARGB32);
        black.fill(Qt::black);
        const QImage stamped = PhotoFeature::addWatermark(black, u"tovana.dev"_s,
                                                          QDateTime(QDate(2025, 3, 7), QTime(9, 5)));
        QCOMPARE(stamped.size(), black.size());
        // Text lands only in the corner; the 20-pixel margins stay untouched.
        QRect touched;
        // Grows one bounding rectangle over every changed pixel. Uniting with the initial empty
        // rectangle simply yields the first pixel's own.
        for (int y = 0; y < stamped.height(); ++y)
            for (int x = 0; x < stamped.width(); ++x)
                if (qRed(stamped.pixel(x, y)) > 0)
                    touched |= QRect(x, y, 1, 1);
        QVERIFY(!touched.isEmpty());
        // QRect::right and bottom name the last pixel inside the rectangle, so the stamp may reach
        // column 980 and row 780 at most in this 1000 by 800 image.
        QVERIFY2(touched.right() <= 1000 - 20 && touched.bottom() <= 800 - 20,
                 qPrintable(QString::number(touched.right())));
        QVERIFY(touched.left() > 500 && touched.top() > 700);
        // An image that is null comes back null, so a failed grab does not turn into a picture
        // holding only a stamp.
        QVERIFY(PhotoFeature::addWatermark(QImage(), u"x"_s, {}).isNull());
    }

    void aTakenPhotoIsStampedUploadedAndSaved_data()
    {
        // 0 lets the backend hand out an upload address; another value is the HTTP status it
        // refuses with.
        QTest::addColumn<int>("addressStatus");
        QTest::newRow("saved") << 0;
        QTest::newRow("upload address refused") << 403;
    }
    // Follows one photo from the request for consent to the upload, the saved record, the local
    // copy and the notice. When the upload address is refused, none of the later results may
    // appear.
    void aTakenPhotoIsStampedUploadedAndSaved()
    {
        QFETCH(int, addressStatus);
        Photo photo;
        TestBackend backend;
        photo.services.startAnalytics();
        TaskProbe<void> token(photo.services.root().preferences().saveUserToken(backend->demoToken()));
        // The token has to be stored before the photo is taken, since saving it is asynchronous.
        QVERIFY(token.wait());
        // A reference, so that setting the failure status here changes the running backend and the
        // photos read later are its own.
        auto &area = *backend->area<standin::InCallArea>();
        area.uploadUrlFailStatus = addressStatus;
        photo.feature.setRoomId(u"room-5"_s);
        photo.feature.setPartnerUserId(u"user-bob"_s);
        QTemporaryDir pictures;
        // The temporary directory starts empty and the test never creates this subfolder, so
        // saving has to make it.
        photo.feature.setSaveFolder(pictures.path() + u"/Tovana"_s);
        photo.feature.onPhotoButtonTap();
        photo.answer(u"bob"_s, true);
        // The approval says which of the camera icons takes the photo.
        QCOMPARE(photo.notices.constLast().at(0).toString(),
                 u"Photos approved! Tap the photo button below to take a photo."_s);
        photo.feature.onPhotoButtonTap();
        // Three countdown seconds plus the 150 ms flash, in one jump.
        photo.services.clock().advance(3150);
        QCOMPARE(photo.captures.size(), 1);
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(Qt::darkBlue);
        // Passing a frame is what starts the stamping and uploading.
        photo.feature.captureFinished(frame);

        if (addressStatus != 0) {
            // Something that must not happen gives no signal to wait for, so the event loop runs
            // for a fixed 200 ms before the checks.
            QTest::qWait(200);
            QVERIFY(area.savedPhotos.isEmpty());
            QVERIFY(!photo.feature.showPhotoTaken());
            // The local copy depends on the upload too: after a refusal no path is reported.
            QVERIFY(photo.feature.savedPhotoPath().isEmpty());
            return;
        }
        QTRY_VERIFY(photo.feature.showPhotoTaken());
        QCOMPARE(area.savedPhotos.size(), 1);
        QCOMPARE(area.savedPhotos.constFirst().value(u"partner_user_id"_s).toString(), u"user-bob"_s);
        QCOMPARE(area.savedPhotos.constFirst().value(u"room_id"_s).toString(), u"room-5"_s);
        const QString photoId = area.savedPhotos.constFirst().value(u"photo_id"_s).toString();
        const QImage stored = QImage::fromData(area.photos.value(photoId), "PNG");
        QCOMPARE(stored.size(), QSize(1280, 720));
        bool stamped = false;
        // Searches the lower right area inside the 20-pixel margins, which end at column 1260 and
        // row 700 for a 1280 by 720 frame. One differing pixel is enough to prove the stamp.
        for (int y = 600; y < 700 && !stamped; ++y)
            for (int x = 900; x < 1260 && !stamped; ++x)
                stamped = stored.pixel(x, y) != frame.pixel(x, y);
        QVERIFY(stamped);
        // PNG is lossless, so a pixel far from the stamp must match the frame exactly.
        QCOMPARE(stored.pixel(10, 10), frame.pixel(10, 10));
        QCOMPARE(photo.services.analytics().propertiesWithKey(u"consensual_photo_taken"_s).size(), 1);
        // A copy stays on this computer, where the notice says it is.
        const QString kept = photo.feature.savedPhotoPath();
        QVERIFY2(kept.startsWith(pictures.path() + u"/Tovana/"_s), qPrintable(kept));
        QCOMPARE(QImage(kept).size(), QSize(1280, 720));
        QCOMPARE(photo.feature.savedPhotoFolder(), QDir::toNativeSeparators(pictures.path() + u"/Tovana"_s));
        // The waits above ran the event loop without advancing the manual clock, so the notice's
        // whole duration is still ahead: it shows one millisecond before the limit and is gone at
        // the limit.
        photo.services.clock().advance(PhotoFeature::kSavedNoticeMs - 1);
        QVERIFY(photo.feature.showPhotoTaken());
        photo.services.clock().advance(1);
        QVERIFY(!photo.feature.showPhotoTaken());
    }

    void buttonLoadsAndShowsTheBubbleWhileAsked()
    {
        // Declared before the QML helper so that the feature outlives it: locals are destroyed in
        // reverse order.
        Photo photo;
        QmlLoadHelper qml;
        auto *button = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.InCall"_s, u"PhotoButton"_s,
                                                               {{u"feature"_s, QVariant::fromValue(&photo.feature)}},
                                                               u"photo_button"_s));
        QVERIFY2(button, qPrintable(qml.warnings().join(u'\n')));
        QVERIFY(!itemByName(button, u"consentBubble"_s)->isVisible());
        photo.feature.handleDataMessage(u"photoRequest"_s, {}, u"bob"_s);
        // Waits rather than checking at once, as the bubble may become visible only after the
        // event loop has run.
        QTRY_VERIFY(itemByName(button, u"consentBubble"_s)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestPhotoFeature)
#include "tst_photo_feature.moc"
