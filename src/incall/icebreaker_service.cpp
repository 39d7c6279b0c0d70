#include "icebreaker_service.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcIcebreaker, "tovana.incall.icebreaker")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

QList<IcebreakerQuestion> questionsFrom(const QJsonArray &array)
{
    QList<IcebreakerQuestion> list;
    for (const QJsonValue &value : array) {
        auto q = IcebreakerQuestion::fromJson(value.toObject());
        if (!q)
            throw std::runtime_error("a question without id, category or text");
        list.append(*q);
    }
    return list;
}

void requireToken(const QString &token)
{
    if (token.isEmpty())
        throw std::runtime_error("No auth token");
}

ApiBaseService::QueryParams questionsQuery()
{
    return {{u"limit"_s, QString::number(IcebreakerService::kLimit)}, {u"random"_s, u"true"_s}};
}

QList<IcebreakerQuestion> questionsOf(const HttpResponse &response)
{
    if (response.statusCode != 200)
        throw std::runtime_error("API returned " + std::to_string(response.statusCode));
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        throw std::runtime_error("the answer is not a JSON object");
    return questionsFrom(doc.object().value(u"questions"_s).toArray());
}

} // namespace

std::optional<IcebreakerQuestion> IcebreakerQuestion::fromJson(const QJsonObject &json)
{
    const QJsonValue id = json.value(u"id"_s);
    const QJsonValue category = json.value(u"category"_s);
    const QJsonValue question = json.value(u"question"_s);
    if (!id.isString() || !category.isString() || !question.isString())
        return std::nullopt;
    IcebreakerQuestion q{id.toString(), category.toString(), question.toString()};
    const QJsonValue depth = json.value(u"depth"_s);
    if (depth.isDouble() && depth.toDouble() >= 0 && depth.toDouble() <= 100)
        q.depth = depth.toInt(1);
    q.featured = json.value(u"featured"_s).toBool(false);
    return q;
}

QJsonObject IcebreakerQuestion::toJson() const
{
    return {{u"id"_s, id},
            {u"category"_s, category},
            {u"question"_s, question},
            {u"depth"_s, depth},
            {u"featured"_s, featured}};
}

IcebreakerService::IcebreakerService(AppServices &services)
    : _services(services)
{
}

QCoro::Task<QList<IcebreakerQuestion>> IcebreakerService::getQuestions()
{
    if (!_cachedQuestions.isEmpty())
        co_return _filterQuestions(_cachedQuestions);
    if (auto cached = _loadFromCache(); cached && !cached->isEmpty()) {
        _cachedQuestions = *cached;
        co_return _filterQuestions(_cachedQuestions);
    }
    try {
        QList<IcebreakerQuestion> fetched = co_await _fetchFromApi();
        if (!fetched.isEmpty()) {
            _cachedQuestions = fetched;
            _saveToCache(fetched);
        }
        co_return fetched;
    } catch (const std::exception &error) {
        qCWarning(lcIcebreaker).noquote()
            << QStringLiteral("IcebreakerService: API error, using fallback - ") + QString::fromUtf8(error.what());
    }
    co_return fallbackQuestions();
}

