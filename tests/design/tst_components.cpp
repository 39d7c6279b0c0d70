/*
 * Loads the Tovana.Design QML types and small fixtures into a window and checks them from outside:
 * clicks and keys go in, then properties, signal counts, colours and warnings are read back. A
 * QmlLoadHelper supplies the engine, the window and the collected QML warnings for a test, and
 * many tests end by requiring that list to be empty. Where day or night matters, a manual clock is
 * set before anything is loaded. The C++ objects behind the QML, such as the file browser model,
 * the snack bar and the scene renderer, are driven directly when a test needs an exact state.
 */
#include "manual_clock.h"
#include "qml_load_helper.h"
#include "task_probe.h"

#include "contrast_probe.h"

#include "design/contrast.h"
#include "design/file_browser_model.h"
#include "design/file_places.h"
#include "design/frame_setup.h"
#include "design/scene_renderer.h"
#include "design/tv_snack_bar.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// The module name handed to loadType(); the inline QML snippets import the same one.
const auto designModule = u"Tovana.Design"_s;

// Puts the local clock at noon or at ten at night, so the theme picks a palette.
void setPalette(ManualClock &clock, bool night)
{
    // The time is built as local time and then turned into an epoch value, so the hour is 22 or 12
    // in whatever zone the test runs. The date is fixed so that results do not change with the day
    // of the run.
    clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(night ? 22 : 12, 0)).toMSecsSinceEpoch());
}

// Gives the check macros one readable text, a line for each warning, so that a failure shows what
// QML complained about.
QString joined(const QStringList &warnings)
{
    return warnings.join(u'\n');
}

// Mouse events are sent to the window, so the point has to be in scene coordinates. An item of 300
// by 48 placed at (10, 20) gives (160, 44).
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The press goes through the window and not straight to the item, so delivery is tested too: a
// disabled item, or another one lying on top, changes what happens. The item must already be
// placed in that window.
void click(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(item));
}

// Walks the visual tree depth first, each parent before its children and the root itself left out.
// It follows childItems() because items made by a Repeater belong to the visual tree but need not
// be QObject children of it, and findChild() looks only at the latter.
QList<QQuickItem *> allItems(QQuickItem *root)
{
    QList<QQuickItem *> items;
    for (auto *item : root->childItems())
        items << item << allItems(item);
    return items;
}

// Finds a descendant by its objectName, at any depth, and gives null when there is none. Renaming
// an object in the QML therefore breaks the tests that look it up here.
template<typename T = QQuickItem>
T *child(QObject *root, const QString &name)
{
    return root->findChild<T *>(name);
}

} // namespace

