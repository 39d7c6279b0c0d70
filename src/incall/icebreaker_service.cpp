/*
 * Supplies question cards from memory, then from the copy in preferences, then from the API, with
 * a built-in deck when the API call fails. Cached lists are shuffled and cut to the limit on each
 * request, while a fresh answer is returned in the order it came. The parsing helpers throw on bad
 * data; _loadFromCache() and getQuestions() catch this, log a warning and go on to the next
 * source. Since the service can disappear during a wait, the coroutines test a guard on _context
 * before they use members again.
 */
#include "icebreaker_service.h"

#include "foundation/api_error.h"
#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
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
        // One bad entry rejects the whole list. An entry that is not an object becomes an empty
        // one in toObject() and fails here as well.
        if (!q)
            throw std::runtime_error("a question without id, category or text");
        list.append(*q);
    }
    return list;
}

void requireToken(const QString &token)
{
    // Throwing before the request is made sends getQuestions() straight to the built-in deck.
    if (token.isEmpty())
        throw std::runtime_error("No auth token");
}

ApiBaseService::QueryParams questionsQuery()
{
    // kLimit is both the number asked for here and the cap in _filterQuestions(), so changing it
    // affects fetched and cached decks.
    return {{u"limit"_s, QString::number(IcebreakerService::kLimit)}, {u"random"_s, u"true"_s}};
}

QList<IcebreakerQuestion> questionsOf(const HttpResponse &response)
{
    // Checked before the body is parsed, so a failed request is logged with its status code and
    // not as bad JSON.
    if (!kOnlyOk.accepts(response.statusCode))
        throw std::runtime_error("API returned " + std::to_string(response.statusCode));
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        throw std::runtime_error("the answer is not a JSON object");
    // A missing "questions" key, or one that is not an array, gives an empty list and no error, so
    // it does not lead to the built-in deck.
    return questionsFrom(doc.object().value(u"questions"_s).toArray());
}

} // namespace

std::optional<IcebreakerQuestion> IcebreakerQuestion::fromJson(const QJsonObject &json)
{
    const QJsonValue id = json.value(u"id"_s);
    const QJsonValue category = json.value(u"category"_s);
    const QJsonValue question = json.value(u"question"_s);
    // All three must be strings: a numeric id such as 7 is rejected, while an empty string passes.
    if (!id.isString() || !category.isString() || !question.isString())
        return std::nullopt;
    IcebreakerQuestion q{id.toString(), category.toString(), question.toString()};
    const QJsonValue depth = json.value(u"depth"_s);
    // Depth is optional, so a bad value does not reject the question: 150 or a text leaves the
    // member's default. 2.5 passes the range test but is not a whole number, so toInt() gives 1.
    if (depth.isDouble() && depth.toDouble() >= 0 && depth.toDouble() <= 100)
        q.depth = depth.toInt(1);
    q.featured = json.value(u"featured"_s).toBool(false);
    return q;
}

QJsonObject IcebreakerQuestion::toJson() const
{
    // These are the keys fromJson() reads, and the stored copy depends on that: renaming a
    // required one on one side only makes saved decks unreadable.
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
    // The copy in memory has no age limit; kCacheAgeMs is checked only when the stored copy is
    // loaded.
    if (!_cachedQuestions.isEmpty())
        co_return _filterQuestions(_cachedQuestions);
    // An expired, unreadable, missing or empty stored copy falls through to the API.
    if (auto cached = _loadFromCache(); cached && !cached->isEmpty()) {
        _cachedQuestions = *cached;
        co_return _filterQuestions(_cachedQuestions);
    }
    // The service goes with its call, which may end while the questions are
    // on their way.
    QPointer<QObject> alive(&_context);
    try {
        QList<IcebreakerQuestion> fetched = co_await _fetchFromApi();
        // The fetched list belongs to the coroutine, so it can still be returned when the service
        // is gone; the cache members cannot be touched any more.
        if (!alive)
            co_return fetched;
        // An empty answer is returned but not kept, so the next request asks the API again instead
        // of finding an empty deck.
        if (!fetched.isEmpty()) {
            _cachedQuestions = fetched;
            _saveToCache(fetched);
        }
        co_return fetched;
    } catch (const std::exception &error) {
        qCWarning(lcIcebreaker).noquote()
            << QStringLiteral("IcebreakerService: API error, using fallback - ") + QString::fromUtf8(error.what());
    }
    // The built-in deck is not cached either, so one failed request does not stop later ones from
    // trying the API. Nothing on this path uses a member, which is why the guard is not tested
    // again.
    co_return fallbackQuestions();
}

