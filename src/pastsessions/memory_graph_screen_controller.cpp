/*
 * Turns two backend answers, the graph's triplets and the canonical memories, into the state and
 * card data that the properties expose. open() and reload() both run loadData(), which passes the
 * triplets to the graph view and keeps the memories as one list. Sections, the possible group and
 * the verdicts all refer to a memory by its index in that list, so a load replaces it as a whole
 * and a verdict changes an entry without moving any. Services must be set before a load does
 * anything, and close() ends loading for good.
 */
#include "memory_graph_screen_controller.h"

#include "foundation/app_services.h"
#include "foundation/memory_graph_api.h"
#include "foundation/mixpanel_analytics_service.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QDateTime>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcMemoriesScreen, "tovana.pastsessions.memories")

namespace {

// The requests that nobody awaits keep their client alive in their own frame,
// since the screen may close before they answer.
QCoro::Task<> sendVerdict(std::shared_ptr<CanonicalMemoriesApi> api, QString canonicalKey, QString verdict)
{
    // The strings are held by value too: they come from an item in a list that a reload may
    // replace while this request is still running.
    co_await api->sendFeedback(canonicalKey, verdict);
}

QCoro::Task<> askForExtraction(std::shared_ptr<CanonicalMemoriesApi> api)
{
    co_await api->triggerExtraction();
}

} // namespace

MemoryGraphScreenController::MemoryGraphScreenController(QObject *parent)
    : QObject(parent)
{
}

MemoryGraphScreenController::~MemoryGraphScreenController() = default;

void MemoryGraphScreenController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

const QList<std::pair<QString, QString>> &MemoryGraphScreenController::topics()
{
    static const QList<std::pair<QString, QString>> table{
        {u"about_you"_s, u"\U0001FA9E  About You"_s},
        {u"current_goals"_s, u"\U0001F3AF  Current Goals"_s},
        {u"open_loops"_s, u"\U0001F501  Open Loops"_s},
        {u"people_places"_s, u"\U0001F465  People & Places"_s},
    };
    return table;
}

// Stores indexes into the full list, not copies, because _card() and _verdict() look memories up
// by them. With about_you memories at 0 and 3, a possible one at 1 and a rejected one at 2, the
// section gets 0 and 3 and the possible group gets 1.
MemoryGraphScreenController::Grouping MemoryGraphScreenController::group(const QList<MemoryItem> &memories)
{
    Grouping grouping;
    QHash<QString, QList<int>> bySection;
    for (int i = 0; i < memories.size(); ++i) {
        const auto &memory = memories.at(i);
        // Checked before the status, so a rejected or hidden memory leaves the possible group as
        // well as the sections.
        if (memory.localFeedback == u"reject"_s || memory.localFeedback == u"hide"_s)
            continue;
        if (memory.status == u"possible"_s)
            grouping.possible.append(i);
        else
            bySection[memory.section].append(i);
    }
    // The hash has no order of its own; walking the topics gives the sections theirs, and a topic
    // without memories gets no heading.
    for (const auto &[key, heading] : topics()) {
        const auto found = bySection.constFind(key);
        if (found != bySection.constEnd() && !found->isEmpty())
            grouping.sections.append({key, heading, *found});
    }
    return grouping;
}

// _loading starts out true, so this stays false until the first load has ended.
bool MemoryGraphScreenController::showsEmptyState() const
{
    return !_loading && !_error && !hasTriplets() && memoriesEmpty();
}

void MemoryGraphScreenController::open()
{
    detach(loadData(), lcMemoriesScreen());
}

// The flag is not set back: a load under way drops its answers, and open() or reload() after this
// returns without asking the backend.
void MemoryGraphScreenController::close()
{
    _closed = true;
}

void MemoryGraphScreenController::reload()
{
    detach(loadData(), lcMemoriesScreen());
}

void MemoryGraphScreenController::back()
{
    if (_services && _services->navigator())
        _services->navigator()->maybePop();
}

// A failed graph request ends as an empty array, which loadData() cannot tell from an empty graph.
// The page's error state is therefore left to the memories request alone.
QCoro::Task<QJsonArray> MemoryGraphScreenController::_graphOrEmpty()
{
    // The map is a bonus: without it the memories still show.
    try {
        MemoryGraphApi api(*_services);
        co_return co_await api.getMemoryGraph();
    } catch (const std::exception &) {
        co_return QJsonArray();
    }
}

