/*
 * Reads contacts from a vCard file that the person picks, so permission here means having a file.
 * requestPermission emits fileRequested and suspends until filePicked or pickCancelled answers
 * through pickAnswered; the path it stores is the one readAll opens, so it has to come first. The
 * parser joins folded lines, then collects names and numbers card by card.
 */
#include "device_contacts_provider.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// A vCard line: property name (before ";" parameters and ":"), and its value.
bool vCardProperty(const QString &line, const QString &name, QString *value)
{
    // For "item1.TEL;TYPE=CELL:123" the part before the colon is cut at ";" to "item1.TEL" and
    // then after the last "." to "TEL".
    const auto colon = line.indexOf(u':');
    if (colon <= 0)
        return false;
    // A group prefix ("item1.TEL") names the same property.
    const auto property = line.left(colon).section(u';', 0, 0).section(u'.', -1).trimmed();
    if (property.compare(name, Qt::CaseInsensitive) != 0)
        return false;
    *value = line.mid(colon + 1);
    return true;
}

QString unescapeVCardText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escaped comma gives a plain comma, and an escaped n gives a blank so that the name
        // stays on one line. A lone backslash at the very end is kept.
        if (text.at(i) == u'\\' && i + 1 < text.size()) {
            const auto next = text.at(++i);
            out.append(next == u'n' || next == u'N' ? u' ' : next);
        } else {
            out.append(text.at(i));
        }
    }
    return out.trimmed();
}
} // namespace

QList<DeviceContact> parseVCards(const QByteArray &data)
{
    // Unfold: a line that starts with a blank or a tab continues the one before.
    QStringList lines;
    for (auto raw : QString::fromUtf8(data).split(u'\n')) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        // Only the first blank marks the fold and is dropped: "FN:Ann" followed by " a" gives
        // "FN:Anna". A further blank belongs to the value.
        if (!raw.isEmpty() && (raw.front() == u' ' || raw.front() == u'\t') && !lines.isEmpty())
            lines.last().append(raw.mid(1));
        else
            lines.append(raw);
    }
    QList<DeviceContact> contacts;
    bool inCard = false;
    DeviceContact card;
    for (const auto &line : std::as_const(lines)) {
        const auto trimmed = line.trimmed();
        if (trimmed.compare(u"BEGIN:VCARD"_s, Qt::CaseInsensitive) == 0) {
            inCard = true;
            // A BEGIN inside an unfinished card starts over and discards what was gathered.
            card = {};
            continue;
        }
        if (!inCard)
            continue;
        if (trimmed.compare(u"END:VCARD"_s, Qt::CaseInsensitive) == 0) {
            // Cards without a name or number are added as well, while one whose END never comes is
            // left out.
            contacts.append(card);
            inCard = false;
            continue;
        }
        QString value;
        // A repeated FN replaces the earlier name, whereas each TEL adds a number, duplicates
        // included.
        if (vCardProperty(line, u"FN"_s, &value))
            card.displayName = unescapeVCardText(value);
        else if (vCardProperty(line, u"TEL"_s, &value)) {
            value = value.trimmed();
            if (value.startsWith(u"tel:"_s, Qt::CaseInsensitive))
                value = value.mid(4);
            if (!value.isEmpty())
                card.phoneNumbers.append(value);
        }
    }
    return contacts;
}

QCoro::Task<ContactsPermission> VCardContactsProvider::requestPermission(bool mayAsk)
{
    if (!_file.isEmpty())
        co_return ContactsPermission::Granted;
    // One picker at a time: a second request during the wait is denied at once instead of sharing
    // the answer.
    if (!mayAsk || _asking)
        co_return ContactsPermission::Denied;
    _asking = true;
    QPointer<VCardContactsProvider> self(this);
    Q_EMIT fileRequested();
    const QString path = co_await qCoro(this, &VCardContactsProvider::pickAnswered);
    // The provider may be gone after the wait, so no member is touched before this check.
    if (!self)
        co_return ContactsPermission::Denied;
    _asking = false;
    // A cancelled pick stores an empty path, so the next request may ask again; a picked file is
    // granted from then on without asking.
    _file = path;
    co_return path.isEmpty() ? ContactsPermission::Denied : ContactsPermission::Granted;
}

QCoro::Task<QList<DeviceContact>> VCardContactsProvider::readAll()
{
    QFile file(_file);
    // A file that cannot be opened looks the same to the caller as one without contacts.
    if (_file.isEmpty() || !file.open(QIODevice::ReadOnly))
        co_return {};
    // A contact book is small; one megabyte is far more than any real one.
    co_return parseVCards(file.read(1 << 20));
}

void VCardContactsProvider::filePicked(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    Q_EMIT pickAnswered(url.isLocalFile() ? url.toLocalFile() : pathOrUrl);
}

void VCardContactsProvider::pickCancelled()
{
    Q_EMIT pickAnswered(QString());
}

QCoro::Task<ContactsPermission> FakeDeviceContactsProvider::requestPermission(bool mayAsk)
{
    ++permissionRequests;
    askedRequests += mayAsk ? 1 : 0;
    co_return answer;
}

QCoro::Task<QList<DeviceContact>> FakeDeviceContactsProvider::readAll()
{
    ++reads;
    co_return contacts;
}

} // namespace tovana
