#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tovana {

class AppServices;

// A failure of the memories or memory-graph requests; what() and message()
// carry the text the caller may show ("User not authenticated",
// "Failed to get memories: 500", ...).
class MemoriesRequestError : public std::runtime_error
{
public:
    explicit MemoriesRequestError(const QString &message)
        : std::runtime_error(message.toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
};

// One canonical memory about the person.
struct MemoryItem
{
    QString canonicalKey;
    QString summaryText;
    QString section = QStringLiteral("about_you"); // about_you, current_goals, open_loops, people_places
    double confidence = 0.0;
    qint64 evidenceCount = 0;
    QString status = QStringLiteral("active"); // active or possible
    QString entityLabel;
    QString lastSeenAt; // ISO-8601
    QString firstSeenAt;
    qint64 canonicalVersion = 1;
    // The person's verdict on this screen: "keep", "reject" or "hide".
    std::optional<QString> localFeedback;

    // Raises RecordTypeError when a given key holds another type.
    static MemoryItem fromJson(const QJsonObject &json);

    // The age of lastSeenAt at now: "today", "3d ago", "2w ago", "4mo ago",
    // "1y ago"; empty when lastSeenAt is empty or unreadable.
    [[nodiscard]] QString relativeTime(const QDateTime &now) const;
    [[nodiscard]] static QString relativeTime(const QString &lastSeenAt, const QDateTime &now);
};

struct MemoryCounts
{
    qint64 total = 0;
    qint64 active = 0;
    qint64 possible = 0;
};

// One page of memories.
struct CanonicalMemoriesResponse
{
    QList<MemoryItem> memories;
    QMap<QString, QList<MemoryItem>> sections;
    MemoryCounts counts;
    bool hasMore = false;

    [[nodiscard]] bool isEmpty() const { return memories.isEmpty(); }
    // Without "counts" the total is the number of memories.
    static CanonicalMemoriesResponse fromJson(const QJsonObject &json);
};

// The backend's answer to a verdict.
struct FeedbackResult
{
    bool success = false;
    QString feedback;
    qint64 updateCount = 0;
    bool flapping = false;

    // sentVerdict stands in for a missing "feedback".
    static FeedbackResult fromJson(const QJsonObject &json, const QString &sentVerdict);
};

// The bearer token and user id the memory requests send.
struct MemoriesAuth
{
    QString token;
    QString userId;
};

// The person's memories: reading them, a verdict on one, and asking the
// backend to extract new ones. Failures are raised as MemoriesRequestError
// (or the transport's own failure) after a log line.
class CanonicalMemoriesApi
{
public:
    explicit CanonicalMemoriesApi(AppServices &services);

    QCoro::Task<CanonicalMemoriesResponse> getMemories();
    // verdict is "keep", "reject" or "hide".
    QCoro::Task<FeedbackResult> sendFeedback(QString canonicalKey, QString verdict);
    // Never raises: a failure leaves a log line only.
    QCoro::Task<> triggerExtraction();

    // The identity session's ID token and the stored user id; raises
    // "User not authenticated" or "User ID not found".
    static QCoro::Task<MemoriesAuth> authenticate(AppServices &services);

    static constexpr qint64 kReadTimeoutMs = 15'000;
    static constexpr qint64 kFeedbackTimeoutMs = 10'000;
    static constexpr qint64 kExtractionTimeoutMs = 30'000;

private:
    AppServices &_services;
};

} // namespace tovana
