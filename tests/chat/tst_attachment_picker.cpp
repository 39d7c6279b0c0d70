// The "Add Photo" sheet: its options with and without a camera action, what
// a tap asks for, the file dialog's answer, and the camera road that ends in
// the screen's pending picture.
#include "chat/attachment_picker_controller.h"
#include "platform/camera_capture.h"
#include "platform/fake_camera_capture.h"
#include "qml_load_helper.h"

#include <QDir>
#include <QFile>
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

namespace {
// The chat screen's side of the sheet.
class PictureTaker : public QObject
{
    Q_OBJECT
public:
    // The paths in the order they came, so a picture delivered twice shows up as a second entry.
    QStringList taken;
    // Invokable so that QML can call it by name on a plain QObject. The true tells the sheet that
    // the picture was accepted.
    Q_INVOKABLE bool takePickedImage(const QString &path)
    {
        taken << path;
        return true;
    }
};

// Repeater delegates are no QObject children of the sheet: walk the scene.
QQuickItem *sceneItem(QQuickItem *from, const QString &name)
{
    // Depth first, starting with the item itself, and null when nothing has the name. Invisible
    // items are found too, since only the name is compared.
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (auto *found = sceneItem(child, name))
            return found;
    }
    return nullptr;
}

// Clicks the middle of the item, converted from its own coordinates to those of the scene. The
// item must not be null, so look it up with care first.
void clickItem(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}
} // namespace

class TestAttachmentPicker : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Writes a small QML page around the sheet and returns its path. The file name carries the
    // flag, so the two variants do not overwrite each other. The alias is what lets openSheet
    // reach the sheet from the root object.
    QString harness(bool cameraOffered)
    {
        const QString path = _dir.filePath(u"sheet_%1.qml"_s.arg(cameraOffered));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("import QtQuick\n"
                              "import Tovana.Chat\n"
                              "Item {\n"
                              "    width: 480\n"
                              "    height: 640\n"
                              "    property alias sheet: sheet\n"
                              "    Rectangle { anchors.fill: parent; color: \"#F4F1F3\" }\n"
                              "    AttachmentPickerSheet { id: sheet; cameraOffered: ")
                   + (cameraOffered ? "true" : "false") + " }\n}\n");
        // The file is closed when it goes out of scope here, so the page is complete on disk
        // before anyone loads it.
        return path;
    }

    // Returns null if the page does not load or the sheet is not open within the time limit, so
    // callers check the result before using it.
    QObject *openSheet(QmlLoadHelper &qml, bool cameraOffered, const QString &shot = {})
    {
        QObject *root = qml.load(QUrl::fromLocalFile(harness(cameraOffered)));
        if (!root)
            return nullptr;
        auto *sheet = root->property("sheet").value<QObject *>();
        QMetaObject::invokeMethod(sheet, "open");
        // Waits for opened rather than visible, so that clicks do not land while the sheet is
        // still moving in.
        if (!QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, TOVANA_TEST_WAIT_MS))
            return nullptr;
        // Pictures are saved only when this variable names a directory and the test gave a name; a
        // normal run skips both the extra wait and the grab.
        const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR");
        if (!dir.isEmpty() && !shot.isEmpty()) {
            QTest::qWait(50); // the picture shows the animation settled
            qml.window()->grabWindow().save(dir + u'/' + shot + u".png"_s);
        }
        return sheet;
    }

