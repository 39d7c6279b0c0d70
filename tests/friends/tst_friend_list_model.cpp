/*
 * Checks that a friend list model turns one list into the next by removing and inserting single
 * rows rather than resetting. Each data row gives a list before and after in a compact text form,
 * which people() parses and shown() writes back from the model's roles. The test applies both
 * lists to one model and counts the signals of the second step only.
 */
#include "friends/friend_list_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {
// Parses "a:Ada,b:Bo" into two friends with ids a and b. Empty parts are skipped, so an empty
// string gives an empty list and not one blank friend.
QList<FriendInfo> people(const QString &spec)
{
    QList<FriendInfo> out;
    for (const auto &part : spec.split(u',', Qt::SkipEmptyParts)) {
        FriendInfo info;
        info.userId = part.section(u':', 0, 0);
        info.firstName = part.section(u':', 1, 1);
        out.append(info);
    }
    return out;
}
// The reverse of people(), read through data() as a view would, so the result can be compared
// directly with the text in the table.
QString shown(const FriendListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto index = model.index(row);
        out.append(model.data(index, FriendListModel::UserIdRole).toString() + u':'
                   + model.data(index, FriendListModel::FirstNameRole).toString());
    }
    return out.join(u',');
}
} // namespace

// The shared friend rows follow each new list row by row: what they show is
// the list, and a row that stays is never reset under the view.
class TestFriendListModel : public QObject
{
    Q_OBJECT

private slots:
    void followsEachList_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::newRow("first list") << u""_s << u"a:Ada,b:Bo"_s << 0 << 2;
        QTest::newRow("one added at the end") << u"a:Ada,b:Bo"_s << u"a:Ada,b:Bo,c:Cy"_s << 0 << 1;
        QTest::newRow("one removed") << u"a:Ada,b:Bo,c:Cy"_s << u"a:Ada,c:Cy"_s << 1 << 0;
        // The id stays while the name changes, so the row must be updated where it is, with
        // nothing removed or inserted.
        QTest::newRow("renamed in place") << u"a:Ada,b:Bo"_s << u"a:Ada,b:Bob"_s << 0 << 0;
        // A changed order counts as one row taken out and put back elsewhere, hence one removal
        // and one insertion.
        QTest::newRow("order swapped") << u"a:Ada,b:Bo"_s << u"b:Bo,a:Ada"_s << 1 << 1;
        // A repeated id is kept as a row of its own: one row becomes two, with one insertion.
        QTest::newRow("one id twice") << u"a:Ada"_s << u"a:Ada,a:Ada"_s << 0 << 1;
        QTest::newRow("signed out") << u"a:Ada,b:Bo"_s << u""_s << 2 << 0;
    }
    void followsEachList()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, removed);
        QFETCH(int, inserted);
        FriendListModel model;
        model.apply(people(before));
        // The spies are attached after the first apply(), so the signals from filling the model
        // are not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        model.apply(people(after));
        QCOMPARE(shown(model), after);
        QCOMPARE(model.count(), people(after).size());
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removes.size(), removed);
        QCOMPARE(inserts.size(), inserted);
    }
};

QTEST_MAIN(TestFriendListModel)
#include "tst_friend_list_model.moc"
