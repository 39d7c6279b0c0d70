#include "foundation/app_services.h"
#include "foundation/toast_hub.h"
#include "platform/share_service.h"

#include "test_services.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

class TestShareService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The desktop has no share sheet: sharing puts the text on the clipboard
    // and the root's toast hub confirms it.
    void desktopShareCopiesAndConfirms()
    {
        test::TestServices services;
        services.root().setShareService(nullptr);
        QSignalSpy toasts(&services.root().toastHub(), &ToastHub::toastRequested);
        auto &share = services.root().shareService();
        QVERIFY(dynamic_cast<DesktopShareService *>(&share));

        QVERIFY(share.copyText(u"https://app.tovana.dev/join/ABC123"_s));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"https://app.tovana.dev/join/ABC123"_s);
        QCOMPARE(toasts.count(), 0);

        share.share(u"Join my party on Tovana! https://app.tovana.dev/join/K7Q2XM"_s, u"Join my Tovana party"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 u"Join my party on Tovana! https://app.tovana.dev/join/K7Q2XM"_s);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().at(0).toString(), u"Copied to clipboard"_s);
    }

    // A file on the desktop: the text goes to the clipboard, the view is
    // asked where to save, and saving copies it there (replacing a file of
    // that name) with a confirmation; a failed save is shown as a failure.
    void desktopShareFileAsksWhereToSave()
    {
        test::TestServices services;
        services.root().setShareService(nullptr);
        auto &share = services.root().shareService();
        QSignalSpy toasts(&services.root().toastHub(), &ToastHub::toastRequested);
        QSignalSpy asked(&share, &ShareService::saveRequested);
        QTemporaryDir dir;
        const auto source = dir.filePath(u"tovana_clip_c1.mp4"_s);
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mp4 bytes");
        file.close();

        share.shareFile(source, u"tovana_clip_c1.mp4"_s, u"We laughed - via Tovana"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"We laughed - via Tovana"_s);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().at(0).toString(), source);
        QCOMPARE(asked.first().at(1).toString(), u"tovana_clip_c1.mp4"_s);

        const auto target = dir.filePath(u"saved.mp4"_s);
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older, longer file");
        old.close();
        QVERIFY(share.saveFile(source, QUrl::fromLocalFile(target)));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("mp4 bytes"));
        QCOMPARE(toasts.last().at(0).toString(), u"Saved saved.mp4"_s);

        QVERIFY(!share.saveFile(source, QUrl(u"https://example.com/x.mp4"_s)));
        QCOMPARE(toasts.last().at(0).toString(), u"Could not save the clip"_s);
        QCOMPARE(toasts.last().at(1).value<ToastHub::Type>(), ToastHub::Type::Error);
    }

    // A replaced service's notices reach the hub; the one it replaced no
    // longer does.
    void replacedServiceKeepsTheToasts()
    {
        test::TestServices services;
        auto first = std::make_shared<RecordingShareService>();
        auto second = std::make_shared<RecordingShareService>();
        services.root().setShareService(first);
        services.root().setShareService(second);
        QSignalSpy toasts(&services.root().toastHub(), &ToastHub::toastRequested);
        first->share(u"old"_s);
        QCOMPARE(toasts.count(), 0);
        services.root().shareService().share(u"new"_s, u"subject"_s);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(second->shared.size(), 1);
        QCOMPARE(second->shared.first().subject, u"subject"_s);
    }
};

QTEST_MAIN(TestShareService)
#include "tst_share_service.moc"
