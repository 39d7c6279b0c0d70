#pragma once

#include <QList>
#include <QPointF>

#include <cstdint>
#include <vector>

namespace tovana {

// A force-directed layout of a graph: links pull their ends to a rest length,
// every node pushes the others away (Barnes-Hut over a quadtree), nodes keep
// a minimum distance and the whole graph stays around a centre. Each tick
// cools the layout; it is settled once cool. The start positions and the
// tiny nudges that separate coinciding nodes come from the seed alone, so one
// seed and one graph always give the same layout, however the ticks are
// spread over frames.
class GraphLayout
{
public:
    struct Link
    {
        int source = 0;
        int target = 0;
    };

    struct Parameters
    {
        double linkDistance = 120;
        double chargeStrength = -400;
        double collideRadius = 40;
        double theta = 0.9;
    };

    static constexpr double kAlphaMin = 0.001;
    static constexpr double kReheatTarget = 0.3;

    GraphLayout() = default;
    explicit GraphLayout(Parameters parameters);

    // Starts a new layout of nodeCount nodes around centre; links naming a
    // node outside the range are dropped.
    void reset(int nodeCount, const QList<Link> &links, std::uint32_t seed, QPointF centre);
    void setCentre(QPointF centre);

    void tick();
    // Runs ticks until the layout settles or the next tick would likely end
    // past budgetNs (judged by the slice's longest tick so far); answers the
    // number of ticks run. At least one tick runs while unsettled.
    int advance(std::int64_t budgetNs);
    [[nodiscard]] bool isSettled() const;
    [[nodiscard]] double alpha() const { return _alpha; }

    // Holds a node at a point (a drag, or where it was dropped) until unpinned.
    void pin(int node, QPointF at);
    void unpin(int node);
    [[nodiscard]] bool isPinned(int node) const;
    // Keeps the layout warm while something is dragged; 0 lets it cool again.
    void setAlphaTarget(double target);
    // Warms a settled layout up again (after a node was let go).
    void reheat(double alpha);

    [[nodiscard]] int nodeCount() const { return int(_x.size()); }
    [[nodiscard]] const QList<Link> &links() const { return _links; }
    [[nodiscard]] QPointF position(int node) const { return {_x[size_t(node)], _y[size_t(node)]}; }
    [[nodiscard]] int ticks() const { return _ticks; }

private:
    struct Cell
    {
        double x0 = 0;
        double y0 = 0;
        double size = 0;
        double cx = 0;
        double cy = 0;
        int count = 0;
        int point = -1; // first point of a leaf's chain
        int child[4] = {-1, -1, -1, -1};
        [[nodiscard]] bool isLeaf() const { return child[0] < 0 && child[1] < 0 && child[2] < 0 && child[3] < 0; }
    };

    double _jiggle();
    void _applyLinks();
    void _applyCharge();
    void _applyCollision();
    void _applyCentre();
    void _buildTree();
    void _insert(int point);
    void _aggregate(int cell);

    Parameters _parameters;
    std::vector<double> _x, _y, _vx, _vy, _fx, _fy;
    std::vector<bool> _pinned;
    QList<Link> _links;
    std::vector<double> _linkStrength, _linkBias;
    std::vector<Cell> _cells;
    std::vector<int> _nextInCell;
    std::vector<int> _stack;
    std::vector<int> _gridHead, _gridNext;
    QPointF _centre;
    double _alpha = 1;
    double _alphaTarget = 0;
    double _alphaDecay = 0;
    std::uint64_t _random = 0;
    int _ticks = 0;
};

} // namespace tovana
