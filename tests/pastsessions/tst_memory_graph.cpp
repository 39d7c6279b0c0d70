#include "pastsessions/graph_layout.h"
#include "pastsessions/memory_graph_data.h"
#include "pastsessions/memory_graph_view.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace tovana;
using namespace Qt::StringLiterals;

namespace {

QJsonObject node(const QString &uuid, const QString &name, const QString &type = u"Entity"_s)
{
    return {{u"uuid"_s, uuid}, {u"name"_s, name}, {u"type"_s, type}, {u"summary"_s, u"About "_s + name}};
}

QJsonObject triplet(const QJsonObject &source, const QJsonObject &target)
{
    return {{u"sourceNode"_s, source},
            {u"targetNode"_s, target},
            {u"edge"_s, QJsonObject{{u"fact"_s, u"knows"_s}, {u"name"_s, u"KNOWS"_s}}}};
}

// A star of `n` leaves around "You", and a ring through the leaves.
QJsonArray starGraph(int n)
{
    QJsonArray triplets;
    const auto me = node(u"me"_s, u"You"_s, u"User"_s);
    for (int i = 0; i < n; ++i) {
        triplets.append(triplet(me, node(u"n%1"_s.arg(i), u"Leaf %1"_s.arg(i))));
        triplets.append(triplet(node(u"n%1"_s.arg(i), u"Leaf %1"_s.arg(i)),
                                node(u"n%1"_s.arg((i + 1) % n), u"Leaf %1"_s.arg((i + 1) % n))));
    }
    return triplets;
}

// The nodes drawn outside the view, by index.
QList<int> nodesOutOfView(const MemoryGraphView &view)
{
    QList<int> out;
    const QRectF shown(0, 0, view.viewWidth(), view.viewHeight());
    for (int i = 0; i < view.layout().nodeCount(); ++i) {
        const double r = MemoryGraphData::radiusFor(view.graph().nodes.at(i).type) * view.zoom();
        const QPointF at = view.toView(view.layout().position(i));
        if (!shown.contains(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r)))
            out << i;
    }
    return out;
}

QList<QPointF> positions(const GraphLayout &layout)
{
    QList<QPointF> all;
    for (int i = 0; i < layout.nodeCount(); ++i)
        all.append(layout.position(i));
    return all;
}

GraphLayout layoutOf(const MemoryGraphData &graph, std::uint32_t seed)
{
    QList<GraphLayout::Link> links;
    for (const auto &link : graph.links)
        links.append({link.source, link.target});
    GraphLayout layout;
    layout.reset(int(graph.nodes.size()), links, seed, {400, 300});
    return layout;
}

} // namespace

