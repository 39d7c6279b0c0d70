#pragma once

#include "foundation/api_base_service.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

struct IcebreakerQuestion
{
    QString id;
    QString category;
    QString question;
    int depth = 1;
    bool featured = false;

    // Nothing when id, category or question is missing or not a text.
    [[nodiscard]] static std::optional<IcebreakerQuestion> fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const IcebreakerQuestion &) const = default;
};

// Where the call's icebreaker questions come from, best first: what this
// service already holds, the copy in the settings (24 hours), the backend,
// and our own built-in list. It never fails; the built-in list is not kept,
// so the next call tries the copy and the backend again.
class IcebreakerService : public ApiBaseService
{
public:
    static constexpr qint64 kCacheAgeMs = 24LL * 60 * 60 * 1000;
    static constexpr int kLimit = 100;
    static inline const QString kCacheKey = QStringLiteral("icebreaker_questions_cache");
    static inline const QString kCacheTimestampKey = QStringLiteral("icebreaker_cache_timestamp");

    explicit IcebreakerService(AppServices &services);

    QCoro::Task<QList<IcebreakerQuestion>> getQuestions();

    [[nodiscard]] static QList<IcebreakerQuestion> fallbackQuestions();

private:
    [[nodiscard]] std::optional<QList<IcebreakerQuestion>> _loadFromCache() const;
    QCoro::Task<QList<IcebreakerQuestion>> _fetchFromApi();
    void _saveToCache(const QList<IcebreakerQuestion> &questions);
    [[nodiscard]] static QList<IcebreakerQuestion> _filterQuestions(QList<IcebreakerQuestion> questions);

    AppServices &_services;
    QList<IcebreakerQuestion> _cachedQuestions;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
