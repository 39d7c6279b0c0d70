#pragma once

#include "bible_verse.h"

#include "foundation/base_api_service.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

namespace tovana {

class Clock;
class SettleGate;
using TimeLimitGate = SettleGate;

// The verse of the day: the backend's personalised verse, kept per person and
// local day, with a built-in verse whenever the backend is slow or absent.
// Never raises. Callers during a fetch share it.
class VerseService : public BaseApiService
{
public:
    static constexpr qint64 kVerseTimeLimitMs = 1000;
    static constexpr qint64 kExplainTimeLimitMs = 4000;
    static constexpr qint64 kFeedbackTimeLimitMs = 2000;

    explicit VerseService(Clock *clock = nullptr);
    ~VerseService() override;

    static VerseService &instance();

    QCoro::Task<BibleVerse> getTodaysVerse();
    QCoro::Task<std::optional<QString>> explainVerse(QString verseId);
    QCoro::Task<> submitFeedback(QString verseId, QString feedbackType);

    // "personalized_verse_<user id>_<YYYY-MM-DD>" for the clock's local day.
    [[nodiscard]] QString dayCacheKey(const QString &userId) const;

private:
    QCoro::Task<BibleVerse> _fetchVerse();
    [[nodiscard]] Clock &clock() const;

    Clock *_clock;
    // The fetch under way; later callers wait for it instead of asking again.
    QPointer<TimeLimitGate> _pending;
    std::optional<BibleVerse> _pendingResult;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
