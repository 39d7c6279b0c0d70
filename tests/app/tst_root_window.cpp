#include "qml_load_helper.h"

#include <QQuickWindow>
#include <QTest>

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
};

QTEST_MAIN(TestRootWindow)
#include "tst_root_window.moc"
