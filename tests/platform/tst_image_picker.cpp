#include "task_probe.h"

#include "platform/camera_capture.h"
#include "platform/fake_camera_capture.h"
#include "platform/image_picker.h"

#include <QImage>
#include <QImageReader>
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
        QCOMPARE(QFile::permissions(out) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }

    void notAPictureRaises()
    {
        const auto path = _dir.filePath(u"notes.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text");
        file.close();
        QVERIFY_THROWS_EXCEPTION(ImagePickerException, ImagePicker::reencodeFile(path, {800, 800, 85}, _dir.path()));
    }

    // The gallery waits for the view's file dialog; a cancel gives nothing.
    void galleryAsksTheView()
    {
        DialogImagePicker picker;
        QSignalSpy asked(&picker, &DialogImagePicker::fileRequested);
        TaskProbe<std::optional<QString>> cancelled(picker.pickImage(ImageSource::Gallery, {800, 800, 85}));
        QCOMPARE(asked.size(), 1);
        QVERIFY(picker.isWaitingForFile());
        picker.cancel();
        QVERIFY(cancelled.wait());
        QVERIFY(!cancelled.result());

        const auto source = writePicture(u"big.png"_s, {2000, 1000}, "png");
        TaskProbe<std::optional<QString>> chosen(picker.pickImage(ImageSource::Gallery, {800, 800, 85}));
        picker.chooseFile(QUrl::fromLocalFile(source));
        QVERIFY(chosen.wait());
        QCOMPARE(QImageReader(*chosen.result()).size(), QSize(800, 400));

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

        CameraCapture::setFactory([](QObject *parent) {
            auto *camera = new FakeCameraCapture(parent);
            camera->cameras.clear();
            return camera;
        });
        TaskProbe<std::optional<QString>> none(picker.pickImage(ImageSource::Camera, {800, 800, 85}));
        QVERIFY(none.wait());
        QCOMPARE(none.errorText(), u"No camera found"_s);
        CameraCapture::setFactory({});
    }
};

QTEST_GUILESS_MAIN(TestImagePicker)
#include "tst_image_picker.moc"