std::optional<QList<IcebreakerQuestion>> IcebreakerService::_loadFromCache() const
{
    try {
        Preferences &prefs = _services.preferences();
        // Without a stamp the age test is skipped and the stored copy is used as it is.
        if (const auto stamp = prefs.getString(kCacheTimestampKey)) {
            const QDateTime savedAt = QDateTime::fromString(*stamp, Qt::ISODateWithMs);
            if (!savedAt.isValid())
                throw std::runtime_error("unreadable time stamp");
            // A copy exactly kCacheAgeMs old still counts as fresh, and so does one stamped in the
            // future, where the difference is negative.
            if (_services.clock().nowMs() - savedAt.toMSecsSinceEpoch() > kCacheAgeMs)
                return std::nullopt;
        }
        const auto stored = prefs.getString(kCacheKey);
        if (!stored)
            return std::nullopt;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &parseError);
        // The stored form is a bare array, as _saveToCache() writes it, unlike the API answer,
        // which wraps the list in an object.
        if (parseError.error != QJsonParseError::NoError || !doc.isArray())
            throw std::runtime_error("the stored copy is not a JSON array");
        return questionsFrom(doc.array());
    } catch (const std::exception &error) {
        // A damaged copy is not an error for the caller: the empty result below makes
        // getQuestions() fetch a new one.
        qCWarning(lcIcebreaker).noquote()
            << u"IcebreakerService: Error loading cache - "_s + QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

QCoro::Task<QList<IcebreakerQuestion>> IcebreakerService::_fetchFromApi()
{
    QPointer<QObject> alive(&_context);
    // A missing token becomes an empty string, which requireToken() turns into an error.
    const QString token = (co_await _services.tokenProvider().storedToken()).value_or(QString());
    // The request below uses this object, so it must not start once the service is gone.
    // getQuestions() runs the same test on its own guard and passes the empty list on without
    // storing it.
    if (!alive)
        co_return QList<IcebreakerQuestion>{};
    requireToken(token);
    const QueryParams query = questionsQuery();
    const HttpResponse response = co_await makeGetRequest(QStringLiteral("/auth/icebreaker/questions"), token, query);
    // After this second wait only a free function runs on local data, so no further guard is
    // needed.
    co_return questionsOf(response);
}

void IcebreakerService::_saveToCache(const QList<IcebreakerQuestion> &questions)
{
    QJsonArray array;
    for (const auto &q : questions)
        array.append(q.toJson());
    Preferences &prefs = _services.preferences();
    prefs.setString(kCacheKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    // The text is local time without an offset, and _loadFromCache() reads it back as local time.
    // Writing UTC on this side alone would add an offset mark, so keep the format and the reader
    // in step.
    prefs.setString(kCacheTimestampKey, _services.clock().now().toLocalTime().toString(Qt::ISODateWithMs));
}

QList<IcebreakerQuestion> IcebreakerService::_filterQuestions(QList<IcebreakerQuestion> questions)
{
    // Shuffling before the cut lets a list longer than kLimit give a different selection each
    // time. The parameter is a copy, so the cached order is untouched.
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
    // The built-in deck in its fixed order: the first ten are the featured ones.
    static const Row rows[] = {
        {"Reflection", 2, "If you could compliment yourself, what would you say?"},
        {"Fun", 1, "What is your biggest pet peeve?"},
        {"Growth", 2, "What's one big thing you want to change about yourself?"},
        {"Quirks", 1, "What's something normal to you that other people find weird?"},
        {"Reflection", 2, "What's the most important thing life has taught you so far?"},
        {"Fun", 1, "What's a conspiracy theory you believe in?"},
        {"Memories", 2, "Describe your favorite moment from the past year. How does it feel now?"},
        {"Deep", 3, "What personal prisons have you built out of fear?"},
        {"Curiosity", 2, "What's a question you wish you knew the answer to?"},
        {"Values", 2, "What is one thing you would change about society?"},
        {"Perception", 1, "What was your first impression of me?"},
        {"Perception", 2, "What do you think I'm most passionate about?"},
        {"Connection", 2, "What's something you've never told anyone?"},
        {"Connection", 2, "When was the last time you felt truly happy?"},
        {"Dreams", 1, "If you could wake up tomorrow with one new ability, what would it be?"},
        {"Dreams", 2, "What would you do if you knew you couldn't fail?"},
        {"Reflection", 2, "What's a lesson you learned the hard way?"},
        {"Reflection", 1, "What are you most grateful for right now?"},
        {"Fun", 1, "What's the most spontaneous thing you've ever done?"},
        {"Fun", 1, "If you could have dinner with anyone, dead or alive, who would it be?"},
        {"Deep", 2, "What's your biggest fear and why?"},
        {"Deep", 3, "How do you want to be remembered?"},
        {"Curiosity", 1, "What's something you've always wanted to try?"},
        {"Curiosity", 1, "What topic could you talk about for hours?"},
        {"Vulnerability", 2, "What's something you wish more people knew about you?"},
        {"Vulnerability", 2, "When do you feel most yourself?"},
        {"Memories", 1, "What's your happiest childhood memory?"},
        {"Memories", 2, "What's a memory that shaped who you are?"},
        {"Values", 1, "What do you value most in a friendship?"},
        {"Values", 2, "What's a principle you live by?"},
        {"Relationships", 1, "What do you appreciate most about your closest friend?"},
        {"Relationships", 2, "What's the most meaningful relationship in your life?"},
        {"Growth", 1, "What's something you're working on?"},
        {"Growth", 2, "What's the biggest obstacle to your growth?"},
        {"Creativity", 1, "What inspires you?"},
        {"Creativity", 2, "What's an idea you've never acted on?"},
        {"Adventure", 1, "What's the most adventurous thing you've done?"},
        {"Adventure", 2, "What's an adventure you've been putting off?"},
        {"Philosophy", 2, "What's the meaning of life to you?"},
        {"Philosophy", 2, "Do you believe in fate or free will?"},
        {"Gratitude", 1, "What are you most grateful for today?"},
        {"Gratitude", 2, "What challenge are you secretly grateful for?"},
        {"Fears", 1, "What's something you're afraid of?"},
        {"Fears", 3, "What's a fear you've never told anyone?"},
        {"Childhood", 1, "What did you want to be when you grew up?"},
        {"Childhood", 2, "How has your childhood shaped who you are?"},
        {"Future", 1, "Where do you see yourself in 5 years?"},
        {"Future", 2, "What does your best possible future look like?"},
        {"Quirks", 1, "What's your weirdest habit?"},
        {"Quirks", 2, "What makes you different from most people?"},
    };
    QList<IcebreakerQuestion> list;
    int n = 0;
    for (const Row &row : rows) {
        ++n;
        // Ids follow from the position: row 1 becomes "featured_1", row 10 "featured_10", row 11
        // "1" and row 50 "40". The prefix keeps the two number ranges apart, and inserting a row
        // shifts the ids of those after it.
        const bool featured = n <= 10;
        list.append({featured ? u"featured_"_s + QString::number(n) : QString::number(n - 10),
                     QString::fromUtf8(row.category), QString::fromUtf8(row.text), row.depth, featured});
    }
    return list;
}

} // namespace tovana
