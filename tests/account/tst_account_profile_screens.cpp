#include "account_profile_fixture.h"

#include "qml_load_helper.h"

#include <QQmlEngine>
#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace tovana::test;

// Every screen of the profile area loads offscreen without a warning.
class TestAccountProfileScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loads_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("MeScreen") << u"MeScreen"_s << QVariantMap{};
        QTest::newRow("ProfileEditScreen") << u"ProfileEditScreen"_s << QVariantMap{};
        QTest::newRow("UsernameChangeScreen")
            << u"UsernameChangeScreen"_s << QVariantMap{{u"currentHandle"_s, u"demo"_s}};
    }
    void loads()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        AccountProfileFixture f;
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.Account"_s, type, properties, u"account_"_s + type);
        QVERIFY(root);
        // Let the load and its first requests finish.
        QTest::qWait(500);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestAccountProfileScreens)
#include "tst_account_profile_screens.moc"
