#include "foundation/app_services.h"
#include "foundation/toast_hub.h"
#include "platform/share_service.h"

#include "test_services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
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