private Q_SLOTS:
    // The camera test's factory captures its locals by reference, so it must be gone before
    // another test could call it.
    void cleanup() { CameraCapture::setFactory({}); }

    void options_data()
    {
        // The keys are what a tap passes to choose(), the labels what the person reads.
        QTest::addColumn<bool>("withCamera");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("library only") << false << QStringList{u"library"_s} << QStringList{u"Library"_s};
        QTest::newRow("library and camera")
            << true << QStringList{u"library"_s, u"camera"_s} << QStringList{u"Library"_s, u"Camera"_s};
    }
    void options()
    {
        QFETCH(bool, withCamera);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, labels);
        QStringList gotKeys, gotLabels;
        // Collected in list order, so the comparison also fixes that the library comes first.
        for (const auto &option : AttachmentPickerController::optionsFor(withCamera)) {
            gotKeys << option.toMap().value(u"key"_s).toString();
            gotLabels << option.toMap().value(u"label"_s).toString();
        }
        QCOMPARE(gotKeys, keys);
        QCOMPARE(gotLabels, labels);

        // A tap asks for what the card offers; a camera tap without a camera action does nothing.
        AttachmentPickerController controller;
        controller.setCameraOffered(withCamera);
        QSignalSpy library(&controller, &AttachmentPickerController::libraryChosen);
        QSignalSpy camera(&controller, &AttachmentPickerController::cameraChosen);
        controller.choose(u"library"_s);
        controller.choose(u"camera"_s);
        QCOMPARE(library.size(), 1);
        // The library signal must come either way, while the camera signal depends on the offer
        // made above.
        QCOMPARE(camera.size(), withCamera ? 1 : 0);
    }

    void localPath_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("path");
        // Only a file URL has a local path. The remote and the empty URL must both give an empty
        // string, not a path cut out of the URL.
        QTest::newRow("local file") << QUrl::fromLocalFile(u"/home/a/p.jpg"_s) << u"/home/a/p.jpg"_s;
        QTest::newRow("remote") << QUrl(u"https://example.com/p.jpg"_s) << QString();
        QTest::newRow("empty") << QUrl() << QString();
    }
    void localPath()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, path);
        QCOMPARE(AttachmentPickerController::localPath(url), path);
    }

    void sheetWithBothOptions()
    {
        QmlLoadHelper qml;
        QObject *sheet = openSheet(qml, true, u"attachment_picker_sheet"_s);
        QVERIFY2(sheet, qPrintable(qml.warnings().join(u'\n')));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        // Searched through the scene, because the cards come from a repeater and findChild on the
        // sheet would miss them.
        auto *library = sceneItem(qml.window()->contentItem(), u"option_library"_s);
        auto *camera = sceneItem(qml.window()->contentItem(), u"option_camera"_s);
        QVERIFY(library && camera);
        // Two cards share the row evenly.
        QCOMPARE(library->width(), camera->width());

        // Without a screen to act for, the sheet only reports the choice and stays open.
        QSignalSpy libraryRequested(sheet, SIGNAL(libraryRequested()));
        // chatState was not set on this sheet, so there is nobody to hand a picture to.
        clickItem(qml.window(), library);
        QCOMPARE(libraryRequested.size(), 1);
        QVERIFY(sheet->property("visible").toBool());

        // Unlike the option cards, the close button is a QObject child of the sheet, so findChild
        // reaches it.
        clickItem(qml.window(), sheet->findChild<QQuickItem *>(u"sheetCloseButton"_s));
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    void libraryAloneTakesTheRow()
    {
        QmlLoadHelper qml;
        QObject *sheet = openSheet(qml, false, u"attachment_picker_library_only"_s);
        QVERIFY(sheet);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        // Since the search also finds invisible items, this shows that the camera card was not
        // created, not merely hidden.
        QVERIFY(!sceneItem(qml.window()->contentItem(), u"option_camera"_s));
        auto *library = sceneItem(qml.window()->contentItem(), u"option_library"_s);
        QVERIFY(library);
        // The single card fills the whole width of its row instead of leaving a gap.
        QCOMPARE(library->width(), library->parentItem()->width());
    }

    void cameraRoadEndsInThePendingPicture()
    {
        QPointer<FakeCameraCapture> fake;
        // Set before the sheet is loaded, so whatever asks for a camera gets the fake. The parent
        // passed in owns it.
        CameraCapture::setFactory([&](QObject *parent) { return fake = new FakeCameraCapture(parent); });
        // Declared before the QML helper, so it is destroyed after the page that holds a pointer
        // to it.
        PictureTaker screen;
        QmlLoadHelper qml;
        QObject *sheet = openSheet(qml, true);
        QVERIFY(sheet);
        // The cast stores a plain QObject pointer in the variant, the type a generic QML property
        // can take.
        sheet->setProperty("chatState", QVariant::fromValue(static_cast<QObject *>(&screen)));

        clickItem(qml.window(), sceneItem(qml.window()->contentItem(), u"option_camera"_s));
        // The sheet closes first, then the camera dialog opens.
        QTRY_VERIFY(!sheet->property("visible").toBool());
        auto *dialog = sheet->property("cameraDialog").value<QObject *>();
        // The dialog opens only after the sheet is gone, so the test has to wait for it instead of
        // checking at once.
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *photo = dialog->findChild<QQuickItem *>(u"photoButton"_s);
        // The button is not necessarily usable as soon as the dialog is open; a click before that
        // would be lost.
        QTRY_VERIFY(photo->property("interactive").toBool());
        // Created before the click, so the signal cannot slip by.
        QSignalSpy chosen(sheet, SIGNAL(pictureChosen(QString)));
        clickItem(qml.window(), photo);
        QTRY_COMPARE(screen.taken.size(), 1);
        // The path must point to a file that was really written, not just be a name.
        QVERIFY(QFileInfo::exists(screen.taken.first()));
        QCOMPARE(chosen.size(), 1);
        // After a picture was accepted the dialog closes by itself.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The file dialog opens, in the window the sheet is in.
    void libraryDialogOpens()
    {
        QmlLoadHelper qml;
        QObject *sheet = openSheet(qml, false);
        QVERIFY(sheet);
        auto *dialog = sheet->property("fileDialog").value<QObject *>();
        QVERIFY(dialog);
        // Called by name, because the dialog is a QML object and its C++ type is not used here.
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        // Closed again so that no dialog is left open when the page goes away.
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    }

    // A file the person picked in the file dialog becomes the pending picture
    // by its local path.
    void libraryRoadEndsInThePendingPicture()
    {
        PictureTaker screen;
        QmlLoadHelper qml;
        QObject *sheet = openSheet(qml, false);
        QVERIFY(sheet);
        sheet->setProperty("chatState", QVariant::fromValue(static_cast<QObject *>(&screen)));
        auto *dialog = sheet->property("fileDialog").value<QObject *>();
        QVERIFY(dialog);
        const QString path = _dir.filePath(u"picked.png"_s);
        // A real, if tiny, picture, so the path given to the sheet leads to a readable image file.
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(path));
        // Sets the choice first and then sends accepted, the order in which the dialog's handler
        // needs them. No dialog has to be opened or operated for this.
        QVERIFY(dialog->setProperty("selectedFile", QUrl::fromLocalFile(path)));
        QSignalSpy chosen(sheet, SIGNAL(pictureChosen(QString)));
        // A signal can be invoked by name like a method. It runs directly on this thread, so the
        // results can be compared right away without waiting.
        QVERIFY(QMetaObject::invokeMethod(dialog, "accepted"));
        // Exactly one entry, and a plain path rather than the file URL the dialog held.
        QCOMPARE(screen.taken, QStringList{path});
        QCOMPARE(chosen.size(), 1);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

// The full main is needed here because these tests open windows and send mouse clicks.
QTEST_MAIN(TestAttachmentPicker)
#include "tst_attachment_picker.moc"