QCoro::Task<> MemoryGraphScreenController::loadData()
{
    if (!_services || _closed)
        co_return;
    // The controller may be destroyed while the requests are awaited; this pointer then turns
    // null.
    QPointer<MemoryGraphScreenController> self(this);
    _loading = true;
    _error.reset();
    Q_EMIT stateChanged();

    CanonicalMemoriesApi memoriesApi(*_services);
    // Both requests are under way before either is awaited.
    auto graphRequest = _graphOrEmpty();
    auto memoriesRequest = memoriesApi.getMemories();
    QString failure;
    // Stays empty when the request throws, which is how the failure is recognised below.
    std::optional<CanonicalMemoriesResponse> memories;
    QJsonArray triplets;
    try {
        triplets = co_await graphRequest;
        memories = co_await memoriesRequest;
    } catch (const MemoriesRequestError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The pointer is tested first, since reading _closed needs a controller that still exists.
    if (!self || _closed)
        co_return;

    // The triplets and memories of an earlier load are left as they were; only the error and
    // loading state change.
    if (!memories) {
        qCWarning(lcMemoriesScreen).noquote() << u"\U0001F4CA Error loading memories: "_s + failure;
        _error = failure;
        _loading = false;
        Q_EMIT stateChanged();
        _track(u"memory_graph_load_failed"_s, {{u"error"_s, failure}});
        co_return;
    }

    _triplets = triplets;
    _memories = std::move(memories);
    _loading = false;
    _graph.setTriplets(_triplets);
    // Without a map the memories are all there is to see.
    if (_triplets.isEmpty() && !_memories->isEmpty())
        setCurrentTab(1);
    // Sent after the members are in place, because the getters read them as soon as a binding
    // reacts.
    Q_EMIT stateChanged();
    Q_EMIT memoriesChanged();

    if (_memories->isEmpty() && !_triplets.isEmpty())
        detach(askForExtraction(std::make_shared<CanonicalMemoriesApi>(*_services)), lcMemoriesScreen());

    _track(u"memory_graph_loaded"_s, {{u"triplet_count"_s, _triplets.size()},
                                      {u"canonical_count"_s, _memories->counts.total},
                                      {u"active_count"_s, _memories->counts.active},
                                      {u"possible_count"_s, _memories->counts.possible}});
}

// Every value other than 0 counts as 1. The automatic switch in loadData() comes through here too,
// so it is tracked like a change made by hand.
void MemoryGraphScreenController::setCurrentTab(int tab)
{
    tab = tab == 0 ? 0 : 1;
    if (tab == _currentTab)
        return;
    _currentTab = tab;
    Q_EMIT currentTabChanged();
    _track(u"memory_graph_tab_changed"_s, {{u"tab"_s, tab == 0 ? u"map"_s : u"insights"_s}});
}

void MemoryGraphScreenController::keep(int memory)
{
    _verdict(memory, u"keep"_s, u"memory_kept"_s);
}

void MemoryGraphScreenController::reject(int memory)
{
    _verdict(memory, u"reject"_s, u"memory_rejected"_s);
}

void MemoryGraphScreenController::hide(int memory)
{
    _verdict(memory, u"hide"_s, u"memory_hidden"_s);
}

// Marks the item first and sends the verdict afterwards, so the page changes without waiting. The
// item stays in the list even when group() leaves it out, which keeps the indexes of the other
// cards valid. A different verdict on the same memory is accepted: keep followed by hide sends
// both.
void MemoryGraphScreenController::_verdict(int memory, const QString &verdict, const QString &event)
{
    if (!_services || !_memories || memory < 0 || memory >= _memories->memories.size())
        return;
    auto &item = _memories->memories[memory];
    // A kept memory's button no longer reacts.
    if (item.localFeedback == verdict)
        return;
    item.localFeedback = verdict;
    Q_EMIT memoriesChanged();
    detach(sendVerdict(std::make_shared<CanonicalMemoriesApi>(*_services), item.canonicalKey, verdict),
           lcMemoriesScreen());
    _track(event, {{u"canonical_key"_s, item.canonicalKey}});
}

// Flipped before the test, so only unfolding is tracked. The count comes from group() and leaves
// out rejected and hidden memories.
void MemoryGraphScreenController::togglePossible()
{
    _possibleExpanded = !_possibleExpanded;
    Q_EMIT possibleExpandedChanged();
    if (_possibleExpanded && _memories)
        _track(u"memories_possible_expanded"_s, {{u"count"_s, group(_memories->memories).possible.size()}});
}

// Needs loaded memories and an index within them; both callers take theirs from group() on the
// same list.
QVariantMap MemoryGraphScreenController::_card(int memory) const
{
    const auto &item = _memories->memories.at(memory);
    const auto now = QDateTime::fromMSecsSinceEpoch(_services ? _services->clock().nowMs() : 0, Qt::UTC);
    return {{u"index"_s, memory},
            {u"summary"_s, item.summaryText},
            {u"entityLabel"_s, item.entityLabel},
            {u"relativeTime"_s, item.relativeTime(now)},
            {u"kept"_s, item.localFeedback == u"keep"_s}};
}

// Built anew at each read, so a verdict shows up once memoriesChanged makes the bindings read
// again.
QVariantList MemoryGraphScreenController::sections() const
{
    QVariantList rows;
    if (!_memories)
        return rows;
    for (const auto &section : group(_memories->memories).sections) {
        QVariantList cards;
        for (const int memory : section.memories)
            cards.append(_card(memory));
        rows.append(QVariantMap{{u"key"_s, section.key}, {u"heading"_s, section.heading}, {u"cards"_s, cards}});
    }
    return rows;
}

QVariantList MemoryGraphScreenController::possibleMemories() const
{
    QVariantList cards;
    if (!_memories)
        return cards;
    for (const int memory : group(_memories->memories).possible)
        cards.append(_card(memory));
    return cards;
}

void MemoryGraphScreenController::_track(const QString &event, const QVariantMap &properties)
{
    if (_services)
        _services->productAnalytics().track(event, properties);
}

} // namespace tovana
