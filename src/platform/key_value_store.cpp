/*
 * Keeps typed settings in a hash, with a separate key list for their order, and mirrors them to a
 * JSON array on disk. The constructor reads the file once; after that the getters answer from
 * memory through find(), which checks the kind. The setters go through put(), which rewrites the
 * whole file before it returns. A write that fails is logged and the value stays in memory, so the
 * next save tries it again with everything else.
 */
#include "key_value_store.h"

#include "platform_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcKeyValueStore, "tovana.platform.settings")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// These names go into the file and are matched again by kindFromName(). Renaming one makes load()
// skip the entries saved under the old name.
const char *kindName(KeyValueStore::Kind kind)
{
    switch (kind) {
    case KeyValueStore::Kind::Text:
        return "text";
    case KeyValueStore::Kind::Bool:
        return "bool";
    case KeyValueStore::Kind::Int:
        return "int";
    case KeyValueStore::Kind::Double:
        return "double";
    case KeyValueStore::Kind::TextList:
        return "list";
    }
    return "text";
}

std::optional<KeyValueStore::Kind> kindFromName(const QString &name)
{
    // Goes through kindName() for each kind, so both directions share one table. A kind missing
    // from this list would be saved but dropped at the next load.
    for (auto kind : {KeyValueStore::Kind::Text, KeyValueStore::Kind::Bool, KeyValueStore::Kind::Int,
                      KeyValueStore::Kind::Double, KeyValueStore::Kind::TextList}) {
        if (name == QLatin1String(kindName(kind)))
            return kind;
    }
    return std::nullopt;
}

} // namespace

KeyValueStore::KeyValueStore(QString filePath)
    : _filePath(std::move(filePath))
{
    load();
}

bool KeyValueStore::contains(const QString &key) const
{
    return _entries.contains(key);
}

QStringList KeyValueStore::keys() const
{
    return _order;
}

std::optional<KeyValueStore::Kind> KeyValueStore::kindOf(const QString &key) const
{
    auto it = _entries.constFind(key);
    if (it == _entries.constEnd())
        return std::nullopt;
    return it->kind;
}

// Gives null both for an absent key and for one of another kind, which the getters turn into an
// empty optional. The pointer leads into the hash, so it must be used before the next change to
// _entries.
const KeyValueStore::Entry *KeyValueStore::find(const QString &key, Kind expected) const
{
    auto it = _entries.constFind(key);
    if (it == _entries.constEnd())
        return nullptr;
    // Every key has exactly one kind; reading it as another is a programming error.
    Q_ASSERT_X(it->kind == expected, "KeyValueStore", qPrintable(u"wrong kind for key "_s + key));
    // Release builds normally compile the assertion out; this check then keeps a value from being
    // converted to a kind it was not stored as.
    if (it->kind != expected) {
        qCWarning(lcKeyValueStore) << "[KeyValueStore] key" << key << "holds" << kindName(it->kind) << "not"
                                   << kindName(expected);
        return nullptr;
    }
    return &it.value();
}

std::optional<QString> KeyValueStore::getString(const QString &key) const
{
    if (auto *e = find(key, Kind::Text))
        return e->value.toString();
    return std::nullopt;
}

std::optional<bool> KeyValueStore::getBool(const QString &key) const
{
    if (auto *e = find(key, Kind::Bool))
        return e->value.toBool();
    return std::nullopt;
}

std::optional<qint64> KeyValueStore::getInt(const QString &key) const
{
    if (auto *e = find(key, Kind::Int))
        return e->value.toLongLong();
    return std::nullopt;
}

std::optional<double> KeyValueStore::getDouble(const QString &key) const
{
    if (auto *e = find(key, Kind::Double))
        return e->value.toDouble();
    return std::nullopt;
}

std::optional<QStringList> KeyValueStore::getStringList(const QString &key) const
{
    if (auto *e = find(key, Kind::TextList))
        return e->value.toStringList();
    return std::nullopt;
}

void KeyValueStore::setString(const QString &key, const QString &value)
{
    put(key, Kind::Text, value);
}
void KeyValueStore::setBool(const QString &key, bool value)
{
    put(key, Kind::Bool, value);
}
void KeyValueStore::setInt(const QString &key, qint64 value)
{
    put(key, Kind::Int, value);
}
void KeyValueStore::setDouble(const QString &key, double value)
{
    put(key, Kind::Double, value);
}
void KeyValueStore::setStringList(const QString &key, const QStringList &value)
{
    put(key, Kind::TextList, value);
}