std::optional<QList<IcebreakerQuestion>> IcebreakerService::_loadFromCache() const
{
    try {
        Preferences &prefs = _services.preferences();
        if (const auto stamp = prefs.getString(kCacheTimestampKey)) {
            const QDateTime savedAt = QDateTime::fromString(*stamp, Qt::ISODateWithMs);
            if (!savedAt.isValid())
                throw std::runtime_error("unreadable time stamp");
            if (_services.clock().nowMs() - savedAt.toMSecsSinceEpoch() > kCacheAgeMs)
                return std::nullopt;
        }
        const auto stored = prefs.getString(kCacheKey);
        if (!stored)
            return std::nullopt;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isArray())
            throw std::runtime_error("the stored copy is not a JSON array");
        return questionsFrom(doc.array());
    } catch (const std::exception &error) {
        qCWarning(lcIcebreaker).noquote()
            << u"IcebreakerService: Error loading cache - "_s + QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

QCoro::Task<QList<IcebreakerQuestion>> IcebreakerService::_fetchFromApi()
{
    const QString token = (co_await _services.preferences().getToken()).value_or(QString());
    requireToken(token);
    const QueryParams query = questionsQuery();
    const HttpResponse response = co_await makeGetRequest(QStringLiteral("/auth/icebreaker/questions"), token, query);
    co_return questionsOf(response);
}

void IcebreakerService::_saveToCache(const QList<IcebreakerQuestion> &questions)
{
    QJsonArray array;
    for (const auto &q : questions)
        array.append(q.toJson());
    Preferences &prefs = _services.preferences();
    prefs.setString(kCacheKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    prefs.setString(kCacheTimestampKey, _services.clock().now().toLocalTime().toString(Qt::ISODateWithMs));
}

QList<IcebreakerQuestion> IcebreakerService::_filterQuestions(QList<IcebreakerQuestion> questions)
{
    std::shuffle(questions.begin(), questions.end(), *QRandomGenerator::global());
    if (questions.size() > kLimit)
        questions.resize(kLimit);
    return questions;
}

QList<IcebreakerQuestion> IcebreakerService::fallbackQuestions()
{
    struct Row
    {
        const char *category;
        int depth;
        const char *text;
    };
    // Our own starters: the first ten are the featured ones.
    static const Row rows[] = {
        {"Warm-up", 1, "What was the best part of your day so far?"},
        {"Fun", 1, "Which song could you listen to on repeat all week?"},
        {"Travel", 1, "Where would you go if you had a free ticket tomorrow?"},
        {"Food", 1, "What dish would you cook to impress someone?"},
        {"Reflection", 2, "What is something you changed your mind about recently?"},
        {"Fun", 1, "What small thing always cheers you up?"},
        {"Dreams", 2, "What would you try if money were no concern for a year?"},
        {"Memories", 2, "Which trip or outing do you still think about?"},
        {"Curiosity", 1, "What have you been curious about lately?"},
        {"Values", 2, "What do you look for in a good friend?"},
        {"Warm-up", 1, "How do you like to spend a slow Sunday?"},
        {"Fun", 1, "What is the last thing that made you laugh out loud?"},
        {"Fun", 1, "Which film or series would you recommend to anyone?"},
        {"Food", 1, "What is your go-to late-night snack?"},
        {"Food", 1, "Coffee, tea or something else to start the day?"},
        {"Travel", 1, "Which city would you like to live in for a month?"},
        {"Travel", 2, "What did a place you visited teach you?"},
        {"Hobbies", 1, "What hobby would you pick up if you had more time?"},
        {"Hobbies", 1, "What do you do when you want to switch off?"},
        {"Hobbies", 2, "Is there a skill you are proud of having learned?"},
        {"Memories", 1, "What was your favourite game as a kid?"},
        {"Memories", 2, "Who was a teacher or mentor you remember well?"},
        {"Memories", 1, "What is a tradition you enjoy every year?"},
        {"Dreams", 1, "What would your perfect weekend look like?"},
        {"Dreams", 2, "What is one goal you want to reach this year?"},
        {"Dreams", 2, "If you could master any instrument, which would it be?"},
        {"Curiosity", 1, "What is a fact you find oddly fascinating?"},
        {"Curiosity", 2, "Which question would you ask your future self?"},
        {"Curiosity", 1, "What is a podcast or book you enjoyed recently?"},
        {"Reflection", 2, "What advice would you give your younger self?"},
        {"Reflection", 2, "When do you feel most at ease?"},
        {"Reflection", 3, "What moment made you see yourself differently?"},
        {"Values", 1, "What is a kindness from a stranger you remember?"},
        {"Values", 2, "What does a good life mean to you?"},
        {"Values", 2, "Which cause matters most to you?"},
        {"People", 1, "Who in your life always makes you laugh?"},
        {"People", 2, "What is something a friend taught you?"},
        {"People", 1, "Are you more of a morning person or a night owl?"},
        {"Creativity", 1, "What would you make if you had a free afternoon?"},
        {"Creativity", 2, "What is an idea you would love to see someone build?"},
        {"Adventure", 1, "What is the boldest thing you have tried?"},
        {"Adventure", 2, "Which adventure is still on your list?"},
        {"Nature", 1, "Mountains, sea or city lights?"},
        {"Nature", 1, "What is your favourite season, and why?"},
        {"Quirks", 1, "What is a habit of yours that surprises people?"},
        {"Quirks", 1, "What is an unpopular opinion you hold?"},
        {"Future", 1, "What are you looking forward to this month?"},
        {"Future", 2, "How do you hope to spend your time in ten years?"},
        {"Gratitude", 1, "What are you thankful for this week?"},
        {"Gratitude", 2, "Which hard moment turned out to be good for you?"},
    };
    QList<IcebreakerQuestion> list;
    int n = 0;
    for (const Row &row : rows) {
        ++n;
        const bool featured = n <= 10;
        list.append({featured ? u"featured_"_s + QString::number(n) : QString::number(n - 10),
                     QString::fromUtf8(row.category), QString::fromUtf8(row.text), row.depth, featured});
    }
    return list;
}

} // namespace tovana
