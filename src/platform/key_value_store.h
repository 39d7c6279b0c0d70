#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace tovana {

// The device's key-value settings store: one value of one kind per key
// (text, boolean, 64-bit integer, double, list of texts), kept in memory and
// written to a JSON file that records each value's kind, so a double stays a
// double and an integer an integer across restarts. Writes are visible to the
// next read at once; the file is replaced atomically.
class KeyValueStore
{
public:
    enum class Kind { Text, Bool, Int, Double, TextList };

    // An empty path keeps everything in memory (tests, headless tools).
    explicit KeyValueStore(QString filePath = {});

    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] QStringList keys() const; // in insertion order
    [[nodiscard]] std::optional<Kind> kindOf(const QString &key) const;

    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
    [[nodiscard]] std::optional<double> getDouble(const QString &key) const;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);
    void clear();

    [[nodiscard]] QString filePath() const { return _filePath; }

    // The current composition root's store.
    static KeyValueStore &instance();
    static QString defaultFilePath();

private:
    struct Entry
    {
        Kind kind;
        QVariant value;
    };

    void put(const QString &key, Kind kind, QVariant value);
    [[nodiscard]] const Entry *find(const QString &key, Kind expected) const;
    void load();
    void save() const;

    QString _filePath;
    QStringList _order;
    QHash<QString, Entry> _entries;
};

} // namespace tovana
