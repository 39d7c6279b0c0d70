#pragma once

#include "foundation/api_requests.h"

#include "foundation/app_services.h"
#include <QDateTime>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <memory>
#include <optional>

namespace tovana {

// The overview of one past AI conversation: its length, message count, date,
// the summary and takeaways the backend generated, and the mood series. When
// the backend has only placeholder texts the controller asks once, by itself,
// for a regeneration; the person can ask again. After a regeneration it
// re-reads the overview a few times until real content arrives.
class SessionGraphController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString sessionId MEMBER _sessionId NOTIFY argumentsChanged)
    // Seconds since the epoch (milliseconds when larger than 1e10); 0 unknown.
    Q_PROPERTY(double startSeconds READ startSeconds WRITE setStartSeconds NOTIFY startChanged)
    Q_PROPERTY(QString title MEMBER _title NOTIFY argumentsChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY argumentsChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY startChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY startChanged)
    Q_PROPERTY(bool hasOverview READ hasOverview NOTIFY overviewChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY overviewChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY overviewChanged)
    Q_PROPERTY(bool summaryGenerating READ summaryGenerating NOTIFY overviewChanged)
    Q_PROPERTY(QString summaryMarkdown READ summaryMarkdown NOTIFY overviewChanged)
    Q_PROPERTY(bool summaryLong READ summaryLong NOTIFY overviewChanged)
    Q_PROPERTY(bool takeawaysGenerating READ takeawaysGenerating NOTIFY overviewChanged)
    Q_PROPERTY(QString takeawaysMarkdown READ takeawaysMarkdown NOTIFY overviewChanged)
    Q_PROPERTY(bool takeawaysLong READ takeawaysLong NOTIFY overviewChanged)
    Q_PROPERTY(bool summaryExpanded MEMBER _summaryExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool takeawaysExpanded MEMBER _takeawaysExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QString lastGeneratedText READ lastGeneratedText NOTIFY refreshingChanged)
    Q_PROPERTY(QVariantList moodPoints READ moodPointList NOTIFY overviewChanged)
    Q_PROPERTY(bool showsMoodChart READ showsMoodChart NOTIFY overviewChanged)
public:
    explicit SessionGraphController(QObject *parent = nullptr);
    SessionGraphController(AppServices &services, QString sessionId, double startSeconds, QString title,
                           QObject *parent = nullptr);
    ~SessionGraphController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    // Reports the opening and starts the first read (after the first frame).
    Q_INVOKABLE void open();
    // Reports the closing; later answers are dropped.
    Q_INVOKABLE void close();
    // The regeneration with its re-reads (the cards' refresh buttons).
    Q_INVOKABLE void refreshSummary();
    // Back: pops, or a fresh home when nothing is below.
    Q_INVOKABLE void back();

    // The steps, awaitable for tests.
    QCoro::Task<> getSessionOverView();
    QCoro::Task<> onRefreshSummary();

    [[nodiscard]] double startSeconds() const { return _startSeconds; }
    void setStartSeconds(double seconds);
    [[nodiscard]] QString displayTitle() const;
    [[nodiscard]] QString dateText() const;
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] bool hasOverview() const { return _overview.has_value(); }
    [[nodiscard]] const std::optional<SessionOverViewModel> &overview() const { return _overview; }
    [[nodiscard]] qint64 durationSeconds() const { return _durationSeconds; }
    [[nodiscard]] QString durationText() const;
    [[nodiscard]] int messageCount() const;
    [[nodiscard]] bool summaryGenerating() const;
    [[nodiscard]] QString summaryMarkdown() const;
    [[nodiscard]] bool summaryLong() const;
    [[nodiscard]] bool takeawaysGenerating() const;
    [[nodiscard]] QString takeawaysMarkdown() const;
    [[nodiscard]] bool takeawaysLong() const;
    [[nodiscard]] bool refreshing() const { return _refreshing; }
    [[nodiscard]] QString lastGeneratedText() const;
    [[nodiscard]] const QList<QPointF> &moodPoints() const { return _moodPoints; }
    [[nodiscard]] QVariantList moodPointList() const;
    [[nodiscard]] bool showsMoodChart() const { return _moodPoints.size() >= 2; }
    [[nodiscard]] bool autoRefreshScheduled() const { return _autoRefreshed; }

    // The waits between the re-reads after a regeneration, and before the
    // automatic one.
    static constexpr qint64 kAutoRefreshDelayMs = 1'000;
    static constexpr std::array<qint64, 3> kRereadDelaysMs{2'000, 3'000, 5'000};

Q_SIGNALS:
    void servicesChanged();
    void argumentsChanged();
    void startChanged();
    void overviewChanged();
    void expandedChanged();
    void refreshingChanged();

private:
    QCoro::Task<> fallbackDurationFromHistory();
    QCoro::Task<> scheduleAutoRefresh();
    void toast(const QString &message);
    void track(const QString &event, QVariantMap properties);
    [[nodiscard]] bool shown() const { return !_closed; }

    QPointer<AppServices> _services;
    std::unique_ptr<ApiRequests> _requests;
    QString _sessionId;
    double _startSeconds = 0;
    QString _title;
    std::optional<SessionOverViewModel> _overview;
    qint64 _durationSeconds = 0;
    bool _refreshing = false;
    std::optional<QDateTime> _lastRefresh;
    bool _summaryExpanded = false;
    bool _takeawaysExpanded = false;
    bool _autoRefreshed = false;
    QList<QPointF> _moodPoints{QPointF(0, 0)};
    qint64 _openedAtMs = 0;
    bool _opened = false;
    bool _closed = false;
};

} // namespace tovana
