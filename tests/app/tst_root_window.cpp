#include "qml_load_helper.h"
#include "test_services.h"

#include "directcall/desktop_incoming_call_source.h"
#include "foundation/app_services.h"
#include "foundation/common_function.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestRootWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rootWindowLoadsWithoutWarnings()
    {
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s), {}, u"root_window"_s);
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
        QVERIFY(qobject_cast<QQuickWindow *>(root));
    }

    // The window stops at the smallest size the screens are laid out for,
    // tells the theme its width, and shows toasts above dialogs and sheets.
    void windowFollowsDesktopConventions()
    {
        QmlLoadHelper helper;
        auto *window = qobject_cast<QQuickWindow *>(helper.load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s)));
        QVERIFY2(window, qPrintable(helper.warnings().join(u'\n')));
        QCOMPARE(window->minimumSize(), QSize(800, 600));

        auto *theme = helper.engine()->singletonInstance<QObject *>(qmlTypeId("Tovana.Design", 1, 0, "TovanaTheme"));
        QVERIFY(theme);
        window->resize(1600, 900);
        QTRY_COMPARE(theme->property("windowWidth").toReal(), 1600.0);
        QVERIFY(theme->property("isWide").toBool());
        window->resize(1000, 700);
        QTRY_VERIFY(!theme->property("isWide").toBool());

        auto *toasts = itemByName(window->contentItem(), u"toastLayer"_s);
        QVERIFY(toasts);
        // Dialogs and sheets live in the overlay; the toasts must too, above them.
        QCOMPARE(toasts->parentItem()->metaObject()->className(), "QQuickOverlay");
        for (auto *sibling : toasts->parentItem()->childItems())
            QVERIFY(sibling == toasts || sibling->z() < toasts->z());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Pages other than the first are named by their files, so that they load
    // when first shown; each of those files exists and compiles cleanly.
    void everyRouteNamesALoadablePage()
    {
        QmlLoadHelper helper;
        auto *root = helper.load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s));
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        const auto pages = root->property("pageComponents").toMap();
        QVERIFY(pages.size() > 20);
        int byFile = 0;
        for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
            if (it.value().metaType().id() != QMetaType::QString)
                continue;
            ++byFile;
            const QUrl url(it.value().toString());
            QVERIFY2(QFile::exists(u':' + url.path()), qPrintable(it.key() + u" -> "_s + url.toString()));
            QQmlComponent page(helper.engine(), url);
            QVERIFY2(page.isReady(), qPrintable(it.key() + u": "_s + page.errorString()));
        }
        QVERIFY(byFile > 15);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The incoming-call panel and the loading dialog are made when first
    // needed: a ring opens the panel over the window with the caller, and a
    // screen's request opens the dialog and closes it again.
    void panelAndDialogAreMadeWhenFirstNeeded()
    {
        TestServices services;
        auto source = std::make_shared<DesktopIncomingCallSource>(services.clock());
        services.root().setIncomingCallSource(source);
        QmlLoadHelper helper;
        auto *window = qobject_cast<QQuickWindow *>(helper.load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s)));
        QVERIFY2(window, qPrintable(helper.warnings().join(u'\n')));
        QVERIFY(!window->findChild<QObject *>(u"incomingCallPanel"_s));
        QVERIFY(!window->findChild<QObject *>(u"loadingDialog"_s));

        source->present(IncomingCallSource::body(u"c1"_s, u"Jamie Rivers"_s, QString(), u"video"_s));
        QObject *panel = nullptr;
        QTRY_VERIFY((panel = window->findChild<QObject *>(u"incomingCallPanel"_s)));
        QTRY_VERIFY(panel->property("opened").toBool());
        auto *content = qobject_cast<QQuickItem *>(panel->property("contentItem").value<QObject *>());
        QVERIFY(content);
        QCOMPARE(itemByName(content, u"callerName"_s)->property("text").toString(), u"Jamie Rivers"_s);
        QVERIFY(content->isVisible());
        QCOMPARE(content->window(), window);
        source->end(u"c1"_s);
        QTRY_VERIFY(!panel->property("opened").toBool());

        CommonFunction::showLoadingDialog();
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = window->findChild<QObject *>(u"loadingDialog"_s)));
        QTRY_VERIFY(dialog->property("opened").toBool());
        CommonFunction::hideLoadingDialog();
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestRootWindow)
#include "tst_root_window.moc"
