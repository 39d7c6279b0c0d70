/*
 * Checks that typed settings survive being written to a file and read by another store, and how a
 * store behaves with absent keys or a damaged file. Persistence is always judged through a second
 * KeyValueStore on the same path, never through the one that wrote.
 */
#include "platform/key_value_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tovana;
using namespace Qt::StringLiterals;

class TestKeyValueStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valuesKeepTheirKindAcrossRestarts()
    {
        QTemporaryDir dir;
        const auto path = dir.filePath(u"settings.json"_s);
        {
            KeyValueStore store(path);
            store.setString(u"user_id"_s, u"abc"_s);
            store.setBool(u"In_take_status"_s, true);
            // Far above the 32-bit maximum of 2,147,483,647, so a narrower integer on the way
            // would change it.
            store.setInt(u"last_update_check_time"_s, 1'767'225'600'123);
            store.setDouble(u"local_radius_miles"_s, 15.0);
            store.setStringList(u"user_interests"_s, {u"music"_s, u"chess"_s});
        }
        KeyValueStore reopened(path);
        QCOMPARE(reopened.getString(u"user_id"_s), u"abc"_s);
        QCOMPARE(reopened.getBool(u"In_take_status"_s), true);
        QCOMPARE(reopened.getInt(u"last_update_check_time"_s), 1'767'225'600'123);
        // A whole double such as 15.0 can be written as plain 15 in JSON, so the kind is checked
        // as well as the value.
        QCOMPARE(reopened.kindOf(u"local_radius_miles"_s), KeyValueStore::Kind::Double);
        QCOMPARE(reopened.getDouble(u"local_radius_miles"_s), 15.0);
        QCOMPARE(reopened.getStringList(u"user_interests"_s), (QStringList{u"music"_s, u"chess"_s}));
        // Keys keep insertion order; sorted, In_take_status would come first.
        QCOMPARE(reopened.keys().first(), u"user_id"_s);
    }

    void removeAndMissingKeys()
    {
        KeyValueStore store;
        QVERIFY(!store.getString(u"nothing"_s));
        store.setString(u"a"_s, u"1"_s);
        store.remove(u"a"_s);
        QVERIFY(!store.contains(u"a"_s));
        QVERIFY(store.keys().isEmpty());
    }

    void unreadableFileStartsEmpty()
    {
        QTemporaryDir dir;
        const auto path = dir.filePath(u"settings.json"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{not json");
        f.close();
        // Must precede the constructor that warns; the test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"ignoring unreadable settings file"_s));
        KeyValueStore store(path);
        QVERIFY(store.keys().isEmpty());
        store.setBool(u"x"_s, false);
        // The first store is still alive, so setBool must already have reached the file.
        QCOMPARE(KeyValueStore(path).getBool(u"x"_s), false);
    }
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_key_value_store.moc"