// Setting a key again keeps its place in the order but replaces both value and kind: setInt() on a
// key that held text turns it into an Int.
void KeyValueStore::put(const QString &key, Kind kind, QVariant value)
{
    // This has to be asked before the insert below. save() walks _order alone, so a key missing
    // there would never reach the file.
    if (!_entries.contains(key))
        _order.append(key);
    _entries.insert(key, Entry{kind, std::move(value)});
    save();
}

void KeyValueStore::remove(const QString &key)
{
    // Removing an absent key changes nothing and so does not rewrite the file.
    if (_entries.remove(key) > 0) {
        _order.removeOne(key);
        save();
    }
}

void KeyValueStore::clear()
{
    _entries.clear();
    _order.clear();
    save();
}

void KeyValueStore::load()
{
    if (_filePath.isEmpty())
        return;
    QFile file(_filePath);
    // A file that cannot be opened, as on a first start, leaves the store empty without a warning.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        qCWarning(lcKeyValueStore) << "[KeyValueStore] ignoring unreadable settings file" << _filePath;
        return;
    }
    for (const auto &item : doc.array()) {
        const auto obj = item.toObject();
        const auto key = obj.value(u"key").toString();
        const auto kind = kindFromName(obj.value(u"kind").toString());
        // One bad entry is skipped and the others still load. An array item that is no object ends
        // here too, since it converts to an empty object with no key.
        if (key.isEmpty() || !kind)
            continue;
        const auto v = obj.value(u"value");
        QVariant value;
        switch (*kind) {
        case Kind::Text:
            value = v.toString();
            break;
        case Kind::Bool:
            value = v.toBool();
            break;
        // Integers are stored as text so that 64-bit values survive JSON's doubles.
        case Kind::Int:
            // 9007199254740993 would come back from a double as 9007199254740992; as text it is
            // exact. Text that is no number reads as 0.
            value = v.toString().toLongLong();
            break;
        case Kind::Double:
            value = v.toDouble();
            break;
        case Kind::TextList:
            value = v.toVariant().toStringList();
            break;
        }
        // If the file names a key twice, the last value wins at the place of the first, and _order
        // still holds the key once.
        if (!_entries.contains(key))
            _order.append(key);
        _entries.insert(key, Entry{*kind, value});
    }
}

void KeyValueStore::save() const
{
    if (_filePath.isEmpty())
        return;
    QJsonArray array;
    // The hash has no stable order of its own, so the key list decides the order in the file and
    // thus what keys() gives after a restart.
    for (const auto &key : _order) {
        const auto &e = _entries[key];
        QJsonValue value;
        switch (e.kind) {
        case Kind::Text:
            value = e.value.toString();
            break;
        case Kind::Bool:
            value = e.value.toBool();
            break;
        case Kind::Int:
            value = QString::number(e.value.toLongLong());
            break;
        case Kind::Double:
            value = e.value.toDouble();
            break;
        case Kind::TextList:
            value = QJsonArray::fromStringList(e.value.toStringList());
            break;
        }
        array.append(
            QJsonObject{{u"key"_s, key}, {u"kind"_s, QString::fromLatin1(kindName(e.kind))}, {u"value"_s, value}});
    }
    // QSaveFile does not create missing folders, and on the first save the settings folder may not
    // exist yet.
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcKeyValueStore) << "[KeyValueStore] cannot write" << _filePath << file.errorString();
        return;
    }
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    // The data goes to a temporary file that commit() renames over the old one. A failed write
    // also makes commit() fail, so this one check covers both, and the old file then stays as it
    // was.
    if (!file.commit())
        qCWarning(lcKeyValueStore) << "[KeyValueStore] cannot save" << _filePath << file.errorString();
}

// Asks for the current services on each call and caches nothing here.
KeyValueStore &KeyValueStore::instance()
{
    return PlatformServices::current().settingsStore();
}

QString KeyValueStore::defaultFilePath()
{
    // Qt derives this folder from the application's name and organization, so they must be set
    // before the call. Nothing is created here; save() makes the folder.
    const auto dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir + u"/settings.json"_s;
}

} // namespace tovana
