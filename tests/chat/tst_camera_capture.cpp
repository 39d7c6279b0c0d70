// The camera dialog over a fake camera: waiting, ready, capturing, the
// failures and their texts, cancel, no camera, and the dialog's view.
#include "chat/camera_capture_controller.h"
#include "manual_clock.h"
#include "platform/fake_camera_capture.h"
#include "qml_load_helper.h"
#include "task_probe.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

using Phase = CameraCaptureController::Phase;

// Each test installs the fake through useFakeCamera(), drives a CameraCaptureController or the QML
// dialog, and steers the fake through _camera while the controller is running.
class TestCameraCapture : public QObject
{
    Q_OBJECT

    QPointer<FakeCameraCapture> _camera;
    // Held as a member because the factory runs later, when a camera is asked for, and by then the
    // argument of useFakeCamera() is gone.
    std::function<void(FakeCameraCapture *)> _configure;

    void useFakeCamera(std::function<void(FakeCameraCapture *)> configure = {})
    {
        _configure = std::move(configure);
        CameraCapture::setFactory([this](QObject *parent) {
            auto *camera = new FakeCameraCapture(parent);
            // Calling an empty std::function throws, so a test that passes no configuration gets
            // the fake as it is constructed.
            if (_configure)
                _configure(camera);
            // The parent owns the camera and _camera only watches it. The QPointer turns null when
            // the camera is destroyed, which is how tests see that it was released.
            _camera = camera;
            return camera;
        });
    }

    static QStringList capturedFiles()
    {
        // The pattern follows the names built by photoFileName(), such as
        // profile_capture_1767225600123.jpg. The search covers the temp directory itself and not
        // its subdirectories.
        return QDir(QDir::tempPath()).entryList({u"profile_capture_*.jpg"_s}, QDir::Files);
    }

    static QString harness()
    {
        // Static, so the directory lives until the process ends and the QML file is still there
        // while a test uses it. Each call writes the same file again.
        static QTemporaryDir dir;
        const QString path = dir.filePath(u"camera_harness.qml"_s);
        // The QFile destructor closes and flushes the file on return, so the text is on disk
        // before the caller loads it.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The alias lets C++ reach the dialog with root->property("dialog"). The fixed size leaves
        // a margin around the dialog for the outside tap at (5, 5).
        file.write("import QtQuick\n"
                   "import Tovana.Chat\n"
                   "Item {\n"
                   "    width: 560\n"
                   "    height: 520\n"
                   "    property alias dialog: dialog\n"
                   "    Rectangle { anchors.fill: parent; color: \"#F4F1F3\" }\n"
                   "    CameraCaptureDialog { id: dialog }\n"
                   "}\n");
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // A successful capture leaves its photo in the temp directory. Without this sweep, photos
        // from earlier tests or runs would break the checks that capturedFiles() is empty.
        for (const auto &name : capturedFiles())
            QFile::remove(QDir(QDir::tempPath()).filePath(name));
    }
    // The factory is global and its lambda captures this test object, so it is dropped after each
    // test.
    void cleanup() { CameraCapture::setFactory({}); }

    void fileName()
    {
        QCOMPARE(CameraCaptureController::photoFileName(1767225600123), u"profile_capture_1767225600123.jpg"_s);
    }

    void readyCaptureWritesThePhoto()
    {
        // The test never advances this clock, so nowMs() gives the same value at the capture and
        // at the file name check below.
        ManualClockGuard clock;
        // Holding the capture keeps the controller in Capturing until releaseCapture(), which
        // gives the test time to look at that phase and tap again.
        useFakeCamera([](FakeCameraCapture *c) { c->holdCapture = true; });
        CameraCaptureController controller;
        QCOMPARE(controller.canCapture(), false);
        controller.start();
        // start() returns before the camera is ready. The phase is read before the event loop runs
        // again, and Ready is then waited for.
        QCOMPARE(controller.phase(), Phase::Starting);
        QCOMPARE(controller.canCapture(), false);
        QTRY_COMPARE(controller.phase(), Phase::Ready);
        QVERIFY(controller.canCapture());
        QCOMPARE(controller.photoButtonLabel(), u"Take Photo"_s);

        QSignalSpy taken(&controller, &CameraCaptureController::photoTaken);
        controller.capture();
        QCOMPARE(controller.phase(), Phase::Capturing);
        QCOMPARE(controller.photoButtonLabel(), u"Capturing..."_s);
        QVERIFY(!controller.canCapture());
        // A second tap during the capture does nothing.
        controller.capture();
        QCOMPARE(_camera->captureCount, 1);

        _camera->releaseCapture();
        QTRY_COMPARE(taken.size(), 1);
        const QString path = taken.at(0).at(0).toString();
        QCOMPARE(QFileInfo(path).fileName(), CameraCaptureController::photoFileName((*clock).nowMs()));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // QImage reads the file back from disk. A missing or undecodable file gives a null image
        // of size 0x0, so this checks the content as well as the name.
        QImage written(path);
        QCOMPARE(written.size(), QSize(64, 48));
        // The dialog closes with the photo: the camera is released.
        QCOMPARE(controller.phase(), Phase::Closed);
        // Polled, because the camera object may be destroyed only in a later turn of the event
        // loop.
        QTRY_VERIFY(!_camera);
    }