class TestMemoryGraph : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One node per uuid (the first mention wins), one link per triplet, the
    // defaults of missing texts, and the shortened label and description.
    void graphFromTriplets()
    {
        QJsonArray triplets = starGraph(3);
        triplets.append(QJsonObject{{u"sourceNode"_s, node(u"me"_s, u"Someone else"_s)},
                                    {u"targetNode"_s, QJsonObject{{u"uuid"_s, u"bare"_s}}},
                                    {u"edge"_s, QJsonObject{}}});
        const auto graph = MemoryGraphData::fromTriplets(triplets);
        QCOMPARE(graph.nodes.size(), 5);
        QCOMPARE(graph.links.size(), 7);
        QCOMPARE(graph.nodes[0].name, u"You"_s);
        QCOMPARE(graph.nodes[4].name, u"Unknown"_s);
        QCOMPARE(graph.nodes[4].type, u"Entity"_s);
        QCOMPARE(graph.links[6].name, u"RELATED_TO"_s);
        QCOMPARE(graph.links[6].source, 0);

        QCOMPARE(MemoryGraphData::shortLabel(u"Neighbourhood Book Club"_s), u"Neighbourhood B..."_s);
        QCOMPARE(MemoryGraphData::shortLabel(u"Fifteen chars!!"_s), u"Fifteen chars!!"_s);
        QCOMPARE(MemoryGraphData::tooltipSummary(QString()), u"No description available"_s);
        QCOMPARE(MemoryGraphData::tooltipSummary(QString(200, u'a')), QString(150, u'a') + u"..."_s);
        // Markup stays text: the view shows it as it is.
        QCOMPARE(MemoryGraphData::shortLabel(u"<b>x</b>"_s), u"<b>x</b>"_s);
        QCOMPARE(MemoryGraphData::statsText(5, 7), u"5 entities \u2022 7 connections"_s);
    }

    // One seed gives one layout however the ticks are spread over frames;
    // another seed gives another. The settled layout keeps nodes apart.
    void layoutIsDeterministicForASeed()
    {
        const auto graph = MemoryGraphData::fromTriplets(starGraph(24));
        auto inOneGo = layoutOf(graph, 11);
        while (!inOneGo.isSettled())
            inOneGo.tick();
        auto inSlices = layoutOf(graph, 11);
        while (!inSlices.isSettled())
            inSlices.advance(1); // one tick a slice
        QCOMPARE(inSlices.ticks(), inOneGo.ticks());
        QCOMPARE(positions(inSlices), positions(inOneGo));
        QVERIFY(inOneGo.ticks() > 250 && inOneGo.ticks() < 400);

        auto otherSeed = layoutOf(graph, 12);
        while (!otherSeed.isSettled())
            otherSeed.tick();
        QVERIFY(positions(otherSeed) != positions(inOneGo));

        double closest = 1e9;
        QPointF mean;
        const auto settled = positions(inOneGo);
        for (int i = 0; i < settled.size(); ++i) {
            QVERIFY(std::isfinite(settled[i].x()) && std::isfinite(settled[i].y()));
            mean += settled[i] / double(settled.size());
            for (int j = i + 1; j < settled.size(); ++j)
                closest = std::min(closest, QLineF(settled[i], settled[j]).length());
        }
        QVERIFY2(closest > 50, qPrintable(QString::number(closest)));
        QVERIFY(QLineF(mean, QPointF(400, 300)).length() < 1);
    }

    // Coinciding start points (one node, or nodes a test put on one spot)
    // neither divide by zero nor stay stuck together.
    void emptyAndTinyGraphs()
    {
        GraphLayout layout;
        layout.reset(0, {}, 1, {0, 0});
        QCOMPARE(layout.advance(1'000'000), 0);
        QVERIFY(layout.isSettled());
        layout.reset(2, {{0, 1}, {0, 5}}, 1, {0, 0});
        QCOMPARE(layout.links().size(), 1);
        while (!layout.isSettled())
            layout.tick();
        QVERIFY(QLineF(layout.position(0), layout.position(1)).length() > 79);
    }

    // Dragging a node holds it under the pointer while the layout runs and
    // leaves it there after the drop; a double click lets it go again. A
    // plain click selects without pinning.
    void dragPinsANode()
    {
        MemoryGraphView view;
        view.setViewWidth(800);
        view.setViewHeight(600);
        view.setTriplets(starGraph(8));
        view.settle();
        QVERIFY(!view.isRunning());

        const QPointF start = view.toView(view.layout().position(3));
        QCOMPARE(view.nodeAt(start.x(), start.y()), 3);
        view.press(start.x(), start.y());
        const QPointF drop = start + QPointF(150, -90);
        view.move(start.x() + 20, start.y());
        view.move(drop.x(), drop.y());
        QVERIFY(view.isDragging());
        QVERIFY(view.isRunning());
        for (int i = 0; i < 20; ++i)
            view.advanceFrame();
        QCOMPARE(view.layout().position(3), view.toLayout(drop));
        view.release(drop.x(), drop.y());
        QVERIFY(!view.isDragging());
        QCOMPARE(view.selectedIndex(), -1); // a drag is no click
        view.settle();
        QCOMPARE(view.layout().position(3), view.toLayout(drop));
        QVERIFY(view.layout().isPinned(3));
        QVERIFY(view.nodes()->data(view.nodes()->index(3), MemoryGraphNodeModel::PinnedRole).toBool());

        view.unpinAt(drop.x(), drop.y());
        QVERIFY(!view.layout().isPinned(3));
        QVERIFY(view.isRunning());
        view.settle();
        QVERIFY(view.layout().position(3) != view.toLayout(drop));

        const QPointF other = view.toView(view.layout().position(5));
        view.press(other.x(), other.y());
        view.release(other.x() + 1, other.y());
        QCOMPARE(view.selectedIndex(), 5);
        QVERIFY(!view.layout().isPinned(5));
    }

    // A resized window keeps the laid-out graph in its middle, and the reset
    // button brings the graph's middle back to the view's.
    void resizingKeepsTheGraphInTheMiddle()
    {
        MemoryGraphView view;
        view.setViewWidth(1920);
        view.setViewHeight(1080);
        view.setTriplets(starGraph(8));
        view.settle();
        const auto fromMiddle = [&view] {
            return view.toView(view.layout().position(0)) - QPointF(view.viewWidth() / 2, view.viewHeight() / 2);
        };
        const QPointF before = fromMiddle();
        view.setViewWidth(800);
        view.setViewHeight(600);
        view.settle();
        QCOMPARE(fromMiddle(), before);

        view.panBy(300, -200);
        view.zoomBy(1.3);
        view.resetView();
        QCOMPARE(view.zoom(), 1.0);
        QVERIFY(QLineF(fromMiddle(), before).length() < 60);
        QCOMPARE(nodesOutOfView(view), QList<int>{});
    }

    // A graph larger than the window opens shrunk to fit it, stays fitted
    // while the layout spreads, and "Reset zoom" fits it again after the
    // person zoomed in and panned away.
    void aLargeGraphOpensAndResetsFitted()
    {
        MemoryGraphView view;
        view.setViewWidth(800);
        view.setViewHeight(600);
        view.setTriplets(starGraph(60));
        for (int frame = 0; frame < 3; ++frame)
            view.advanceFrame();
        QCOMPARE(nodesOutOfView(view), QList<int>{});
        view.settle();
        QVERIFY(view.zoom() < 1);
        QCOMPARE(nodesOutOfView(view), QList<int>{});
        view.zoomBy(1.3);
        view.zoomBy(1.3);
        view.panBy(400, 0);
        QVERIFY(!nodesOutOfView(view).isEmpty());
        view.resetView();
        QCOMPARE(nodesOutOfView(view), QList<int>{});
        // A smaller window keeps the fitted graph whole.
        view.setViewWidth(500);
        view.setViewHeight(400);
        QCOMPARE(nodesOutOfView(view), QList<int>{});
    }

    void zoomBounds_data()
    {
        QTest::addColumn<QList<double>>("factors");
        QTest::addColumn<double>("zoom");
        QTest::newRow("in once") << QList<double>{1.3} << 1.3;
        QTest::newRow("in past the top") << QList<double>(10, 1.3) << 3.0;
        QTest::newRow("out past the bottom") << QList<double>(10, 0.7) << 0.3;
        QTest::newRow("top then out") << QList<double>{5, 0.7} << 2.1;
        QTest::newRow("nonsense ignored") << QList<double>{0, -2, 1.3} << 1.3;
    }
    // Zoom stays within 0.3 and 3 and keeps the point under the pointer in place.
    void zoomBounds()
    {
        QFETCH(QList<double>, factors);
        QFETCH(double, zoom);
        MemoryGraphView view;
        view.setTriplets(starGraph(3));
        const QPointF pointer(230, 170);
        const QPointF under = view.toLayout(pointer);
        for (const double factor : factors)
            view.zoomAt(factor, pointer.x(), pointer.y());
        QVERIFY(qFuzzyCompare(view.zoom(), zoom));
        QVERIFY(QLineF(view.toView(under), pointer).length() < 1e-9);
        view.resetView();
        QCOMPARE(view.zoom(), 1.0);
        QCOMPARE(nodesOutOfView(view), QList<int>{});
    }

    // Pressing the background and moving pans; the graph stays put.
    void panAndHitTestFollowTheView()
    {
        MemoryGraphView view;
        view.setTriplets(starGraph(4));
        view.settle();
        const auto before = positions(view.layout());
        view.zoomBy(2);
        view.press(5, 5);
        view.move(45, 25);
        view.release(45, 25);
        QCOMPARE(positions(view.layout()), before);
        const QPointF node0 = view.toView(view.layout().position(0));
        QCOMPARE(view.nodeAt(node0.x(), node0.y()), 0);
        QCOMPARE(view.nodeAt(node0.x() + 12 * 2 + 5, node0.y()), -1);
    }

    // Hover shows a tooltip that leaving hides, unless a node is selected;
    // a click on the background clears both.
    void selectionAndTooltip()
    {
        MemoryGraphView view;
        QAbstractItemModelTester tester(view.nodes());
        QCOMPARE(view.statsText(), u"Loading..."_s);
        view.setTriplets(starGraph(4));
        QCOMPARE(view.statsText(), u"5 entities \u2022 8 connections"_s);
        view.settle();
        const QPointF leaf = view.toView(view.layout().position(1));
        view.hover(leaf.x(), leaf.y());
        QVERIFY(view.tooltipVisible());
        QCOMPARE(view.tooltipName(), u"Leaf 0"_s);
        QCOMPARE(view.tooltipSummary(), u"About Leaf 0"_s);
        QCOMPARE(QPointF(view.tooltipX(), view.tooltipY()), leaf + QPointF(15, -10));
        view.leave();
        QVERIFY(!view.tooltipVisible());

        QSignalSpy selection(&view, &MemoryGraphView::selectionChanged);
        view.press(leaf.x(), leaf.y());
        view.release(leaf.x(), leaf.y());
        QCOMPARE(view.selectedIndex(), 1);
        QVERIFY(view.nodes()->data(view.nodes()->index(1), MemoryGraphNodeModel::SelectedRole).toBool());
        view.hover(-500, -500);
        QVERIFY(view.tooltipVisible());
        // The selected node's tooltip stays beside it as the view pans and zooms.
        view.panBy(40, -20);
        view.zoomBy(1.3);
        const QPointF moved = view.toView(view.layout().position(1));
        QCOMPARE(QPointF(view.tooltipX(), view.tooltipY()), moved + QPointF(15, -10));
        view.press(-500, -500);
        view.release(-500, -500);
        QCOMPARE(view.selectedIndex(), -1);
        QVERIFY(!view.tooltipVisible());
        QCOMPARE(selection.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestMemoryGraph)
#include "tst_memory_graph.moc"