class TestComponents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all the tests. A failed check here makes QTest skip the whole class, so
    // nothing is measured with a substitute font.
    void initTestCase() { QVERIFY(FrameSetup::loadFonts().contains(u"Poppins"_s)); }

    // Pairs each type with the initial properties it is given, then crosses the list with both
    // palettes, so one new entry yields two rows, such as "TvText day" and "TvText night".
    void everyComponentLoadsWithoutWarnings_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        const QList<QPair<QString, QVariantMap>> components = {
            {u"TvText"_s, {{u"text"_s, u"Heading"_s}, {u"role"_s, u"pageHeading"_s}}},
            {u"TvIcon"_s, {{u"name"_s, u"check_circle"_s}, {u"width"_s, 48}, {u"height"_s, 48}}},
            {u"TvSpinner"_s, {}},
            {u"TvBoxShadow"_s, {{u"width"_s, 200}, {u"height"_s, 100}}},
            {u"TvGlassCard"_s, {{u"width"_s, 300}, {u"height"_s, 120}}},
            {u"TvButton"_s, {{u"label"_s, u"Continue"_s}, {u"width"_s, 320}}},
            {u"TvCard"_s, {{u"width"_s, 300}, {u"height"_s, 120}}},
            {u"TvSectionCard"_s, {{u"width"_s, 300}, {u"height"_s, 120}}},
            {u"TvListItem"_s, {{u"icon"_s, u"info_circle"_s}, {u"title"_s, u"Help"_s}, {u"subtitle"_s, u"FAQ"_s}}},
            {u"TvListDivider"_s, {}},
            {u"TvSwitch"_s, {{u"value"_s, true}}},
            {u"TvSlider"_s, {{u"from"_s, 0}, {u"to"_s, 3}, {u"value"_s, 1}, {u"width"_s, 240}}},
            {u"TvRangeSlider"_s, {{u"from"_s, 18}, {u"to"_s, 65}, {u"width"_s, 240}}},
            {u"TvRadioButton"_s, {{u"text"_s, u"v3"_s}, {u"checked"_s, true}}},
            {u"TvSwitchListItem"_s, {{u"icon"_s, u"eye"_s}, {u"title"_s, u"Online"_s}, {u"subtitle"_s, u"Visible"_s}}},
            {u"TvHeaderIconButton"_s, {{u"icon"_s, u"arrow_back"_s}}},
            {u"TvScaffoldSheet"_s, {{u"title"_s, u"Notifications"_s}, {u"width"_s, 400}, {u"height"_s, 500}}},
            {u"TvStackView"_s, {{u"width"_s, 400}, {u"height"_s, 300}}},
            {u"TvContentColumn"_s, {{u"width"_s, 1280}, {u"height"_s, 800}}},
            {u"TvFrostedPanel"_s, {{u"width"_s, 480}, {u"height"_s, 300}}},
            {u"AppButton"_s, {{u"label"_s, u"Sign in"_s}}},
            {u"AppTextButton"_s, {{u"label"_s, u"Forgot password?"_s}}},
            {u"AppIconButton"_s, {{u"icon"_s, u"more_vert"_s}}},
            {u"AppTextField"_s, {{u"labelText"_s, u"Email"_s}, {u"hintText"_s, u"you@example.com"_s}}},
            {u"AppPasswordField"_s, {{u"hintText"_s, u"Password"_s}}},
            {u"AppCard"_s, {{u"width"_s, 300}, {u"height"_s, 100}}},
            {u"AppStatusCard"_s, {{u"width"_s, 300}, {u"height"_s, 60}}},
            {u"MyAppBarChatWithOption"_s, {{u"title"_s, u"Developer options"_s}, {u"width"_s, 400}}},
            {u"ToastCard"_s, {{u"message"_s, u"Saved"_s}, {u"width"_s, 360}}},
            {u"ToastLayer"_s, {{u"width"_s, 400}, {u"height"_s, 300}}},
            {u"TovanaLogoWidget"_s, {{u"size"_s, 160}}},
            {u"TvRadialGlow"_s, {{u"width"_s, 400}, {u"height"_s, 300}}},
            {u"TvRoundImage"_s, {{u"width"_s, 120}, {u"height"_s, 120}}},
            {u"TvParticleField"_s,
             {{u"width"_s, 400},
              {u"height"_s, 300},
              {u"particles"_s,
               QVariantList{QVariantMap{
                   {u"x"_s, 0.3}, {u"size"_s, 8}, {u"speed"_s, 0.6}, {u"opacity"_s, 0.3}, {u"phase"_s, 0.4}}}}}},
        };
        for (const bool night : {false, true}) {
            for (const auto &[type, props] : components) {
                // The list is const and shared by both passes, so the palette flag goes into a
                // copy. It travels inside the property map under a name that the test removes
                // again before loading.
                auto withPalette = props;
                withPalette.insert(u"__night"_s, night);
                QTest::newRow(qPrintable(u"%1 %2"_s.arg(type, night ? u"night"_s : u"day"_s))) << type << withPalette;
            }
        }
    }
    void everyComponentLoadsWithoutWarnings()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        // take() reads the flag and removes it in one go. Left in the map, it would be handed to
        // the component as a property.
        const bool night = properties.take(u"__night"_s).toBool();
        ManualClockGuard clock;
        // The clock must stand at the right hour before the helper loads anything, so that the
        // type is created in its palette and does not switch to it later.
        setPalette(*clock, night);
        QmlLoadHelper helper;
        auto *root = helper.loadType(designModule, type, properties,
                                     u"frame_%1_%2"_s.arg(type, night ? u"night"_s : u"day"_s));
        // Two separate failures: a type that cannot be created gives null, while one that loads
        // with a broken binding gives an object and a warning. The second check is what catches
        // the latter.
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // The sliders and the radio button are drawn by the design, not the
    // toolkit, and take the keyboard: Tab reaches them, the arrows step a
    // slider, Space checks a radio button.
    void slidersAndRadioTakeTheKeyboard()
    {
        QmlLoadHelper helper;
        QQmlComponent component(helper.engine());
        // An id cannot be reached from C++, so the root exposes its three controls as alias
        // properties that property() can read.
        component.setData(R"(import QtQuick
import Tovana.Design
Column {
    width: 300; height: 200
    property alias slider: slider
    property alias range: range
    property alias radio: radio
    TvSlider { id: slider; width: 240; from: 0; to: 3; stepSize: 1; value: 1 }
    TvRangeSlider { id: range; width: 240; from: 18; to: 65; stepSize: 1; first.value: 25; second.value: 40 }
    TvRadioButton { id: radio; text: "v3" }
})",
                          QUrl(u"qrc:/tovana-test/Controls.qml"_s));
        // create() returns an object without a parent, so this test owns it and deletes it at the
        // end, while the window and the engine are still alive.
        auto *root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(300, 200);
        // This sets the visual parent only. The window shows the item but does not become its
        // owner.
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *slider = root->property("slider").value<QQuickItem *>();
        auto *radio = root->property("radio").value<QQuickItem *>();
        // The class name of a type written in QML starts with the name of its file, so a toolkit
        // control used in place of the design's own would be caught here.
        for (auto *control : {slider, root->property("range").value<QQuickItem *>(), radio}) {
            // Not the toolkit's look: the design's own classes draw them.
            QVERIFY2(QString::fromLatin1(control->metaObject()->className()).startsWith(u"Tv"_s),
                     control->metaObject()->className());
        }
        // Focus is placed by hand so that the key goes to this control, wherever it stands in the
        // column. One step of 1 from the value 1 gives 2.
        slider->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Right);
        QCOMPARE(slider->property("value").toDouble(), 2.0);
        radio->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Space);
        QVERIFY(radio->property("checked").toBool());
        // Needed because neither the window nor the helper owns the object made from the
        // component.
        delete root;
    }

    // A file dialog opens in the folder of what it asks for (pictures,
    // documents), or home, never in the program's working folder.
    void fileDialogsOpenInThePersonsFolders()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // Only "Pics" is created. "Docs" is named in the settings below but left out on purpose,
        // which makes the fallback testable.
        QVERIFY(QDir(home.path()).mkpath(u"config"_s));
        QVERIFY(QDir(home.path()).mkpath(u"Pics"_s));
        QFile dirs(home.filePath(u"config/user-dirs.dirs"_s));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Pics\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        dirs.close();
        // Both variables are read before they are replaced, since the guard below needs the old
        // values.
        const auto oldHome = qgetenv("HOME");
        const auto oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
        // A failing check returns from the test at once. The guard puts the environment back on
        // that path too, so later tests do not run with a home folder that has been deleted.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        QCOMPARE(FilePlaces::folderPath(FilePlaces::Kind::Pictures), home.filePath(u"Pics"_s));
        // The documents folder is named but was never made: home instead.
        QCOMPARE(FilePlaces::folderPath(FilePlaces::Kind::Documents), home.path());

        QmlLoadHelper helper;
        QQmlComponent component(helper.engine());
        component.setData("import QtQuick\nimport Tovana.Design\nTvFileDialog { nameFilters: [\"Images (*.png)\"] }\n",
                          QUrl(u"qrc:/tovana-test/Files.qml"_s));
        // No folder is given, only a filter for images, so the folder checked below is the
        // dialog's own choice. The pointer is declared after the helper and goes away before the
        // engine.
        std::unique_ptr<QObject> dialog(component.create());
        QVERIFY2(dialog, qPrintable(component.errorString()));
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(home.filePath(u"Pics"_s)));
    }

    // The file dialog lists a folder's folders and only the files its
    // filters take, folders first, and walks in and out of folders.
    void fileBrowserListsFoldersAndMatchingFiles()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QDir dir(home.path());
        // The content covers the cases the listing must tell apart: nested folders, a hidden
        // folder, extensions in either letter case and files that the filter refuses.
        QVERIFY(dir.mkpath(u"work/old"_s));
        QVERIFY(dir.mkpath(u"Archive"_s));
        QVERIFY(dir.mkpath(u".hidden"_s));
        for (const auto &name : {u"b.vcf"_s, u"A.VCARD"_s, u"photo.png"_s, u"notes.txt"_s, u"work/c.vcf"_s}) {
            QFile file(home.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FileBrowserModel model;
        // Attached before the first folder is set, so the tester sees each later reset or row
        // change and reports a breach of the model's contract as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setNameFilters({u"vCard files (*.vcf *.vcard)"_s});
        model.setFolder(QUrl::fromLocalFile(home.path()));
        // Reads the rows anew on each call, in model order, so the same helper serves after each
        // step and a wrong order fails like a missing name.
        const auto names = [&] {
            QStringList out;
            for (int row = 0; row < model.rowCount(); ++row)
                out << model.data(model.index(row), FileBrowserModel::NameRole).toString();
            return out;
        };
        // Folders come first although the filter does not match them, and "A.VCARD" passes the
        // lower-case pattern. The hidden folder, the picture and the text file are absent.
        QCOMPARE(names(), (QStringList{u"Archive"_s, u"work"_s, u"A.VCARD"_s, u"b.vcf"_s}));
        QVERIFY(model.data(model.index(0), FileBrowserModel::IsFolderRole).toBool());
        // activate() has two outcomes. Row 3 is a file, so its URL comes back and the folder stays
        // as it is.
        QCOMPARE(model.activate(3), QUrl::fromLocalFile(home.filePath(u"b.vcf"_s)));
        // Row 1 is the folder "work": the model moves into it and returns an empty URL, which
        // tells the caller that no file was chosen.
        QCOMPARE(model.activate(1), QUrl());
        QCOMPARE(model.folderName(), u"work"_s);
        QCOMPARE(names(), (QStringList{u"old"_s, u"c.vcf"_s}));
        // goUp() returns the row of the folder just left. "work" stands at row 1 of its parent, so
        // a view can put its highlight back there.
        QCOMPARE(model.goUp(), 1);
        QCOMPARE(model.folder(), QUrl::fromLocalFile(home.path()));
        // The list has four rows, so 7 lies past the end. The call gives an empty URL, just as
        // entering a folder does.
        QCOMPARE(model.activate(7), QUrl());
        // New filters apply to the folder already open, without a second setFolder(). Folders stay
        // whatever the filter says.
        model.setNameFilters({u"Images (*.png)"_s});
        QCOMPARE(names(), (QStringList{u"Archive"_s, u"work"_s, u"photo.png"_s}));
    }

    // The file dialog is walked by keys: the arrows move, Enter enters a
    // folder or takes a file, Backspace goes up, Escape cancels; it reads in
    // both palettes.
    void fileDialogWalksByKeys_data()
    {
        QTest::addColumn<bool>("night");
        QTest::newRow("by day") << false;
        QTest::newRow("at night") << true;
    }
    // Runs the whole walk once in each palette, since the contrast check in the middle depends on
    // the colours while the key handling must not.
    void fileDialogWalksByKeys()
    {
        QFETCH(bool, night);
        ManualClockGuard clock;
        setPalette(*clock, night);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkpath(u"Contacts"_s));
        // The picture is there to be filtered out, and the file inside "Contacts" gives that
        // folder something to show once it is entered.
        for (const auto &name : {u"me.vcf"_s, u"photo.png"_s, u"Contacts/friends.vcf"_s}) {
            QFile file(home.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/FileDialogFixture.qml"_s)));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->property("dialog").value<QObject *>();
        // The folder is set before the dialog opens, so the list is filled from the temporary
        // folder and not from the person's own files.
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(home.path()));
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *model = dialog->property("model").value<FileBrowserModel *>();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 2); // the folder and me.vcf; no picture
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        auto *list = itemByName(content, u"fileDialogList"_s);
        QVERIFY(list);
        // Keys sent before the list holds the focus would go elsewhere, so each opening waits for
        // this first.
        QTRY_VERIFY(list->hasActiveFocus());
        // Contrast is measured once movement has ended. During an opening fade, the text and the
        // surface behind it could show colours that do not last.
        QVERIFY(waitForAnimationsToSettle(helper.window()));
        const auto low = lowContrastTexts(helper.window());
        QVERIFY2(low.isEmpty(), qPrintable(joined(low)));

        // Folders sort first, so row 0 is "Contacts", and Return enters it instead of closing the
        // dialog.
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QCOMPARE(model->folderName(), u"Contacts"_s);
        QTest::keyClick(helper.window(), Qt::Key_Backspace);
        QCOMPARE(model->folder(), QUrl::fromLocalFile(home.path()));
        QCOMPARE(list->property("currentIndex").toInt(), 0); // on the folder left
        // One step down from the folder reaches "me.vcf" at row 1. Return now takes a file, so the
        // dialog closes and the fixture's counter rises.
        QTest::keyClick(helper.window(), Qt::Key_Down);
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(root->property("taken").toInt(), 1);
        QCOMPARE(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(home.filePath(u"me.vcf"_s)));

        // The same dialog is opened a second time to cancel it. The taken count must still be 1
        // afterwards, so Escape does not report the earlier choice again.
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(list->hasActiveFocus());
        QTest::keyClick(helper.window(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(root->property("cancelled").toInt(), 1);
        QCOMPARE(root->property("taken").toInt(), 1);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // Saving, the dialog asks for a name: it starts with the one offered and
    // holds the keys, a listed file gives its name, Enter saves in the folder
    // shown, a name cannot lead out of it, and a name already there is
    // replaced only on the second Save.
    void fileDialogSavesUnderAName()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        {
            // This file exists from the start, so that saving under its name meets the replace
            // question. The block destroys the QFile and so closes it before the dialog lists the
            // folder.
            QFile kept(home.filePath(u"kept.mp4"_s));
            QVERIFY(kept.open(QIODevice::WriteOnly));
        }
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/FileDialogFixture.qml"_s)));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->property("dialog").value<QObject *>();
        // Mode, filter, offered name and folder are all set while the dialog is closed, so that
        // the first opening already shows the saving form.
        dialog->setProperty("nameFilters", QStringList{u"Videos (*.mp4)"_s});
        dialog->setProperty("saving", true);
        dialog->setProperty("fileName", u"clip.mp4"_s);
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(home.path()));
        auto *model = dialog->property("model").value<FileBrowserModel *>();
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        auto *name = itemByName(content, u"fileDialogName"_s);
        auto *save = itemByName(content, u"fileDialogOpen"_s);
        // All three are used without further checks below, so a renamed object in the QML has to
        // stop the test here.
        QVERIFY(model && name && save);
        // Opens the dialog and waits until its transition has ended. The lambda must return
        // nothing, because the check macros expand to a plain return.
        const auto open = [&] {
            QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
            QTRY_VERIFY(dialog->property("opened").toBool());
        };

        open();
        QVERIFY(name->isVisible());
        QCOMPARE(name->property("text").toString(), u"clip.mp4"_s);
        // The name field may hold the focus itself or pass it to an inner editor, and both are
        // accepted.
        QTRY_VERIFY(name->hasActiveFocus()
                    || (helper.window()->activeFocusItem() && name->isAncestorOf(helper.window()->activeFocusItem())));
        QCOMPARE(save->property("label").toString(), u"Save"_s);
        // "clip.mp4" does not exist in the folder, so a single Return is enough and no question is
        // asked.
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(root->property("taken").toInt(), 1);
        QCOMPARE(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(home.filePath(u"clip.mp4"_s)));

        // A path typed as the name keeps to the folder shown.
        QCOMPARE(model->fileNamed(u"../../etc/passwd"_s), QUrl::fromLocalFile(home.filePath(u"passwd"_s)));
        // A name made only of spaces gives an empty URL, so there is no file to save under.
        QCOMPARE(model->fileNamed(u"  "_s), QUrl());

        // The listed file gives its name; saving over it asks first.
        open();
        // The dialog only reports where to save and writes nothing itself: "clip.mp4" was chosen
        // above, yet "kept.mp4" is still the single row.
        QCOMPARE(model->rowCount(), 1);
        // A function written in QML takes its arguments as QVariant, hence the wrapper around the
        // row number. In saving mode, taking a row fills in the name and leaves the dialog open.
        QVERIFY(QMetaObject::invokeMethod(dialog, "take", Q_ARG(QVariant, 0)));
        QCOMPARE(name->property("text").toString(), u"kept.mp4"_s);
        QVERIFY(dialog->property("opened").toBool());
        // The first Return meets an existing name, so it only asks: the dialog stays, the question
        // appears and the button changes to "Replace". The second Return is the consent.
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QVERIFY(dialog->property("visible").toBool());
        QVERIFY(itemByName(content, u"fileDialogReplace"_s)->isVisible());
        QCOMPARE(save->property("label").toString(), u"Replace"_s);
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // One for "clip.mp4" and one for "kept.mp4". The Return that raised the question is not
        // counted.
        QCOMPARE(root->property("taken").toInt(), 2);
        QCOMPARE(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(home.filePath(u"kept.mp4"_s)));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // Each fixture gets a day row and a night row. A new fixture needs its name added to this list
    // and a file of that name in the qml folder.
    void fixturesLoadWithoutWarnings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("night");
        for (const auto &file : {u"Gallery"_s, u"DialogFixture"_s, u"GlassFixture"_s, u"SnackBarFixture"_s,
                                 u"ToastFixture"_s, u"FileDialogFixture"_s}) {
            QTest::newRow(qPrintable(file + u" day"_s)) << file << false;
            QTest::newRow(qPrintable(file + u" night"_s)) << file << true;
        }
    }
    void fixturesLoadWithoutWarnings()
    {
        QFETCH(QString, file);
        QFETCH(bool, night);
        ManualClockGuard clock;
        setPalette(*clock, night);
        QmlLoadHelper helper;
        // The row's file name is completed to a path such as qml/Gallery.qml and looked up by
        // QFINDTESTDATA, so the test does not depend on the folder it is started from.
        auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/%1.qml"_s.arg(file))), {},
                                 u"frame_%1_%2"_s.arg(file, night ? u"night"_s : u"day"_s));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // The blur behind a toast is loaded with the toast; one without a
    // backdrop loads none.
    void toastBlursOnlyWithABackdrop()
    {
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/ToastFixture.qml"_s)));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *toast = child(root, u"toast"_s);
        auto *blur = child(root, u"toastBackdrop"_s);
        QVERIFY(toast && blur);
        // The blur is read through the holder's item property, which is null as long as nothing is
        // loaded. That makes "not loaded" different from "loaded but hidden".
        auto *frosted = blur->property("item").value<QQuickItem *>();
        QVERIFY(frosted);
        // The blurred area has to match the toast exactly, or it would show past the edges or
        // leave part of the toast without blur.
        QCOMPARE(frosted->size(), toast->size());
        QCOMPARE(frosted->property("toast").value<QQuickItem *>(), toast);

        // A typed null pointer is used, so the property receives an empty item reference. A
        // default QVariant would carry no type at all.
        toast->setProperty("backdrop", QVariant::fromValue<QQuickItem *>(nullptr));
        QVERIFY(!blur->property("item").value<QQuickItem *>());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // Fill colours are written as alpha, red, green, blue. Only the primary variant changes when
    // it cannot be pressed: 0xFFB8205B becomes 0x80B8205B, the same colour at about half opacity.
    // The other variants keep their look and just stop reacting.
    void tvButtonState_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<bool>("reacts");
        QTest::addColumn<QRgb>("fill");
        // Variants: 0 primary, 1 outline, 2 ghost, 3 danger.
        QTest::newRow("primary") << 0 << true << false << true << QRgb(0xFFB8205B);
        QTest::newRow("primary without action") << 0 << false << false << false << QRgb(0x80B8205B);
        QTest::newRow("primary loading") << 0 << true << true << false << QRgb(0x80B8205B);
        QTest::newRow("outline without action looks enabled") << 1 << false << false << false << QRgb(0xFFFFFFFF);
        QTest::newRow("ghost without action looks enabled") << 2 << false << false << false << QRgb(0x00000000);
        QTest::newRow("danger without action looks enabled") << 3 << false << false << false << QRgb(0x1AE73651);
        QTest::newRow("danger loading ignores taps") << 3 << true << true << false << QRgb(0x1AE73651);
        QTest::newRow("danger") << 3 << true << false << true << QRgb(0x1AE73651);
    }
    void tvButtonState()
    {
        // The hasAction column is passed on as the item's enabled property, so "without action"
        // and "loading" reach the button by different ways and must end in the same silence.
        QFETCH(int, variant);
        QFETCH(bool, hasAction);
        QFETCH(bool, isLoading);
        QFETCH(bool, reacts);
        QFETCH(QRgb, fill);
        QmlLoadHelper helper;
        auto *button = qobject_cast<QQuickItem *>(helper.loadType(designModule, u"TvButton"_s,
                                                                  {{u"label"_s, u"Go"_s},
                                                                   {u"variant"_s, variant},
                                                                   {u"enabled"_s, hasAction},
                                                                   {u"isLoading"_s, isLoading},
                                                                   {u"width"_s, 300}}));
        QVERIFY2(button, qPrintable(joined(helper.warnings())));
        // The signal is declared in QML and has no C++ member to point to, so the string form is
        // needed.
        QSignalSpy pressed(button, SIGNAL(pressed()));
        click(helper.window(), button);
        QCOMPARE(pressed.count(), reacts ? 1 : 0);
        QCOMPARE(button->property("fillColor").value<QColor>().rgba(), fill);
        QCOMPARE(button->implicitHeight(), 48.0);

        // isVisible() on an item also takes its parents into account. The spinner and the label
        // must swap, with exactly one of them shown in any state.
        const bool spinnerShown = child(button, u"spinner"_s)->isVisible();
        const bool labelShown = child(button, u"label"_s)->isVisible();
        QCOMPARE(spinnerShown, isLoading);
        QCOMPARE(labelShown, !isLoading);
        QVERIFY(helper.warnings().isEmpty());
    }

    // Every button of the design layer is reached with Tab, shows that it
    // holds the focus, and is pressed with Enter or Space; one that cannot be
    // pressed is skipped.
    void buttonsTakeTheKeyboard_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<bool>("reacts");
        QTest::newRow("AppButton") << u"AppButton"_s << QVariantMap{{u"label"_s, u"Sign in"_s}}
                                   << QByteArray(SIGNAL(pressed())) << true;
        QTest::newRow("AppButton disabled")
            << u"AppButton"_s << QVariantMap{{u"label"_s, u"Sign in"_s}, {u"isDisabled"_s, true}}
            << QByteArray(SIGNAL(pressed())) << false;
        QTest::newRow("AppButton loading")
            << u"AppButton"_s << QVariantMap{{u"label"_s, u"Sign in"_s}, {u"isLoading"_s, true}}
            << QByteArray(SIGNAL(pressed())) << false;
        QTest::newRow("AppTextButton") << u"AppTextButton"_s << QVariantMap{{u"label"_s, u"Forgot password?"_s}}
                                       << QByteArray(SIGNAL(pressed())) << true;
        QTest::newRow("AppIconButton") << u"AppIconButton"_s << QVariantMap{{u"icon"_s, u"more_vert"_s}}
                                       << QByteArray(SIGNAL(pressed())) << true;
        QTest::newRow("TvButton") << u"TvButton"_s << QVariantMap{{u"label"_s, u"Go"_s}, {u"width"_s, 300}}
                                  << QByteArray(SIGNAL(pressed())) << true;
        QTest::newRow("TvHeaderIconButton")
            << u"TvHeaderIconButton"_s << QVariantMap{{u"icon"_s, u"menu"_s}} << QByteArray(SIGNAL(tap())) << true;
    }
    void buttonsTakeTheKeyboard()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        QFETCH(QByteArray, signal);
        QFETCH(bool, reacts);
        QmlLoadHelper helper;
        auto *button = qobject_cast<QQuickItem *>(helper.loadType(designModule, type, properties));
        QVERIFY2(button, qPrintable(joined(helper.warnings())));
        QSignalSpy pressed(button, signal.constData());
        auto *ring = child(button, u"focusRing"_s);
        QVERIFY(ring);
        // The ring must be hidden before Tab is pressed, or its presence afterwards would prove
        // nothing.
        QVERIFY(!ring->isVisible());
        QTest::keyClick(helper.window(), Qt::Key_Tab);
        // The button is the one thing under test in this window, so a single Tab reaches it. One
        // that cannot be pressed is passed over, and its ring stays hidden as well.
        QCOMPARE(button->hasActiveFocus(), reacts);
        QCOMPARE(ring->isVisible(), reacts);
        // The three keys are sent to rows that do not react as well. A button that answers gives 3
        // signals, one for each key, and the others stay at 0.
        for (const auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(helper.window(), key);
        QCOMPARE(pressed.count(), reacts ? 3 : 0);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // The hover veil lies over the face it belongs to: whatever colour a
    // button asks for, the veil stays see-through and never hides the glyph.
    void hoverVeilNeverHidesTheFace()
    {
        QmlLoadHelper helper;
        auto *feedback = qobject_cast<QQuickItem *>(
            helper.loadType(designModule, u"TvButtonFeedback"_s, {{u"veilColor"_s, QColor(0xF9, 0xFA, 0xFB)}}));
        QVERIFY(feedback);
        auto *veil = feedback->findChild<QQuickItem *>(u"hoverVeil"_s);
        QVERIFY(veil);
        // The requested colour is almost white and fully opaque, the case in which a light glyph
        // would vanish. The veil keeps an alpha of at most 0.35, whatever alpha it was asked for.
        QVERIFY(veil->property("color").value<QColor>().alphaF() <= 0.35);
    }

    void tvSwitchWaitsForItsOwner()
    {
        QmlLoadHelper helper;
        auto *sw = qobject_cast<QQuickItem *>(helper.loadType(designModule, u"TvSwitch"_s, {{u"value"_s, false}}));
        QVERIFY(sw);
        QSignalSpy changed(sw, SIGNAL(changed(bool)));
        // A click asks for the opposite of the current value and sends it with the signal; it does
        // not change the value itself.
        click(helper.window(), sw);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toBool(), true);
        // The owner ignored the request: the switch stays off.
        pumpIdle();
        // Checked after pending events have run, so a late change by the switch itself would be
        // seen as well.
        QCOMPARE(sw->property("value").toBool(), false);
        click(helper.window(), sw);
        // The value is still false, so the second click asks for true again. A switch that had
        // flipped on its own would ask for false here.
        QCOMPARE(changed.last().first().toBool(), true);
    }

    void switchRowReactsOnlyOnItsSwitch()
    {
        QmlLoadHelper helper;
        auto *row = qobject_cast<QQuickItem *>(helper.loadType(
            designModule, u"TvSwitchListItem"_s, {{u"title"_s, u"Sounds"_s}, {u"value"_s, true}, {u"width"_s, 360}}));
        QVERIFY(row);
        QSignalSpy changed(row, SIGNAL(changed(bool)));
        // The point lies 60 pixels into the row, over its text side and away from the switch, and
        // must not count as a request.
        QTest::mouseClick(helper.window(), Qt::LeftButton, {}, row->mapToScene(QPointF(60, 20)).toPoint());
        QCOMPARE(changed.count(), 0);
        click(helper.window(), child(row, u"switch"_s));
        QCOMPARE(changed.count(), 1);
        // The row started with the value true, so the click on the switch asks for false.
        QCOMPARE(changed.first().first().toBool(), false);
    }

    // Three separate reasons keep the button quiet: a disabled item, loading and isDisabled. Each
    // appears alone, so a reason that stops being honoured fails its own row.
    void appButtonState_data()
    {
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<bool>("isDisabled");
        QTest::addColumn<bool>("reacts");
        QTest::newRow("enabled") << true << false << false << true;
        QTest::newRow("loading with a handler") << true << true << false << false;
        QTest::newRow("disabled") << true << false << true << false;
        QTest::newRow("no handler") << false << false << false << false;
    }
    void appButtonState()
    {
        QFETCH(bool, hasAction);
        QFETCH(bool, isLoading);
        QFETCH(bool, isDisabled);
        QFETCH(bool, reacts);
        QmlLoadHelper helper;
        auto *button = qobject_cast<QQuickItem *>(helper.loadType(designModule, u"AppButton"_s,
                                                                  {{u"label"_s, u"Sign in"_s},
                                                                   {u"enabled"_s, hasAction},
                                                                   {u"isLoading"_s, isLoading},
                                                                   {u"isDisabled"_s, isDisabled},
                                                                   {u"size"_s, 2}}));
        QVERIFY(button);
        QSignalSpy pressed(button, SIGNAL(pressed()));
        click(helper.window(), button);
        QCOMPARE(pressed.count(), reacts ? 1 : 0);
        // The background follows the outcome and not its cause: any reason for not reacting gives
        // the same grey. The suffix keeps both literals unsigned, as QCOMPARE needs the same type
        // on both sides.
        QCOMPARE(button->property("backgroundColor").value<QColor>().rgba(), reacts ? 0xFF2BC5FFU : 0xFFD0D5DDU);
        // The height goes with the size value 2 passed above, so the two numbers must change
        // together.
        QCOMPARE(button->height(), 56.0);
    }

    void textFieldDecoration()
    {
        QmlLoadHelper helper;
        // maxLines is set to 5 together with obscureText, so that the two settings conflict and
        // the test shows which of them wins.
        auto *field = qobject_cast<QQuickItem *>(
            helper.loadType(designModule, u"AppTextField"_s,
                            {{u"labelText"_s, QString()}, {u"obscureText"_s, true}, {u"maxLines"_s, 5}}));
        QVERIFY(field);
        // An empty label shows nothing; an obscured field is one line whatever maxLines says.
        QVERIFY(!child(field, u"label"_s)->isVisible());
        QVERIFY(field->property("singleLine").toBool());
        auto *editor = field->property("editor").value<QQuickItem *>();
        QVERIFY(editor);
        QCOMPARE(editor->property("echoMode").toInt(), 2); // TextInput.Password

        QCOMPARE(field->property("currentBorderColor").value<QColor>().rgba(), 0xFFD0D5DDU);
        // Focus goes to the inner editor and the field reports it through its editing property,
        // which may follow a little later, hence the retry.
        QMetaObject::invokeMethod(field, "forceEditorFocus");
        QTRY_VERIFY(field->property("editing").toBool());
        QCOMPARE(field->property("currentBorderColor").value<QColor>().rgba(), 0xFF2BC5FFU);
        QCOMPARE(field->property("currentBorderWidth").toReal(), 2.0);

        // The editor still has the focus, so this shows the order of precedence: the error colour
        // replaces the focus colour while the wider border stays.
        field->setProperty("errorText", u"Required"_s);
        QCOMPARE(field->property("currentBorderColor").value<QColor>().rgba(), 0xFFE73651U);
        QCOMPARE(field->property("currentBorderWidth").toReal(), 2.0);
        editor->setFocus(false);
        // errorText is still set here. The border goes back to the neutral grey, so being disabled
        // takes precedence over an error.
        field->setProperty("enabled", false);
        QCOMPARE(field->property("currentBorderColor").value<QColor>().rgba(), 0xFFD0D5DDU);
        QVERIFY(helper.warnings().isEmpty());
    }

    void multiLineFieldGrowsToItsLimit()
    {
        QmlLoadHelper helper;
        auto *field = qobject_cast<QQuickItem *>(
            helper.loadType(designModule, u"AppTextField"_s, {{u"maxLines"_s, 3}, {u"text"_s, u"a\nb\nc\nd\ne"_s}}));
        QVERIFY(field);
        QVERIFY(!field->property("singleLine").toBool());
        auto *editor = field->property("editor").value<QQuickItem *>();
        // The text has five lines of 24 pixels each. With a limit of 3 the editor asks for 72
        // pixels.
        QCOMPARE(editor->implicitHeight(), 3 * 24.0);
        // Zero means no limit and not "no lines": the height becomes that of all five lines, 120
        // pixels.
        field->setProperty("maxLines", 0);
        QCOMPARE(editor->implicitHeight(), 5 * 24.0);
    }

    void validatorFeedsTheErrorText()
    {
        QmlLoadHelper helper;
        auto *field = helper.loadType(designModule, u"AppTextField"_s, {});
        QVERIFY(field);
        // The validator returns a message, and an empty string means the text is fine. The field
        // starts empty, so the first run gives "Required".
        QJSValue validator = helper.engine()->evaluate(u"(function(t) { return t.length ? '' : 'Required' })"_s);
        field->setProperty("validator", QVariant::fromValue(validator));
        // A function written in QML returns its result as a QVariant, so the variable must have
        // that type for the call to match.
        QVariant ok;
        QMetaObject::invokeMethod(field, "validate", Q_RETURN_ARG(QVariant, ok));
        QCOMPARE(ok.toBool(), false);
        QCOMPARE(field->property("errorText").toString(), u"Required"_s);
        field->setProperty("text", u"ada"_s);
        // "ada" makes the validator return an empty string. validate() then gives true and also
        // clears the message left by the first run.
        QMetaObject::invokeMethod(field, "validate", Q_RETURN_ARG(QVariant, ok));
        QCOMPARE(ok.toBool(), true);
        QVERIFY(field->property("errorText").toString().isEmpty());
    }

    void passwordToggleFlipsVisibility()
    {
        QmlLoadHelper helper;
        auto *field = qobject_cast<QQuickItem *>(helper.loadType(designModule, u"AppPasswordField"_s, {}));
        QVERIFY(field);
        auto *editor = field->property("editor").value<QQuickItem *>();
        // Mode 2 is TextInput.Password and mode 0, expected after the click, is TextInput.Normal.
        QCOMPARE(editor->property("echoMode").toInt(), 2);
        auto *toggle = child(field, u"visibilityToggle"_s);
        QVERIFY(toggle);
        // The icon is tied to the current state: "eye" while the text is hidden and "eye_off" once
        // it can be read.
        QCOMPARE(toggle->property("icon").toString(), u"eye"_s);
        click(helper.window(), toggle);
        QCOMPARE(field->property("obscured").toBool(), false);
        QCOMPARE(editor->property("echoMode").toInt(), 0);
        QCOMPARE(toggle->property("icon").toString(), u"eye_off"_s);
    }

    // Enter presses the default action, the primary one, without Tab first.
    void dialogEnterPressesTheDefaultAction()
    {
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/DialogFixture.qml"_s)));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->property("dialog").value<QObject *>();
        // The fixture opens its dialog by itself. Waiting for the end of the opening makes sure
        // that the key meets a dialog that holds the focus.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QSignalSpy finished(dialog, SIGNAL(finished(QVariant)));
        QTest::keyClick(helper.window(), Qt::Key_Return);
        // The fixture counts the answers of its actions. Checking both counters shows that Return
        // chose one action and did not touch the other.
        QCOMPARE(root->property("confirmed").toInt(), 1);
        QCOMPARE(root->property("cancelled").toInt(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(root->property("result").toString(), u"keep"_s);
    }

    // One press, one answer: Enter in the dialog's field closes it through
    // the field, and the dialog does not press its primary action after it;
    // a double click on an action presses it once.
    void dialogAnswersOncePerShowing()
    {
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/DialogFieldFixture.qml"_s)));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->property("dialog").value<QObject *>();
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Only a text editor has a cursorPosition property, so this waits until the focus is
        // inside the field and the typed letters will not be lost.
        QTRY_VERIFY(helper.window()->activeFocusItem()
                    && helper.window()->activeFocusItem()->property("cursorPosition").isValid());
        for (const char key : QByteArrayLiteral("Hikers"))
            QTest::keyClick(helper.window(), key);
        QTest::keyClick(helper.window(), Qt::Key_Return);
        QCOMPARE(root->property("created").toInt(), 1);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The counter is read again once the dialog has gone, so a second answer given during the
        // closing would be noticed.
        QCOMPARE(root->property("created").toInt(), 1);

        QVERIFY(QMetaObject::invokeMethod(dialog, "show"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *create = nullptr;
        for (auto *item : allItems(dialog->property("contentItem").value<QQuickItem *>())) {
            // The action buttons are built from a model and carry no name of their own, so a
            // button is found by the label of the action in its modelData.
            if (auto *action = item->property("modelData").value<QObject *>();
                action && action->property("label").toString() == u"Create"_s)
                create = item;
        }
        QVERIFY(create);
        // The point is worked out once, before the first click. The dialog starts to close after
        // it, and the second click must land where a person's double click would.
        const auto at = create->mapToScene(QPointF(create->width() / 2, create->height() / 2)).toPoint();
        QTest::mouseClick(helper.window(), Qt::LeftButton, {}, at);
        QTest::mouseClick(helper.window(), Qt::LeftButton, {}, at);
        // The counter runs over both showings: one from the field, one from the two clicks
        // together.
        QCOMPARE(root->property("created").toInt(), 2);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    void dialogClosesOnlyThroughItsActions()
    {
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/DialogFixture.qml"_s)));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->property("dialog").value<QObject *>();
        QTRY_VERIFY(dialog->property("opened").toBool());

        // The barrier does not close it.
        QTest::mouseClick(helper.window(), Qt::LeftButton, {}, QPoint(5, 5));
        // A dialog that closed on the barrier might do so only when events are handled, so these
        // are given time before it is checked to be still open.
        pumpIdle();
        QVERIFY(dialog->property("visible").toBool());

        // An action that does not close it leaves it open.
        QQuickItem *leave = nullptr;
        QQuickItem *keep = nullptr;
        QQuickItem *later = nullptr;
        // The visual tree is searched because the buttons come from a model. Items whose modelData
        // holds no object, such as layouts and texts, are passed over.
        for (auto *item : allItems(dialog->property("contentItem").value<QQuickItem *>())) {
            auto action = item->property("modelData").value<QObject *>();
            if (!action)
                continue;
            const auto label = action->property("label").toString();
            if (label == u"Leave"_s)
                leave = item;
            else if (label == u"Keep talking"_s)
                keep = item;
            else if (label == u"Maybe later"_s)
                later = item;
        }
        QVERIFY(leave && keep && later);
        // A destructive action that is not primary looks like any secondary one.
        QCOMPARE(leave->property("fill").value<QColor>().rgba(), 0xFFF5F5F5U);
        // The pair shows that the primary role decides the fill, not how drastic the action is.
        QCOMPARE(keep->property("fill").value<QColor>().rgba(), 0xFFB8205BU);
        // A text action never shows an icon, even when one is given.
        for (auto *icon : later->findChildren<QQuickItem *>()) {
            // Icons are recognised by their class name, as they carry no object name to look for.
            if (QString::fromLatin1(icon->metaObject()->className()).contains(u"TvIcon"_s))
                QVERIFY(!icon->isVisible());
        }
        // Its words read on the white dialog.
        for (auto *text : later->findChildren<QQuickItem *>()) {
            if (text->isVisible() && text->property("text").toString() == u"Maybe later"_s) {
                const auto ink = text->property("color").value<QColor>();
                // 4.5 to 1 is the least contrast that WCAG asks of normal text at level AA. The
                // failure message names the colour that was measured.
                QVERIFY2(contrast::ratio(ink, Qt::white) >= 4.5, qPrintable(ink.name()));
            }
        }

        // "Leave" reports its answer to the fixture and keeps the dialog open, so closing is a
        // property of the action and not of the click.
        click(helper.window(), leave);
        QCOMPARE(root->property("cancelled").toInt(), 1);
        QVERIFY(dialog->property("visible").toBool());

        // The spy is attached after the first action, so the single signal counted below belongs
        // to "Keep talking".
        QSignalSpy finished(dialog, SIGNAL(finished(QVariant)));
        click(helper.window(), keep);
        QCOMPARE(root->property("confirmed").toInt(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(root->property("result").toString(), u"keep"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(helper.warnings().isEmpty());
    }

    // A question the person may wave away closes on its barrier, answering
    // nothing once; an answer given by an action is not repeated on close.
    void dismissibleDialogClosesOnItsBarrier()
    {
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/DialogFixture.qml"_s)));
        QVERIFY2(root, qPrintable(joined(helper.warnings())));
        auto *dialog = root->property("dialog").value<QObject *>();
        // setProperty() returns true only for a property the object declares, so a renamed one
        // fails here and does not pass as a dynamic property.
        QVERIFY(dialog->setProperty("dismissible", true));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // A marker value is stored first. Without it, a result that was never written could not be
        // told from the null answer expected below.
        root->setProperty("result", u"unset"_s);

        QSignalSpy finished(dialog, SIGNAL(finished(QVariant)));
        // The point is near the window's corner, outside the centred dialog, and so it hits the
        // barrier.
        QTest::mouseClick(helper.window(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(finished.count(), 1);
        QVERIFY(root->property("result").isNull());
        QCOMPARE(root->property("confirmed").toInt(), 0);

        // Opened again and answered by an action: one answer, that one.
        QMetaObject::invokeMethod(dialog, "show");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *keep = nullptr;
        for (auto *item : allItems(dialog->property("contentItem").value<QQuickItem *>())) {
            auto action = item->property("modelData").value<QObject *>();
            if (action && action->property("label").toString() == u"Keep talking"_s)
                keep = item;
        }
        QVERIFY(keep);
        click(helper.window(), keep);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The spy stayed attached through both showings: one signal for the barrier, one for the
        // action. A third would mean that closing had repeated an answer.
        QCOMPARE(finished.count(), 2);
        QCOMPARE(root->property("result").toString(), u"keep"_s);
        QVERIFY(helper.warnings().isEmpty());
    }

    // A partner's name or the backend's words are shown as written, never
    // read as markup: "<b>Sam</b>" is not bold, and an unclosed link cannot
    // swallow the rest of a title.
    void textsFromOthersArePlain_data()
    {
        QTest::addColumn<QString>("component");
        QTest::newRow("dialog") << u"BaseDialog"_s;
        QTest::newRow("snack bar") << u"SnackBarView"_s;
        QTest::newRow("toast") << u"ToastCard"_s;
    }
    void textsFromOthersArePlain()
    {
        QFETCH(QString, component);
        // Combines three things rich text would act on: a bold tag, an image that would be fetched
        // and a link that is never closed.
        const auto hostile = u"<b>Sam</b><img src=\"https://tracker.example/p.png\"><a href=\"x\">left"_s;
        QmlLoadHelper helper;
        QQuickItem *shown = nullptr;
        // The dialog needs its fixture to be opened, and its title and message are both replaced.
        // The other two are loaded directly and have just a message.
        if (component == u"BaseDialog"_s) {
            auto *root = helper.load(QUrl::fromLocalFile(QFINDTESTDATA(u"qml/DialogFixture.qml"_s)));
            QVERIFY2(root, qPrintable(joined(helper.warnings())));
            auto *dialog = root->property("dialog").value<QObject *>();
            dialog->setProperty("title", hostile);
            dialog->setProperty("message", hostile);
            shown = dialog->property("contentItem").value<QQuickItem *>();
        } else {
            shown = qobject_cast<QQuickItem *>(helper.loadType(designModule, component, {{u"message"_s, hostile}}));
        }
        QVERIFY2(shown, qPrintable(joined(helper.warnings())));
        int texts = 0;
        for (auto *item : allItems(shown)) {
            // The text property holds the string exactly as given, even when it is drawn as
            // markup, so equality finds the right items and the format is then checked on them.
            if (item->property("text").toString() != hostile)
                continue;
            ++texts;
            QCOMPARE(item->property("textFormat").toInt(), 0); // Text.PlainText
        }
        // The count keeps the loop from passing without having checked anything: the dialog must
        // show the text twice, as title and message, the others once.
        QCOMPARE(texts, component == u"BaseDialog"_s ? 2 : 1);
    }

    // Every kind of snack bar is readable: its message and its icon against
    // its card, over a day page and a night one.
    void snackBarMessageReadsOnItsBar_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("success") << u"success"_s;
        QTest::newRow("error") << u"error"_s;
        QTest::newRow("warning") << u"warning"_s;
        QTest::newRow("info") << u"info"_s;
    }
    void snackBarMessageReadsOnItsBar()
    {
        QFETCH(QString, kind);
        QmlLoadHelper helper;
        auto *view = qobject_cast<QQuickItem *>(helper.loadType(designModule, u"SnackBarView"_s));
        QVERIFY2(view, qPrintable(joined(helper.warnings())));
        auto &bar = TvSnackBar::instance();
        QMetaObject::invokeMethod(&bar, kind.toLatin1().constData(), Q_ARG(QString, u"Clip sharing request sent!"_s));
        const auto surface = view->property("surface").value<QColor>();
        const auto *message = child(view, u"snackBarMessage"_s);
        const auto *icon = child(view, u"noticeIcon"_s);
        QVERIFY(message && icon);
        // The icon takes its colour from the bar's current kind. If the call above had not reached
        // the bar, the later checks would measure something else.
        QCOMPARE(icon->property("color").value<QColor>(), bar.color());
        const auto ink = message->property("color").value<QColor>();
        // The card's surface can let the page through, so it is first laid over each of the two
        // extremes. A colour that reads on both white and black pages leaves little room for a bad
        // one between them.
        for (const QColor page : {QColor(Qt::white), QColor(Qt::black)}) {
            const auto fill = contrast::over(surface, page);
            QVERIFY2(contrast::ratio(ink, fill) >= 4.5, qPrintable(ink.name() + u" on "_s + fill.name()));
            // The icon is a graphic and not text, and for those WCAG asks for 3 to 1 instead of
            // 4.5.
            QVERIFY2(contrast::ratio(bar.color(), fill) >= 3.0,
                     qPrintable(bar.color().name() + u" on "_s + fill.name()));
        }
        // The bar is a shared instance that outlives the row, so its message is taken down before
        // the next kind is shown.
        bar.hideCurrent();
    }

    // Where the processor rasterises, the spinner steps a few times a turn
    // instead of asking for a frame at the display's rate.
    // A photo in a round frame is round on screen, whatever the renderer:
    // the corners of its square show what lies under it.
    void roundImageCutsTheCorners()
    {
        QTemporaryDir dir;
        const auto path = dir.filePath(u"wide.png"_s);
        // The picture is twice as wide as high and the frame is square. Covering 120 by 120 scales
        // it by 0.8 to 240 by 120 and cuts off the sides; merely fitting it inside would leave
        // bands above and below.
        QImage picture(300, 150, QImage::Format_RGB32);
        picture.fill(QColor(230, 20, 20));
        QVERIFY(picture.save(path));
        QmlLoadHelper helper;
        auto *image = qobject_cast<QQuickItem *>(
            helper.loadType(designModule, u"TvRoundImage"_s,
                            {{u"width"_s, 120}, {u"height"_s, 120}, {u"source"_s, QUrl::fromLocalFile(path)}}));
        QVERIFY(image);
        // The image file may load after the item has been created, so the window is not grabbed
        // before the item says it is ready.
        QTRY_VERIFY(image->property("ready").toBool());
        QImage shot;
        // The comma expression takes a new grab on each retry and then tests its centre, so the
        // shot kept for the checks below is one that already shows the picture.
        QTRY_VERIFY((shot = helper.window()->grabWindow(), shot.pixelColor(60, 60).red() > 200));
        const auto origin = image->mapToScene(QPointF(0, 0)).toPoint();
        // Takes coordinates inside the image and adds its place in the window. The circle has a
        // radius of 60 around (60, 60): the point (2, 60) is 58 away and inside, while (3, 3) is
        // about 81 away and outside.
        const auto at = [&](int x, int y) { return shot.pixelColor(origin + QPoint(x, y)); };
        // Filled as a cover, edge to edge through the middle...
        QVERIFY(at(2, 60).red() > 200);
        QVERIFY(at(60, 2).red() > 200);
        // ...and nothing of it in the corners.
        for (const auto &corner : {QPoint(3, 3), QPoint(116, 3), QPoint(3, 116), QPoint(116, 116)})
            QVERIFY2(!(at(corner.x(), corner.y()).red() > 200 && at(corner.x(), corner.y()).green() < 60),
                     qPrintable(u"%1,%2"_s.arg(corner.x()).arg(corner.y())));
        // Checked last, so that warnings raised while loading or drawing the picture are included.
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    // The two rows differ in the device name alone, with the same graphics API, so it is the name
    // that decides. llvmpipe is Mesa's rasteriser that runs on the processor.
    void spinnerStepsOnASoftwareRasteriser_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<bool>("stepped");
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("a GPU") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    }
    void spinnerStepsOnASoftwareRasteriser()
    {
        QFETCH(QByteArray, device);
        QFETCH(bool, stepped);
        QmlLoadHelper helper;
        auto *spinner = helper.loadType(designModule, u"TvSpinner"_s, {});
        QVERIFY(spinner);
        // The instance is asked of the same engine that loaded the spinner, so the change made
        // below reaches the object the spinner is bound to.
        auto *renderer = helper.engine()->singletonInstance<SceneRenderer *>(
            qmlTypeId("Tovana.Design", 1, 0, "SceneRenderer"));
        QVERIFY(renderer);
        renderer->setDevice(QSGRendererInterface::OpenGL, device);
        auto *steps = spinner->findChild<QObject *>(u"steppedTurn"_s);
        QVERIFY(steps);
        // Read right after the device is set, without waiting: the stepping follows the renderer
        // through a binding.
        QCOMPARE(steps->property("running").toBool(), stepped);
        renderer->setDevice(QSGRendererInterface::OpenGL, QByteArray());
    }

    void sheetShowsOnlyTheSpinnerWhileLoading()
    {
        QmlLoadHelper helper;
        auto *sheet = qobject_cast<QQuickItem *>(helper.loadType(
            designModule, u"TvScaffoldSheet"_s,
            {{u"title"_s, u"Support"_s}, {u"isLoading"_s, true}, {u"width"_s, 400}, {u"height"_s, 500}}));
        QVERIFY(sheet);
        QSignalSpy back(sheet, SIGNAL(back()));
        // The way back has to work while the content is still loading, so the button is pressed
        // before isLoading is cleared.
        click(helper.window(), child(sheet, u"backButton"_s));
        QCOMPARE(back.count(), 1);
        QVERIFY(!child(sheet, u"body"_s)->isVisible());
        QVERIFY(child(sheet, u"spinner"_s)->isVisible());
        // Clearing the flag is enough to show the body; the sheet does not have to be loaded
        // again.
        sheet->setProperty("isLoading", false);
        QVERIFY(child(sheet, u"body"_s)->isVisible());
    }

    void appBarReportsBackAndOption()
    {
        QmlLoadHelper helper;
        auto *bar = helper.loadType(designModule, u"MyAppBarChatWithOption"_s,
                                    {{u"title"_s, u"Personal data"_s}, {u"width"_s, 400}});
        QVERIFY(bar);
        QSignalSpy back(bar, SIGNAL(back()));
        // Both spies are attached before either click, so a button that set off the wrong signal,
        // or both, would show in the counts.
        QSignalSpy option(bar, SIGNAL(option()));
        click(helper.window(), child(bar, u"backButton"_s));
        click(helper.window(), child(bar, u"optionButton"_s));
        QCOMPARE(back.count(), 1);
        QCOMPARE(option.count(), 1);
        QVERIFY(helper.warnings().isEmpty());
    }

    // The column is at most 440 wide and centred: (1920 - 440) / 2 = 740 across and (1080 - 300) /
    // 2 = 390 down. A form of 900 on a page of 600 cannot be centred, so it starts at 16 and the
    // page scrolls. On a width of 390 a gutter of 16 on each side leaves 358.
    void contentColumnCentresAReadableColumn_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<QRect>("column");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short form, wide window") << QSize(1920, 1080) << 300 << QRect(740, 390, 440, 300) << false;
        QTest::newRow("short form, smallest window") << QSize(800, 600) << 300 << QRect(180, 150, 440, 300) << false;
        QTest::newRow("tall form starts at the top") << QSize(800, 600) << 900 << QRect(180, 16, 440, 900) << true;
        QTest::newRow("phone width keeps a gutter") << QSize(390, 700) << 300 << QRect(16, 200, 358, 300) << false;
    }
    void contentColumnCentresAReadableColumn()
    {
        QFETCH(QSize, page);
        QFETCH(int, contentHeight);
        QFETCH(QRect, column);
        QFETCH(bool, scrolls);
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(helper.loadType(
            designModule, u"TvContentColumn"_s, {{u"width"_s, page.width()}, {u"height"_s, page.height()}}));
        QVERIFY(root);
        auto *holder = root->property("column").value<QQuickItem *>();
        QVERIFY(holder);
        // A plain item stands in for a screen's form. It lives on the stack and is declared after
        // the helper, so it leaves the column before the column itself is destroyed.
        QQuickItem form;
        form.setHeight(contentHeight);
        form.setParentItem(holder);
        // Children fill the column's width, as the screens' forms do.
        form.setWidth(holder->width());
        // The holder takes its height from its child, which may need a layout pass, so the
        // position is compared only once the height has arrived.
        QTRY_COMPARE(holder->height(), qreal(contentHeight));
        QCOMPARE(QRectF(holder->x(), holder->y(), holder->width(), holder->height()).toRect(), column);
        // Scrolling is judged from the numbers: content taller than the page can be scrolled. Only
        // the row with the form of 900 reaches that.
        QCOMPARE(root->property("contentHeight").toReal() > page.height(), scrolls);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }

    void stackViewPushesAndPops()
    {
        QmlLoadHelper helper;
        auto *stack = helper.loadType(designModule, u"TvStackView"_s, {{u"width"_s, 400}, {u"height"_s, 300}});
        QVERIFY(stack);
        QQmlComponent page(helper.engine());
        page.setData("import QtQuick\nRectangle { color: 'white' }", QUrl(u"qrc:/tovana-test/Page.qml"_s));
        // The component is a local variable. Wrapped for JavaScript without a parent, it could be
        // deleted by the garbage collector, so ownership is fixed to C++ before it is wrapped.
        QJSEngine::setObjectOwnership(&page, QJSEngine::CppOwnership);
        // push() takes a varying list of arguments, so it is called the way a script would,
        // through a JavaScript wrapper with the stack as the instance.
        auto js = helper.engine()->newQObject(stack);
        const auto pageJs = helper.engine()->newQObject(&page);
        js.property(u"push"_s).callWithInstance(js, {pageJs});
        js.property(u"push"_s).callWithInstance(js, {pageJs});
        // Pushing may run a transition. The depth is read once the stack is no longer busy, so
        // that the pop does not fall into a running one.
        QTRY_COMPARE(stack->property("busy").toBool(), false);
        QCOMPARE(stack->property("depth").toInt(), 2);
        js.property(u"pop"_s).callWithInstance(js);
        QTRY_COMPARE(stack->property("busy").toBool(), false);
        // The same component was pushed twice and made a page each time, so one pop leaves the
        // first page in place.
        QCOMPARE(stack->property("depth").toInt(), 1);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(joined(helper.warnings())));
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared, with the _data functions feeding their namesakes.
QTEST_MAIN(TestComponents)
#include "tst_components.moc"
