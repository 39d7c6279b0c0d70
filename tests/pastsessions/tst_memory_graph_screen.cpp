#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "pastsessions/memory_graph_items.h"
#include "pastsessions/memory_graph_screen_controller.h"
#include "pastsessions/memory_graph_view.h"

#include "fake_identity_client.h"
#include "qml_load_helper.h"
#include "routes_past_sessions.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// A signed-in person and the stand-in's memories and graph, in virtual time.
struct MemoriesFixture
{
    explicit MemoriesFixture(bool signedIn = true)
    {
        services.startAnalytics();
        if (signedIn) {
            run(services.root().preferences().saveUserId(backend->demo().userId));
            identity->signedIn = true;
            identity->idToken = backend->demoToken();
        }
        controller.setServices(&services.root());
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(services.clock(), std::move(task));
    }
    standin::PastSessionsArea &area() { return *backend->area<standin::PastSessionsArea>(); }
    QString user() { return backend->demo().userId; }
    QList<QVariantMap> events(const QString &key) { return services.analytics().propertiesWithKey(key); }
    // The indexes of the cards shown under each heading, and the possible group.
    QStringList shown()
    {
        QStringList rows;
        for (const auto &section : controller.sections()) {
            QStringList keys;
            for (const auto &card : section.toMap().value(u"cards"_s).toList())
                keys.append(controller.memories()->memories.at(card.toMap().value(u"index"_s).toInt()).canonicalKey);
            rows.append(section.toMap().value(u"key"_s).toString() + u": "_s + keys.join(u','));
        }
        QStringList possible;
        for (const auto &card : controller.possibleMemories())
            possible.append(controller.memories()->memories.at(card.toMap().value(u"index"_s).toInt()).canonicalKey);
        rows.append(u"possible: "_s + possible.join(u','));
        return rows;
    }

    TestServices services;
    TestBackend backend;
    FakeIdentityGuard identity;
    MemoryGraphScreenController controller;
};

QJsonObject memory(const QString &key, const QString &section, const QString &status)
{
    return {{u"canonical_key"_s, key},
            {u"summary_text"_s, u"About "_s + key},
            {u"section"_s, section},
            {u"status"_s, status}};
}

QJsonArray smallGraph()
{
    const QJsonObject me{{u"uuid"_s, u"me"_s}, {u"name"_s, u"You"_s}, {u"type"_s, u"User"_s}};
    const QJsonObject club{{u"uuid"_s, u"c"_s}, {u"name"_s, u"Neighbourhood Book Club"_s}};
    return {QJsonObject{{u"sourceNode"_s, me}, {u"targetNode"_s, club}, {u"edge"_s, QJsonObject{}}}};
}

} // namespace

class TestMemoryGraphScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Possible memories stand only in their own group, sections outside the
    // topics show nothing, the topics keep their order, and a rejected or
    // hidden memory drops out with its heading when it was the last.
    void grouping()
    {
        MemoriesFixture f;
        f.area().memories[f.user()] = QJsonArray{
            memory(u"goal"_s, u"current_goals"_s, u"active"_s),   memory(u"me"_s, u"about_you"_s, u"active"_s),
            memory(u"loop"_s, u"open_loops"_s, u"possible"_s),    memory(u"hobby"_s, u"hobbies"_s, u"active"_s),
            memory(u"sister"_s, u"people_places"_s, u"active"_s), QJsonObject{{u"canonical_key"_s, u"bare"_s}}};
        f.area().graphs[f.user()] = smallGraph();
        f.run(f.controller.loadData());
        QCOMPARE(f.shown(), (QStringList{u"about_you: me,bare"_s, u"current_goals: goal"_s, u"people_places: sister"_s,
                                         u"possible: loop"_s}));
        QCOMPARE(f.controller.sections().first().toMap().value(u"heading"_s).toString(), u"\U0001FA9E  About You"_s);

        f.controller.reject(0);
        f.controller.hide(2);
        QCOMPARE(f.shown(), (QStringList{u"about_you: me,bare"_s, u"people_places: sister"_s, u"possible: "_s}));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.area().feedback.size() == 2; }));
    }

    // A load reads both and reports the counts; a verdict shows at once,
    // reaches the backend with the person's id, and "Kept" does not react
    // again. Events name the memory.
    void loadAndVerdicts()
    {
        MemoriesFixture f;
        QVERIFY(f.controller.loading());
        f.run(f.controller.loadData());
        QVERIFY(!f.controller.loading());
        QVERIFY(!f.controller.hasError());
        QVERIFY(f.controller.hasTriplets());
        QVERIFY(f.controller.showsTabs());
        QCOMPARE(f.controller.currentTab(), 0);
        QVERIFY(f.controller.graph()->graph().nodes.size() > 40);
        QCOMPARE(f.events(u"memory_graph_loaded"_s).size(), 1);
        const auto loaded = f.events(u"memory_graph_loaded"_s).first();
        QCOMPARE(loaded.value(u"canonical_count"_s).toLongLong(), f.controller.memories()->counts.total);
        QVERIFY(loaded.value(u"triplet_count"_s).toInt() >= 50);
        QVERIFY(f.area().extractions.isEmpty());

        const auto first = f.controller.sections().first().toMap().value(u"cards"_s).toList().first().toMap();
        const int index = first.value(u"index"_s).toInt();
        const QString key = f.controller.memories()->memories.at(index).canonicalKey;
        f.controller.keep(index);
        f.controller.keep(index);
        QVERIFY(f.controller.sections()
                    .first()
                    .toMap()
                    .value(u"cards"_s)
                    .toList()
                    .first()
                    .toMap()
                    .value(u"kept"_s)
                    .toBool());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.area().feedback.size() >= 1; }));
        pumpIdle();
        QCOMPARE(f.area().feedback.size(), 1);
        QCOMPARE(f.area().feedback.first(),
                 (QJsonObject{{u"user_id"_s, f.user()}, {u"canonical_key"_s, key}, {u"feedback"_s, u"keep"_s}}));
        QCOMPARE(f.events(u"memory_kept"_s).size(), 1);
        QCOMPARE(f.events(u"memory_kept"_s).first().value(u"canonical_key"_s).toString(), key);

        f.controller.hide(index);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.area().feedback.size() == 2; }));
        QCOMPARE(f.area().feedback.last().value(u"feedback"_s).toString(), u"hide"_s);
        QCOMPARE(f.events(u"memory_hidden"_s).size(), 1);

        f.controller.setCurrentTab(1);
        f.controller.togglePossible();
        QCOMPARE(f.events(u"memory_graph_tab_changed"_s).last().value(u"tab"_s).toString(), u"insights"_s);
        QCOMPARE(f.events(u"memories_possible_expanded"_s).first().value(u"count"_s).toInt(),
                 f.controller.possibleMemories().size());
    }

    // Extraction is asked for only with a graph and no memories; without a
    // graph (or with a failing graph service) the memories stand alone.
    void extractionAndMissingGraph()
    {
        {
            MemoriesFixture f;
            f.area().memories[f.user()] = QJsonArray();
            f.run(f.controller.loadData());
            QVERIFY(f.controller.memoriesEmpty());
            QVERIFY(!f.controller.showsEmptyState());
            QVERIFY(pumpUntil(f.services.clock(), [&] { return f.area().extractions.size() == 1; }));
            QCOMPARE(f.area().extractions.first(), (QJsonObject{{u"user_id"_s, f.user()}}));
        }
        {
            MemoriesFixture f;
            f.area().graphStatus = 503;
            f.run(f.controller.loadData());
            QVERIFY(!f.controller.hasError());
            QVERIFY(!f.controller.hasTriplets());
            QVERIFY(!f.controller.showsTabs());
            QCOMPARE(f.controller.currentTab(), 1);
            QVERIFY(!f.controller.sections().isEmpty());
            pumpIdle();
            QVERIFY(f.area().extractions.isEmpty());
        }
        {
            MemoriesFixture f;
            f.area().graphs.remove(f.user());
            f.area().memories[f.user()] = QJsonArray();
            f.run(f.controller.loadData());
            QVERIFY(f.controller.showsEmptyState());
        }
    }

    // A failed memories read shows its text and reports it; a retry that
    // works clears it.
    void failureAndRetry()
    {
        MemoriesFixture f(false);
        f.run(f.controller.loadData());
        QVERIFY(f.controller.hasError());
        QVERIFY(!f.controller.loading());
        QCOMPARE(f.controller.error(), u"User not authenticated"_s);
        QCOMPARE(f.events(u"memory_graph_load_failed"_s).first().value(u"error"_s).toString(),
                 u"User not authenticated"_s);
        QVERIFY(!f.controller.showsTabs());

        f.run(f.services.root().preferences().saveUserId(f.user()));
        f.identity->signedIn = true;
        f.identity->idToken = f.backend->demoToken();
        f.run(f.controller.loadData());
        QVERIFY(!f.controller.hasError());
        QVERIFY(!f.controller.sections().isEmpty());
    }

    // The screen loads offscreen without warnings, shows the graph with its
    // stats line, and the Insights tab shows the cards.
    void screenLoads()
    {
        MemoriesFixture f;
        QmlLoadHelper helper;
        auto *root = qobject_cast<QQuickItem *>(
            helper.load(QUrl(u"qrc:/qt/qml/Tovana/PastSessions/MemoryGraphScreen.qml"_s), {}, u"memories-map"_s));
        QVERIFY(root);
        auto *controller = root->property("controller").value<MemoryGraphScreenController *>();
        QVERIFY(controller);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !controller->loading(); }));
        QVERIFY(!controller->hasError());
        auto *canvas = itemByName(root, u"graphCanvas"_s);
        QVERIFY(canvas && canvas->isVisible());
        auto *stats = itemByName(root, u"graphStats"_s);
        QVERIFY(stats);
        QVERIFY(stats->property("text").toString().endsWith(u" connections"_s));
        QVERIFY(!itemsByName(root, u"graphNodes"_s).isEmpty());

        auto *graph = canvas->property("graph").value<MemoryGraphView *>();
        QVERIFY(graph);

        // Every node gets its name, painted over the first frames, centred
        // under the node, and the names follow the layout as it moves.
        auto *nodeLayer = qobject_cast<MemoryGraphNodeLayer *>(itemByName(root, u"graphNodes"_s));
        QVERIFY(nodeLayer);
        const int nodeCount = int(graph->graph().nodes.size());
        QVERIFY(nodeCount > 1);
        QTRY_COMPARE(nodeLayer->labelCount(), nodeCount);
        graph->settle();
        for (int i = 0; i < nodeCount; ++i) {
            const QPointF node = graph->layout().position(i);
            const QRectF label = nodeLayer->labelRect(i);
            QVERIFY(!label.isEmpty());
            QCOMPARE(label.center().x(), node.x());
            QCOMPARE(label.center().y(), node.y() + 22);
            QCOMPARE(nodeLayer->labelText(i), MemoryGraphData::shortLabel(graph->graph().nodes.at(i).name));
        }

        // A clicked node's tooltip is as wide as its summary needs (up to a
        // cap), not as narrow as its type tag.
        int longest = 0;
        for (int i = 1; i < graph->graph().nodes.size(); ++i) {
            if (graph->graph().nodes.at(i).summary.size() > graph->graph().nodes.at(longest).summary.size())
                longest = i;
        }
        const QPointF onNode = graph->toView(graph->layout().position(longest));
        QCOMPARE(graph->nodeAt(onNode.x(), onNode.y()), longest);
        graph->press(onNode.x(), onNode.y());
        graph->release(onNode.x(), onNode.y());
        QVERIFY(graph->tooltipVisible());
        QVERIFY(graph->tooltipSummary().size() > 20);
        auto *tooltip = itemByName(root, u"graphTooltip"_s);
        QVERIFY(tooltip && tooltip->isVisible());
        QVERIFY2(tooltip->width() >= 200, qPrintable(QString::number(tooltip->width())));

        // The keys pan and zoom the focused graph.
        canvas->forceActiveFocus();
        const double panX = graph->panX();
        const double zoom = graph->zoom();
        QTest::keyClick(canvas->window(), Qt::Key_Left);
        QCOMPARE(graph->panX(), panX + 40);
        QTest::keyClick(canvas->window(), Qt::Key_Plus);
        QCOMPARE(graph->zoom(), zoom * 1.3);
        // Reset fits the whole graph again, as it opened.
        QTest::keyClick(canvas->window(), Qt::Key_0);
        QCOMPARE(graph->zoom(), zoom);

        // Zoomed all the way out, a link is still a pixel wide on screen.
        for (int i = 0; i < 20; ++i)
            graph->zoomBy(0.7);
        QCOMPARE(graph->zoom(), MemoryGraphView::kMinZoom);
        auto *links = itemByName(root, u"graphLinks"_s);
        QVERIFY(links);
        QVERIFY(links->property("strokeWidth").toDouble() * graph->zoom() >= 1.0 - 1e-9);

        controller->setCurrentTab(1);
        QTRY_VERIFY(itemByName(root, u"insightsPage"_s)->isVisible());
        QVERIFY(!itemsByName(root, u"sectionHeading"_s).isEmpty());
        QVERIFY(!itemsByName(root, u"verdict_keep"_s).isEmpty());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // Under the software scene graph (no graphics card) the graph draws its
    // links and circles too, not only the names: a circle's centre shows its
    // type's colour, and the stretch of a link between two circles the
    // links' colour over the background.
    void drawnUnderTheSoftwareSceneGraph()
    {
        MemoryGraphView graph;
        graph.setTriplets(smallGraph());
        graph.settle();
        QQuickView view;
        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        view.setColor(Qt::black);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setInitialProperties({{u"graph"_s, QVariant::fromValue(&graph)}});
        view.resize(800, 600);
        view.setSource(QUrl(u"qrc:/qt/qml/Tovana/PastSessions/MemoryGraphCanvas.qml"_s));
        QVERIFY(view.rootObject());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (view.rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            QSKIP("the software scene graph runs on the offscreen platform");
        const QImage image = view.grabWindow();

        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24
                   && std::abs(a.blue() - b.blue()) <= 24;
        };
        const QPointF ends[2] = {graph.toView(graph.layout().position(0)), graph.toView(graph.layout().position(1))};
        for (int i = 0; i < 2; ++i) {
            const QColor shown = image.pixelColor(ends[i].toPoint());
            const QColor type = MemoryGraphData::typeColour(graph.graph().nodes.at(i).type);
            QVERIFY2(near(shown, type), qPrintable(shown.name() + u" for "_s + type.name()));
        }
        // Along the link outside both circles (radius 12 at most), most
        // pixels are lit; a name may cover a few.
        int lit = 0;
        int samples = 0;
        const double length = QLineF(ends[0], ends[1]).length();
        for (double along = 16; along < length - 16; along += 2, ++samples) {
            const QPointF at = ends[0] + (ends[1] - ends[0]) * (along / length);
            if (image.pixelColor(at.toPoint()).lightness() > 20)
                ++lit;
        }
        QVERIFY(samples > 5);
        QVERIFY2(lit * 2 > samples, qPrintable(u"%1 of %2"_s.arg(lit).arg(samples)));
    }
};

QTEST_MAIN(TestMemoryGraphScreen)
#include "tst_memory_graph_screen.moc"
