#pragma once

#include "foundation/app_services.h"
#include "foundation/canonical_memories_api.h"
#include "memory_graph_view.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

namespace tovana {

// The memories page: the knowledge graph ("Map") and the canonical memories
// grouped by topic ("Insights") with a folded group of possible ones. A
// verdict (keep, not accurate, hide) shows at once and goes to the backend
// without waiting; the backend's refusal is only logged, the next load shows
// the truth.
class MemoryGraphScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(tovana::MemoryGraphView *graph READ graph CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool hasTriplets READ hasTriplets NOTIFY stateChanged)
    Q_PROPERTY(bool memoriesEmpty READ memoriesEmpty NOTIFY stateChanged)
    // Neither graph nor memories: the one empty state in place of the pages.
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY stateChanged)
    Q_PROPERTY(bool showsTabs READ showsTabs NOTIFY stateChanged)
    // 0 "Map", 1 "Insights". Without a graph the memories stand alone.
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY memoriesChanged)
    Q_PROPERTY(QVariantList possibleMemories READ possibleMemories NOTIFY memoriesChanged)
    Q_PROPERTY(bool possibleExpanded READ possibleExpanded NOTIFY possibleExpandedChanged)

public:
    struct Section
    {
        QString key;
        QString heading;
        QList<int> memories; // indexes into the loaded memories
    };
    struct Grouping
    {
        QList<Section> sections;
        QList<int> possible;
    };

    explicit MemoryGraphScreenController(QObject *parent = nullptr);
    ~MemoryGraphScreenController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] MemoryGraphView *graph() { return &_graph; }

    // Reports nothing by itself; starts the first load.
    Q_INVOKABLE void open();
    // Later answers are dropped.
    Q_INVOKABLE void close();
    // The refresh button and the failure's "Retry".
    Q_INVOKABLE void reload();
    Q_INVOKABLE void keep(int memory);
    Q_INVOKABLE void reject(int memory);
    Q_INVOKABLE void hide(int memory);
    Q_INVOKABLE void togglePossible();
    Q_INVOKABLE void back();

    // Awaitable for tests.
    QCoro::Task<> loadData();

    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] QString error() const { return _error.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return _error.has_value(); }
    [[nodiscard]] bool hasTriplets() const { return !_triplets.isEmpty(); }
    [[nodiscard]] bool memoriesEmpty() const { return !_memories || _memories->isEmpty(); }
    [[nodiscard]] bool showsEmptyState() const;
    [[nodiscard]] bool showsTabs() const { return !_loading && !_error && hasTriplets(); }
    [[nodiscard]] int currentTab() const { return _currentTab; }
    void setCurrentTab(int tab);
    [[nodiscard]] QVariantList sections() const;
    [[nodiscard]] QVariantList possibleMemories() const;
    [[nodiscard]] bool possibleExpanded() const { return _possibleExpanded; }
    [[nodiscard]] const std::optional<CanonicalMemoriesResponse> &memories() const { return _memories; }

    // The topics in the order they are shown, with their headings.
    [[nodiscard]] static const QList<std::pair<QString, QString>> &topics();
    // Verdicts hidden or rejected drop out; possible memories go to their own
    // group; sections outside the topics are not shown.
    [[nodiscard]] static Grouping group(const QList<MemoryItem> &memories);

Q_SIGNALS:
    void servicesChanged();
    void stateChanged();
    void currentTabChanged();
    void memoriesChanged();
    void possibleExpandedChanged();

private:
    QCoro::Task<QJsonArray> _graphOrEmpty();
    void _verdict(int memory, const QString &verdict, const QString &event);
    [[nodiscard]] QVariantMap _card(int memory) const;
    void _track(const QString &event, const QVariantMap &properties);

    QPointer<AppServices> _services;
    MemoryGraphView _graph;
    bool _loading = true;
    std::optional<QString> _error;
    QJsonArray _triplets;
    std::optional<CanonicalMemoriesResponse> _memories;
    int _currentTab = 0;
    bool _possibleExpanded = false;
    bool _closed = false;
};

} // namespace tovana
