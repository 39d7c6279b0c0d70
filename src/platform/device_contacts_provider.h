#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace tovana {

// One entry of the person's contact book: the name it is stored under and
// its phone numbers as written there, in the book's order. Never photos.
struct DeviceContact
{
    QString displayName;
    QStringList phoneNumbers;

    bool operator==(const DeviceContact &) const = default;
};

enum class ContactsPermission {
    Granted,
    Denied,
    // The platform has no contact book to ask for at all.
    Unavailable,
};

// The device's contact book. Reading it needs the person's consent first;
// `mayAsk` false answers from what the person chose earlier without asking
// (a screen that opens must not put a question in front of the person).
class DeviceContactsProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<ContactsPermission> requestPermission(bool mayAsk) = 0;
    // Every contact with its display name and phone numbers, in the book's
    // order; empty without consent.
    virtual QCoro::Task<QList<DeviceContact>> readAll() = 0;

Q_SIGNALS:
    // The desktop's book is a vCard file the person picks: the view shows its
    // file dialog and answers with filePicked or pickCancelled.
    void fileRequested();
};

// The "FN" and "TEL" lines of vCard text (versions 2.1 to 4.0), folded lines
// joined first. A card without a name or without a number is still a card;
// lines the parser does not know are skipped.
[[nodiscard]] QList<DeviceContact> parseVCards(const QByteArray &data);

// The desktop's contact book: a vCard file the person picked. Consent is the
// pick itself; cancelling the dialog is "no". The pick holds for this
// provider's life (one visit of the screen that owns it); a platform's own
// contact book can come later behind the same interface.
class VCardContactsProvider final : public DeviceContactsProvider
{
    Q_OBJECT
public:
    using DeviceContactsProvider::DeviceContactsProvider;

    QCoro::Task<ContactsPermission> requestPermission(bool mayAsk) override;
    QCoro::Task<QList<DeviceContact>> readAll() override;

    // The view's answers to fileRequested; a local path or file URL.
    Q_INVOKABLE void filePicked(const QString &pathOrUrl);
    Q_INVOKABLE void pickCancelled();

    [[nodiscard]] QString pickedFile() const { return _file; }

Q_SIGNALS:
    void pickAnswered(const QString &path);

private:
    QString _file;
    bool _asking = false;
};

// A contact book for tests: a fixed answer and fixed contacts, counting calls.
class FakeDeviceContactsProvider final : public DeviceContactsProvider
{
    Q_OBJECT
public:
    using DeviceContactsProvider::DeviceContactsProvider;

    QCoro::Task<ContactsPermission> requestPermission(bool mayAsk) override;
    QCoro::Task<QList<DeviceContact>> readAll() override;

    ContactsPermission answer = ContactsPermission::Granted;
    QList<DeviceContact> contacts;
    int permissionRequests = 0;
    int askedRequests = 0;
    int reads = 0;
};

} // namespace tovana
