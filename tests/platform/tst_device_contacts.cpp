/*
 * Checks the vCard parser on small texts, then the provider that gets its file through a dialog.
 * The provider emits fileRequested, the view answers with filePicked() or pickCancelled(), and
 * that answer completes the waiting permission request; readAll() then returns the contacts of the
 * picked file.
 */
#include "platform/device_contacts_provider.h"

#include "task_probe.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

Q_DECLARE_METATYPE(QList<tovana::DeviceContact>)

class TestDeviceContacts : public QObject
{
    Q_OBJECT
private slots:
    void parsesVCards_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<DeviceContact>>("expected");
        QTest::newRow("two cards, CRLF")
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nTEL;TYPE=CELL:+1 555 555 0101\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nFN:Grace\r\nTEL:555-0102\r\nTEL:555-0103\r\nEND:VCARD\r\n"_ba
            << QList<DeviceContact>{{u"Ada Lovelace"_s, {u"+1 555 555 0101"_s}},
                                    {u"Grace"_s, {u"555-0102"_s, u"555-0103"_s}}};
        // Unfolding removes the line break and one space after it. The name has two spaces there,
        // so one stays between the words; the number has one, so 555 and 555 join into 555555.
        QTest::newRow("folded name and number")
            << "BEGIN:VCARD\nFN:Lin from the\n  climbing gym\nTEL:+1 555\n 555 0104\nEND:VCARD\n"_ba
            << QList<DeviceContact>{{u"Lin from the climbing gym"_s, {u"+1 555555 0104"_s}}};
        // The number comes before the name here, so a card must not depend on the order of its
        // lines.
        QTest::newRow("group prefix, tel URI, lower case, escapes")
            << "begin:vcard\nitem1.TEL;type=HOME:tel:+44 20 7946 0958\nfn:Smith\\, Jo\nend:vcard\n"_ba
            << QList<DeviceContact>{{u"Smith, Jo"_s, {u"+44 20 7946 0958"_s}}};
        // TEL:999 stands outside a card and is ignored, while the empty TEL: inside adds no entry,
        // which leaves Solo with an empty list.
        QTest::newRow("odd lines skipped, card without number kept")
            << "garbage\nTEL:999\nBEGIN:VCARD\nNOTE has no colon\nFN:Solo\nPHOTO;ENCODING=b:AAAA\nTEL:\nEND:VCARD\n"_ba
            << QList<DeviceContact>{{u"Solo"_s, {}}};
        QTest::newRow("unterminated card dropped") << "BEGIN:VCARD\nFN:Half\nTEL:1234\n"_ba << QList<DeviceContact>{};
    }
    void parsesVCards()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<DeviceContact>, expected);
        const auto contacts = parseVCards(text);
        // A differing size ends the test here, so the loop can index both lists.
        QCOMPARE(contacts.size(), expected.size());
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            QCOMPARE(contacts.at(i).displayName, expected.at(i).displayName);
            QCOMPARE(contacts.at(i).phoneNumbers, expected.at(i).phoneNumbers);
        }
    }

    // Consent is the pick: nothing is asked while the screen opens, a
    // cancelled dialog is "no", and a picked file is read.
    void vCardProviderAsksThroughTheView()
    {
        QTemporaryDir dir;
        const auto path = dir.filePath(u"contacts.vcf"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCARD\nFN:Ada\nTEL:+15555550101\nEND:VCARD\n");
        // Closing flushes the text to disk before the provider opens the file by its path.
        file.close();

        VCardContactsProvider provider;
        int asked = 0;
        connect(&provider, &DeviceContactsProvider::fileRequested, &provider, [&] { ++asked; });
        // With false the provider may not ask, so without an earlier pick the answer is Denied and
        // the counter stays at 0.
        test::TaskProbe<ContactsPermission> quiet(provider.requestPermission(false));
        QVERIFY(quiet.wait());
        QCOMPARE(quiet.result(), ContactsPermission::Denied);
        QCOMPARE(asked, 0);

        test::TaskProbe<ContactsPermission> cancelled(provider.requestPermission(true));
        // The request is emitted during the call itself, before any waiting, so the view can
        // answer straight away.
        QCOMPARE(asked, 1);
        provider.pickCancelled();
        QVERIFY(cancelled.wait());
        QCOMPARE(cancelled.result(), ContactsPermission::Denied);

        test::TaskProbe<ContactsPermission> picked(provider.requestPermission(true));
        // The pick is passed as a file URL in text form, not as a plain path.
        provider.filePicked(QUrl::fromLocalFile(path).toString());
        QVERIFY(picked.wait());
        QCOMPARE(picked.result(), ContactsPermission::Granted);
        // A pick is remembered: the quiet request that was Denied at first is now Granted, and the
        // counter stays at 2, one for the cancelled dialog and one for the pick.
        test::TaskProbe<ContactsPermission> again(provider.requestPermission(false));
        QVERIFY(again.wait());
        QCOMPARE(again.result(), ContactsPermission::Granted);
        QCOMPARE(asked, 2);
        test::TaskProbe<QList<DeviceContact>> read(provider.readAll());
        QVERIFY(read.wait());
        QCOMPARE(read.result().size(), 1);
        QCOMPARE(read.result().constFirst().phoneNumbers, QStringList{u"+15555550101"_s});
    }
};

QTEST_GUILESS_MAIN(TestDeviceContacts)
#include "tst_device_contacts.moc"
