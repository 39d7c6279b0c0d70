/*
 * Serves a verse of the day, explains a verse and sends feedback on one, each request under its
 * own time limit. Overlapping calls for today's verse share one fetch: the first creates the gate
 * in _pending, later ones wait on it and read _pendingResult, and the first stores the result
 * before it settles the gate. The fetch looks in the preferences before it asks the backend. A
 * missing token, a slow answer or an unreadable one ends in a built-in verse, an empty explanation
 * or a quiet return.
 */
#include "verse_service.h"

#include "platform/service_parts.h"
#include "time_limit.h"

#include "foundation/preferences.h"
#include "foundation/token_provider.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcVerse, "tovana.matchmaking.verse")

namespace {

// Callers waiting on the gate resume through calls queued on it, which go
// with it: it is deleted by a call queued behind theirs. deleteLater() would
// not do, as an event loop may carry out deferred deletes before the calls
// queued ahead of them (QTest::qWait does, between its turns).
void settleAndRelease(TimeLimitGate *gate)
{
    gate->settle();
    // The application object is the context, so the deletion is still carried out if the service
    // has gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [gate] { delete gate; }, Qt::QueuedConnection);
}

} // namespace

VerseService::VerseService(Clock *clock)
    : _clock(clock)
{
}

VerseService::~VerseService()
{
    // _pending is null unless a fetch is under way, and deleting null does nothing. A suspended
    // getTodaysVerse() learns from its own guard that the gate is gone.
    delete _pending.data();
}

VerseService &VerseService::instance()
{
    return ServiceParts::current().get<VerseService>([] { return std::unique_ptr<VerseService>(new VerseService()); });
}

Clock &VerseService::clock() const
{
    return _clock ? *_clock : Clock::instance();
}

QString VerseService::dayCacheKey(const QString &userId) const
{
    // The day turns at local midnight even if the clock reports UTC. Yesterday's entry then goes
    // unread simply because the key differs.
    const auto day = clock().now().toLocalTime().date().toString(Qt::ISODate);
    return u"personalized_verse_"_s + userId + u'_' + day;
}

QCoro::Task<BibleVerse> VerseService::getTodaysVerse()
{
    if (_pending) {
        QPointer<TimeLimitGate> gate = _pending;
        // Copied to a local because no member may be read after the wait until the service is
        // known to exist.
        QPointer<QObject> alive(&_context);
        co_await qCoro(gate.data(), &TimeLimitGate::settled);
        if (!alive)
            co_return BibleVerses::getRandomVerse();
        co_return _pendingResult.value_or(BibleVerses::getRandomVerse());
    }
    auto *gate = new TimeLimitGate;
    QPointer<TimeLimitGate> guard(gate);
    // Set before the first co_await, so a call arriving while the fetch is suspended finds the
    // gate and waits.
    _pending = gate;
    _pendingResult.reset();
    // The service is a part of its root, which may go while the verse comes.
    QPointer<QObject> alive(&_context);
    BibleVerse verse;
    try {
        verse = co_await _fetchVerse();
    } catch (const std::exception &e) {
        qCDebug(lcVerse) << "📖 VerseService: fetch failed:" << e.what();
        verse = BibleVerses::getRandomVerse();
    }
    if (!alive) {
        // The service took its gate along when it went.
        if (guard)
            settleAndRelease(guard);
        co_return verse;
    }
    // The result is stored and _pending cleared before the gate settles. A waiter thus finds its
    // value, and a new call starts a fetch instead of waiting on a gate that settles only once.
    _pendingResult = verse;
    _pending = nullptr;
    settleAndRelease(gate);
    co_return verse;
}

QCoro::Task<BibleVerse> VerseService::_fetchVerse()
{
    auto &prefs = Preferences::instance();
    const auto userId = co_await prefs.getUserId();
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!userId || userId->isEmpty() || !token || token->isEmpty())
        co_return BibleVerses::getRandomVerse();

    // Computed before the request, so a verse asked for just before midnight is kept under the day
    // the fetch began.
    const auto key = dayCacheKey(*userId);
    if (const auto cached = prefs.getString(key)) {
        // An entry that doesn't parse falls through to the request, and a good answer overwrites
        // it.
        const auto doc = QJsonDocument::fromJson(cached->toUtf8());
        if (doc.isObject()) {
            if (auto verse = BibleVerse::fromJson(doc.object()))
                co_return *verse;
        }
    }

    auto request = get<QJsonObject>(
        u"verse/personalized"_s, [](const QJsonObject &o) { return o; }, *token);
    // Empty both when time ran out and when the request threw, since the gate then settles without
    // a result.
    const auto answer = co_await withTimeLimit(std::move(request), kVerseTimeLimitMs, clock(), lcVerse());
    if (!answer) {
        qCDebug(lcVerse) << "📖 VerseService: Backend timed out, using random verse";
        co_return BibleVerses::getRandomVerse();
    }
    if (answer->isSuccess() && answer->data()) {
        if (auto verse = BibleVerse::fromJson(*answer->data())) {
            // Only a backend verse is stored. A random one leaves the key alone, so the next call
            // asks again.
            prefs.setString(key, QString::fromUtf8(QJsonDocument(verse->toJson()).toJson(QJsonDocument::Compact)));
            // The last ten characters of the key are the date, which keeps the user id out of the
            // log.
            qCDebug(lcVerse).noquote() << u"📖 VerseService: Verse cached for "_s + key.right(10) + u" ("_s
                                              + verse->verseId.value_or(u"no-id"_s) + u')';
            co_return *verse;
        }
        qCDebug(lcVerse) << "📖 VerseService: Backend error (unreadable verse), using random verse";
    }
    co_return BibleVerses::getRandomVerse();
}

// The caller gets the same empty result for a missing token, a timeout, a failed request and an
// explanation that isn't text.
QCoro::Task<std::optional<QString>> VerseService::explainVerse(QString verseId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    // The id is outside text: it travels as a query value, never pasted into the address.
    QueryParams query;
    query.insert(u"verse_id"_s, verseId);
    auto request = get<QJsonObject>(
        u"verse/explain"_s, [](const QJsonObject &o) { return o; }, *token, query);
    const auto answer = co_await withTimeLimit(std::move(request), kExplainTimeLimitMs, clock(), lcVerse());
    if (!answer) {
        qCDebug(lcVerse) << "📖 VerseService: Explain error (timed out)";
        co_return std::nullopt;
    }
    if (!answer->isSuccess() || !answer->data())
        co_return std::nullopt;
    const auto explanation = answer->data()->value(u"explanation"_s);
    if (!explanation.isString())
        co_return std::nullopt;
    co_return explanation.toString();
}

QCoro::Task<> VerseService::submitFeedback(QString verseId, QString feedbackType)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return;
    const QJsonObject body{{u"verse_id"_s, verseId}, {u"feedback_type"_s, feedbackType}};
    auto request = post<QJsonObject>(
        u"verse/feedback"_s, body, [](const QJsonObject &o) { return o; }, *token);
    const auto answer = co_await withTimeLimit(std::move(request), kFeedbackTimeLimitMs, clock(), lcVerse());
    if (!answer) {
        qCDebug(lcVerse) << "📖 VerseService: Feedback error (timed out)";
        co_return;
    }
    qCDebug(lcVerse).noquote() << u"📖 VerseService: Feedback submitted ("_s + feedbackType + u')';
}

} // namespace tovana