    void captureFailures_data()
    {
        QTest::addColumn<bool>("emptyPicture");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no image data") << true << QString() << u"Failed to capture photo"_s;
        // The dialog shows a fixed text for a thrown error, while the original "device busy" goes
        // to the log only.
        QTest::newRow("capture throws") << false << u"device busy"_s << u"Camera error. Try again."_s;
    }
    void captureFailures()
    {
        QFETCH(bool, emptyPicture);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        // The lambda refers to locals of this function, so the camera has to be created before the
        // function returns.
        useFakeCamera([&](FakeCameraCapture *c) {
            if (emptyPicture)
                c->picture.clear();
            if (!error.isEmpty())
                c->captureError = error;
        });
        CameraCaptureController controller;
        controller.start();
        QTRY_COMPARE(controller.phase(), Phase::Ready);
        QSignalSpy taken(&controller, &CameraCaptureController::photoTaken);
        // The expected warning must be registered before the capture that logs it. QTest also
        // fails the test if the message never comes, and only the throwing row expects one.
        if (!error.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(u"MacOS camera capture error: "_s + error));
        controller.capture();
        QTRY_COMPARE(controller.errorText(), shown);
        QCOMPARE(taken.size(), 0);
        QVERIFY(capturedFiles().isEmpty());
        // Ready again: the person can try once more, and this time it works.
        QCOMPARE(controller.phase(), Phase::Ready);
        QVERIFY(controller.canCapture());
        // Both settings are restored whichever row runs; for the other row the line changes
        // nothing. The same camera object is used, so a failed capture must not have released it.
        _camera->picture = FakeCameraCapture::fixedPicture();
        _camera->captureError.reset();
        controller.capture();
        // The spy has been listening since before the failed attempt, so a total of 1 means that
        // only the second attempt returned a photo.
        QTRY_COMPARE(taken.size(), 1);
    }

    void cameraUnavailable_data()
    {
        QTest::addColumn<bool>("noDevices");
        QTest::newRow("no camera on the machine") << true;
        QTest::newRow("camera fails to start") << false;
    }
    void cameraUnavailable()
    {
        QFETCH(bool, noDevices);
        useFakeCamera([&](FakeCameraCapture *c) {
            if (noDevices)
                c->cameras.clear();
            // Set for both rows, so the first row has an empty camera list as well as a start that
            // would fail.
            c->startBehaviour = FakeCameraCapture::StartBehaviour::Fail;
        });
        CameraCaptureController controller;
        // One pattern serves both rows, since either text counts as the expected warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"No camera|Camera failed to start"_s));
        controller.start();
        QTRY_COMPARE(controller.phase(), Phase::Unavailable);
        QVERIFY(controller.isCameraUnavailable());
        QVERIFY(!controller.canCapture());
        QSignalSpy taken(&controller, &CameraCaptureController::photoTaken);
        controller.capture();
        QCOMPARE(taken.size(), 0);
    }

    void cancelWhileStarting()
    {
        // With the start held, the controller cannot reach Ready by itself, so cancel() meets it
        // in Starting.
        useFakeCamera([](FakeCameraCapture *c) { c->startBehaviour = FakeCameraCapture::StartBehaviour::Hold; });
        CameraCaptureController controller;
        controller.start();
        QCOMPARE(controller.phase(), Phase::Starting);
        QSignalSpy cancelled(&controller, &CameraCaptureController::cancelled);
        QSignalSpy taken(&controller, &CameraCaptureController::photoTaken);
        controller.cancel();
        // The signal and the Closed phase are checked without waiting, so cancel() must deliver
        // both before it returns. Only the release of the camera is polled.
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(controller.phase(), Phase::Closed);
        QTRY_VERIFY(!_camera);
        QCOMPARE(taken.size(), 0);
        QVERIFY(capturedFiles().isEmpty());
    }

