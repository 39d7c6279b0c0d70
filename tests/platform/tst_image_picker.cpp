/*
 * Exercises picture re-encoding and the dialog-driven picker against real files in a temporary
 * folder. Pictures are generated on the spot, passed through reencodeFile directly or through a
 * pick, and the output is read back with QImageReader, so the checks rest on the written bytes.
 * Picks are asynchronous: a TaskProbe holds the pending task, the test then answers or cancels it,
 * and only after wait() is its outcome read. The decode limit and the camera factory are static
 * settings, so a test that changes one puts it back.
 */
#include "task_probe.h"

#include "platform/camera_capture.h"
#include "platform/fake_camera_capture.h"
#include "platform/image_picker.h"

#include <QImage>
#include <QImageReader>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

class TestImagePicker : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Every pixel is fully transparent, which lets a caller see what colour transparency is
    // flattened onto. The format is passed apart from the name, so the extension may contradict
    // the content.
    QString writePicture(const QString &name, QSize size, const char *format)
    {
        const auto path = _dir.filePath(name);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 0, 0));
        image.save(path, format);
        return path;
    }

private Q_SLOTS:
    void reencodesIntoTheLimits_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("written");
        // The tighter side sets one scale for both: 1600x1200 is halved to 800x600, while 900x1800
        // is limited by its height, 800/1800, giving 400x800. A picture already inside the limits
        // is not enlarged.
        QTest::newRow("landscape scaled down") << QSize(1600, 1200) << QSize(800, 600);
        QTest::newRow("portrait scaled down") << QSize(900, 1800) << QSize(400, 800);
        QTest::newRow("small kept") << QSize(300, 200) << QSize(300, 200);
    }
    void reencodesIntoTheLimits()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, written);
        // A PNG with a misleading name: the content decides.
        const auto source = writePicture(u"photo.jpg"_s, original, "png");
        const auto out = ImagePicker::reencodeFile(source, {800, 800, 85}, _dir.path());
        QVERIFY(out != source);
        QImageReader reader(out);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), written);
        // Transparency goes onto white, not black.
        QVERIFY(QImage(out).pixelColor(1, 1).lightness() > 240);
        // The mask leaves only the group and other read bits, so the comparison fails if anyone
        // but the owner could read the copy.
        QCOMPARE(QFile::permissions(out) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }

    // A camera's photo decodes into more memory than one decode may take
    // (8000x6000 against the reader's 128 MB, here scaled down to a lower
    // limit): it is read scaled, straight into the limits.
    void largePhotoIsReadScaled()
    {
        const auto path = _dir.filePath(u"camera.jpg"_s);
        {
            QImage image(2400, 1800, QImage::Format_RGB888);
            image.fill(QColor(200, 40, 90));
            QVERIFY(image.save(path, "jpeg", 90));
        }
        // The limit applies to the whole process, so the guard below restores it even when a
        // failed check returns early.
        const int previousLimit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(8); // MB; the photo needs 16 decoded
        const auto restore = qScopeGuard([previousLimit] { QImageReader::setAllocationLimit(previousLimit); });
        QVERIFY(QImageReader(path).read().isNull()); // the fault as it was
        const auto out = ImagePicker::reencodeFile(path, {800, 800, 85}, _dir.path());
        QCOMPARE(QImageReader(out).size(), QSize(800, 600));
        // Without a caller's limit it is still read, within what a decode may hold.
        const auto whole = ImagePicker::reencodeFile(path, {}, _dir.path());
        const auto wholeSize = QImageReader(whole).size();
        // At 4 bytes a pixel, 8 MB holds 2,097,152 pixels, fewer than the 4,320,000 of the
        // original, so the result must have shrunk. An unreadable output has size -1x-1 and would
        // pass here with 4; the width check that follows catches it.
        QVERIFY(qint64(wholeSize.width()) * wholeSize.height() * 4 <= 8LL * 1024 * 1024);
        QVERIFY(wholeSize.width() >= 800);
    }

    void notAPictureRaises()
    {
        const auto path = _dir.filePath(u"notes.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text");
        // Closing flushes the text to disk before reencodeFile opens the same path.
        file.close();
        try {
            static_cast<void>(ImagePicker::reencodeFile(path, {800, 800, 85}, _dir.path()));
            QFAIL("a text file was taken as a picture");
        } catch (const ImagePickerException &error) {
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(u"Not a picture"_s), error.what());
        }
    }

    // The gallery waits for the view's file dialog; a cancel gives nothing.
    void galleryAsksTheView()
    {
        DialogImagePicker picker;
        QSignalSpy asked(&picker, &DialogImagePicker::fileRequested);
        TaskProbe<std::optional<QString>> cancelled(picker.pickImage(ImageSource::Gallery, {800, 800, 85}));
        // Counted before any wait, so the request has to go out as soon as the pick starts.
        QCOMPARE(asked.size(), 1);
        QVERIFY(picker.isWaitingForFile());
        picker.cancel();
        QVERIFY(cancelled.wait());
        // A cancel finishes the task normally with an empty optional, unlike the remote address
        // further down, which ends in an exception.
        QVERIFY(!cancelled.result());

        const auto source = writePicture(u"big.png"_s, {2000, 1000}, "png");
        TaskProbe<std::optional<QString>> chosen(picker.pickImage(ImageSource::Gallery, {800, 800, 85}));
        picker.chooseFile(QUrl::fromLocalFile(source));
        QVERIFY(chosen.wait());
        QCOMPARE(QImageReader(*chosen.result()).size(), QSize(800, 400));

        // Only a local file can be chosen; an https address makes the pending pick fail.
        TaskProbe<std::optional<QString>> remote(picker.pickImage(ImageSource::Gallery, {800, 800, 85}));
        picker.chooseFile(QUrl(u"https://example.com/a.png"_s));
        QVERIFY(remote.wait());
        QVERIFY(remote.failedWith<ImagePickerException>());
    }

    void cameraTakesOneStill()
    {
        FakeCameraCapture *made = nullptr;
        CameraCapture::setFactory([&made](QObject *parent) { return made = new FakeCameraCapture(parent); });
        DialogImagePicker picker;
        TaskProbe<std::optional<QString>> still(picker.pickImage(ImageSource::Camera, {800, 800, 85}));
        QVERIFY(still.wait());
        QVERIFY(still.result().has_value());
        QCOMPARE(QImageReader(*still.result()).format(), QByteArray("jpeg"));

        // The same picker is used again, so this pick finds no camera only if the factory is
        // consulted for each pick.
        CameraCapture::setFactory([](QObject *parent) {
            auto *camera = new FakeCameraCapture(parent);
            camera->cameras.clear();
            return camera;
        });
        TaskProbe<std::optional<QString>> none(picker.pickImage(ImageSource::Camera, {800, 800, 85}));
        QVERIFY(none.wait());
        QCOMPARE(none.errorText(), u"No camera found"_s);
        // The first factory captured a local by reference, so no test factory may stay installed
        // after this method.
        CameraCapture::setFactory({});
    }
};

QTEST_GUILESS_MAIN(TestImagePicker)
#include "tst_image_picker.moc"
