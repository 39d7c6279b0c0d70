/*
 * Keeps a map of question id to time as one JSON text in the key-value store: each deferral reads
 * the whole map, changes one entry and writes the whole map back, with nothing cached between
 * calls.
 */
#include "deferral_service.h"

#include "platform/clock.h"
#include "platform/key_value_store.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tovana {

DeferralService::DeferralService(KeyValueStore &store, Clock &clock)
    : _store(store)
    , _clock(clock)
{
}

QMap<QString, qint64> DeferralService::load() const
{
    const auto text = _store.getString(QString::fromLatin1(kKey));
    if (!text || text->isEmpty())
        return {};
    const auto document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return {};
    QMap<QString, qint64> record;
    const auto object = document.object();
    // One bad entry discards the whole map, so a caller gets either every entry or none.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble())
            return {};
        // A fraction is cut off: 1500.9 becomes 1500. The range check has to come before the cast
        // to qint64, which is undefined for a value that does not fit.
        const double value = std::trunc(it.value().toDouble());
        // Beyond 2^53 a double holds no exact millisecond anyway.
        if (!std::isfinite(value) || std::abs(value) > 9007199254740992.0)
            return {};
        record.insert(it.key(), qint64(value));
    }
    return record;
}

void DeferralService::defer(const QString &questionId)
{
    auto record = load();
    // Deferring a question again overwrites its earlier time.
    record.insert(questionId, _clock.nowMs());
    QJsonObject object;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        object.insert(it.key(), double(it.value()));
    _store.setString(QString::fromLatin1(kKey),
                     QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace tovana