    void closingDuringCaptureReturnsNothing()
    {
        useFakeCamera([](FakeCameraCapture *c) { c->holdCapture = true; });
        CameraCaptureController controller;
        controller.start();
        QTRY_COMPARE(controller.phase(), Phase::Ready);
        // release() may destroy the camera, so the pointer is tested for null before the held
        // picture is let go.
        QPointer<FakeCameraCapture> camera = _camera;
        QSignalSpy taken(&controller, &CameraCaptureController::photoTaken);
        controller.capture();
        // Closes the controller in the middle of a capture without going through cancel().
        controller.release();
        QCOMPARE(controller.phase(), Phase::Closed);
        if (camera)
            camera->releaseCapture();
        // Gives a late result the chance to arrive. Checking the count straight away could pass
        // merely because nothing had been processed yet.
        pumpIdle();
        QCOMPARE(taken.size(), 0);
        QVERIFY(capturedFiles().isEmpty());
    }

    void dialogView()
    {
        useFakeCamera([](FakeCameraCapture *c) { c->holdCapture = true; });
        QmlLoadHelper qml;
        QObject *root = qml.load(QUrl::fromLocalFile(harness()));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto *dialog = root->property("dialog").value<QObject *>();
        QVERIFY(dialog);
        // The dialog is a QML type with no C++ class to name here, so its signals are connected by
        // text and its methods are invoked by name.
        QSignalSpy captured(dialog, SIGNAL(captured(QString)));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *controller = dialog->property("controller").value<CameraCaptureController *>();
        QTRY_COMPARE(controller->phase(), Phase::Ready);
        // The preview goes to the dialog's VideoOutput.
        QVERIFY(_camera->preview);
        // Checked after the dialog has opened, so warnings raised while its content is shown count
        // too.
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        auto *label = dialog->findChild<QQuickItem *>(u"photoButtonLabel"_s);
        QCOMPARE(label->property("text").toString(), u"Take Photo"_s);
        // Screenshots are saved only when this variable names a directory. Ordinary runs skip both
        // the grabs and the extra wait.
        const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(200); // the picture shows the animation settled
            qml.window()->grabWindow().save(dir + u"/camera_dialog_ready.png"_s);
        }

        auto *button = dialog->findChild<QQuickItem *>(u"photoButton"_s);
        // mouseClick() expects window coordinates, so the centre of the button is mapped out of
        // its own coordinate system first.
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(qml.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_COMPARE(label->property("text").toString(), u"Capturing..."_s);
        if (!dir.isEmpty())
            qml.window()->grabWindow().save(dir + u"/camera_dialog_capturing.png"_s);
        _camera->releaseCapture();
        QTRY_COMPARE(captured.size(), 1);
        // Polled, because the dialog can stay visible for a moment after it has sent captured.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(QFileInfo::exists(captured.at(0).at(0).toString()));
    }

    void dialogUnavailableAndCancel()
    {
        useFakeCamera([](FakeCameraCapture *c) { c->startBehaviour = FakeCameraCapture::StartBehaviour::Fail; });
        QmlLoadHelper qml;
        QObject *root = qml.load(QUrl::fromLocalFile(harness()));
        QVERIFY(root);
        auto *dialog = root->property("dialog").value<QObject *>();
        QSignalSpy cancelled(dialog, SIGNAL(cancelled()));
        // Registered before open(), since opening the dialog is what starts the camera and leads
        // to the warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Camera failed to start"_s));
        QMetaObject::invokeMethod(dialog, "open");
        auto *text = dialog->findChild<QQuickItem *>(u"cameraUnavailableText"_s);
        // isVisible() is true only when the item and all its parents are visible, so this also
        // shows that the dialog content is up.
        QTRY_VERIFY(text->isVisible());
        QCOMPARE(text->property("text").toString(), u"Camera not available"_s);
        QCOMPARE(dialog->findChild<QQuickItem *>(u"photoButton"_s)->property("interactive").toBool(), false);
        const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(100); // the picture shows the animation settled
            qml.window()->grabWindow().save(dir + u"/camera_dialog_unavailable.png"_s);
        }
        // A tap outside does not close it; "Cancel" does, with no picture.
        QTest::mouseClick(qml.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(dialog->property("visible").toBool());
        auto *cancel = dialog->findChild<QQuickItem *>(u"cancelButton"_s);
        const QPointF centre = cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2));
        QTest::mouseClick(qml.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCOMPARE(cancelled.size(), 1);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

// The dialog tests need a window, so the application object must be a GUI one.
QTEST_MAIN(TestCameraCapture)
#include "tst_camera_capture.moc"
