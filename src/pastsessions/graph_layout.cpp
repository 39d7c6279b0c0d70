/*
 * Simulates forces on graph nodes, cooling by _alpha until the layout settles. reset() seeds
 * positions, link weights and the random sequence, then tick() runs links, charge, centring and
 * collision in turn and moves the nodes by their velocities. The link, charge and collision steps
 * change velocities, while centring shifts positions directly. Cells, chains and grid lists are
 * scratch storage rebuilt in each tick and kept as members to reuse their memory. Results depend
 * on the order of calls, since _jiggle() draws from one shared sequence.
 */
#include "graph_layout.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace tovana {

namespace {

// The share of velocity that survives a tick: a velocity of 10 moves its node by 6 and carries 6
// into the next tick.
constexpr double kLayoutVelocityKeep = 0.6;
constexpr double kLayoutInitialRadius = 10;
// Stops splitting for points that differ by almost nothing. At this depth they share one leaf as a
// chain.
constexpr int kLayoutMaxTreeDepth = 48;

} // namespace

GraphLayout::GraphLayout(Parameters parameters)
    : _parameters(parameters)
{
}

void GraphLayout::reset(int nodeCount, const QList<Link> &links, std::uint32_t seed, QPointF centre)
{
    const auto n = size_t(std::max(0, nodeCount));
    _x.assign(n, 0);
    _y.assign(n, 0);
    _vx.assign(n, 0);
    _vy.assign(n, 0);
    _fx.assign(n, 0);
    _fy.assign(n, 0);
    _pinned.assign(n, false);
    _centre = centre;
    // Nothing to lay out is settled from the start.
    _alpha = n == 0 ? 0 : 1;
    _alphaTarget = 0;
    // With a target of 0 each tick multiplies alpha by kAlphaMin^(1/300), about 0.977, so it falls
    // from 1 to 0.001 in about 300 ticks.
    _alphaDecay = 1 - std::pow(kAlphaMin, 1.0 / 300);
    _random = 0x9E3779B97F4A7C15ULL ^ seed;
    _ticks = 0;

    // A sunflower spiral, turned by the seed, with a little seeded jitter.
    const double turn = _jiggle() * 2e6 * M_PI;
    const double golden = M_PI * (3 - std::sqrt(5.0));
    for (size_t i = 0; i < n; ++i) {
        const double radius = kLayoutInitialRadius * std::sqrt(0.5 + double(i));
        const double angle = double(i) * golden + turn;
        // _jiggle() times 2e6 lies in [-1, 1), so the jitter shifts a node by at most one unit per
        // axis. The x draw comes before the y draw, and swapping them would change the layout a
        // seed gives.
        _x[i] = centre.x() + radius * std::cos(angle) + _jiggle() * 2e6;
        _y[i] = centre.y() + radius * std::sin(angle) + _jiggle() * 2e6;
    }

    _links.clear();
    std::vector<int> degree(n, 0);
    for (const auto &link : links) {
        // Dropped links don't count towards the degrees, so they can't weaken the links that are
        // kept.
        if (link.source < 0 || link.target < 0 || size_t(link.source) >= n || size_t(link.target) >= n)
            continue;
        _links.append(link);
        ++degree[size_t(link.source)];
        ++degree[size_t(link.target)];
    }
    _linkStrength.resize(size_t(_links.size()));
    _linkBias.resize(size_t(_links.size()));
    for (qsizetype i = 0; i < _links.size(); ++i) {
        const auto s = degree[size_t(_links[i].source)];
        const auto t = degree[size_t(_links[i].target)];
        // Links of busy nodes are softer, and the end with fewer links moves more. For a source of
        // degree 5 and a target of degree 1 the strength is 1 and the bias 5/6: the target takes
        // 5/6 of the correction, the source 1/6.
        _linkStrength[size_t(i)] = 1.0 / std::max(1, std::min(s, t));
        _linkBias[size_t(i)] = double(s) / std::max(1, s + t);
    }
}

// Takes effect in the next tick and doesn't warm the layout, so advance() won't move a settled
// graph for it.
void GraphLayout::setCentre(QPointF centre)
{
    _centre = centre;
}

// A tiny value in [-5e-7, 5e-7) from the seeded sequence (splitmix64).
double GraphLayout::_jiggle()
{
    _random += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = _random;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return (double(z >> 11) / double(1ULL << 53) - 0.5) * 1e-6;
}

// A nonzero target keeps the layout unsettled however low alpha is, so a drag goes on being
// simulated.
bool GraphLayout::isSettled() const
{
    return _alpha < kAlphaMin && _alphaTarget == 0;
}

void GraphLayout::setAlphaTarget(double target)
{
    _alphaTarget = target;
    // Lifts a cold layout just above the settling limit, and the ticks then climb towards the
    // target. From 0.0005 with a target of 0.3 alpha becomes 0.002, not 0.3, so the nodes don't
    // jump.
    if (target > 0 && _alpha < target)
        _alpha = std::max(_alpha, kAlphaMin * 2);
}

void GraphLayout::reheat(double alpha)
{
    // Only raises alpha, so a layout that is already warmer keeps its heat.
    _alpha = std::max(_alpha, alpha);
}

// Stores the point only. position() still answers the old place until the next tick moves the node
// there.
void GraphLayout::pin(int node, QPointF at)
{
    if (node < 0 || node >= nodeCount())
        return;
    _pinned[size_t(node)] = true;
    _fx[size_t(node)] = at.x();
    _fy[size_t(node)] = at.y();
}

void GraphLayout::unpin(int node)
{
    if (node >= 0 && node < nodeCount())
        _pinned[size_t(node)] = false;
}

bool GraphLayout::isPinned(int node) const
{
    return node >= 0 && node < nodeCount() && _pinned[size_t(node)];
}

int GraphLayout::advance(std::int64_t budgetNs)
{
    QElapsedTimer spent;
    spent.start();
    int ran = 0;
    std::int64_t longest = 0;
    // At least one tick; no tick that would likely end past the budget,
    // judged by the longest one of this slice.
    while (!isSettled() && (ran == 0 || spent.nsecsElapsed() + longest <= budgetNs)) {
        const std::int64_t before = spent.nsecsElapsed();
        tick();
        ++ran;
        longest = std::max<std::int64_t>(longest, spent.nsecsElapsed() - before);
    }
    return ran;
}

void GraphLayout::tick()
{
    // Alpha moves first because links and charge scale by it. Collision runs after them because it
    // looks at where the new velocities would take each node.
    _alpha += (_alphaTarget - _alpha) * _alphaDecay;
    _applyLinks();
    _applyCharge();
    _applyCentre();
    _applyCollision();
    for (size_t i = 0; i < _x.size(); ++i) {
        // The forces act on pinned nodes too, and centring shifts them, so place and velocity are
        // overwritten here. A node let go later starts from rest.
        if (_pinned[i]) {
            _x[i] = _fx[i];
            _y[i] = _fy[i];
            _vx[i] = 0;
            _vy[i] = 0;
            continue;
        }
        _vx[i] *= kLayoutVelocityKeep;
        _vy[i] *= kLayoutVelocityKeep;
        _x[i] += _vx[i];
        _y[i] += _vy[i];
    }
    ++_ticks;
}

void GraphLayout::_applyLinks()
{
    for (qsizetype k = 0; k < _links.size(); ++k) {
        const auto s = size_t(_links[k].source);
        const auto t = size_t(_links[k].target);
        // Measures the ends where their velocities would take them, including changes made by
        // earlier links in this pass, so the order of links matters.
        double dx = _x[t] + _vx[t] - _x[s] - _vx[s];
        double dy = _y[t] + _vy[t] - _y[s] - _vy[s];
        // Coinciding ends would give a length of 0 and a division by it below. The nudge also
        // gives them a direction to part in.
        if (dx == 0)
            dx = _jiggle();
        if (dy == 0)
            dy = _jiggle();
        double l = std::sqrt(dx * dx + dy * dy);
        // For a rest length of 120 and ends 180 apart at alpha 1 and strength 1, the factor is 60
        // / 180 = 1/3, a correction of 60 shared by both ends. Ends that are too close give a
        // negative factor and are pushed apart.
        l = (l - _parameters.linkDistance) / l * _alpha * _linkStrength[size_t(k)];
        dx *= l;
        dy *= l;
        const double b = _linkBias[size_t(k)];
        _vx[t] -= dx * b;
        _vy[t] -= dy * b;
        _vx[s] += dx * (1 - b);
        _vy[s] += dy * (1 - b);
    }
}

void GraphLayout::_buildTree()
{
    _cells.clear();
    if (_x.empty())
        return;
    const auto [minX, maxX] = std::minmax_element(_x.begin(), _x.end());
    const auto [minY, maxY] = std::minmax_element(_y.begin(), _y.end());
    Cell root;
    root.x0 = *minX;
    root.y0 = *minY;
    // The minimum of 1 keeps the root from having no size when all points coincide, and the small
    // enlargement keeps the largest coordinates inside it.
    root.size = std::max({*maxX - *minX, *maxY - *minY, 1.0}) * 1.0001;
    _cells.push_back(root);
    _nextInCell.assign(_x.size(), -1);
    for (int i = 0; i < int(_x.size()); ++i)
        _insert(i);
    _aggregate(0);
}

// Walks down from the root and ends in an empty quadrant, or in a leaf that is empty, at the same
// place or at the depth limit. In a root of size 8 at the origin, (1,1) and (3,3) share quadrant 0
// at half 4, then part into quadrants 0 and 3 at half 2.
void GraphLayout::_insert(int point)
{
    int cell = 0;
    for (int depth = 0;; ++depth) {
        if (_cells[size_t(cell)].isLeaf()) {
            auto &leaf = _cells[size_t(cell)];
            const int resident = leaf.point;
            const bool samePlace = resident >= 0 && _x[size_t(resident)] == _x[size_t(point)]
                                   && _y[size_t(resident)] == _y[size_t(point)];
            if (resident < 0 || samePlace || depth >= kLayoutMaxTreeDepth) {
                _nextInCell[size_t(point)] = resident;
                leaf.point = point;
                return;
            }
            // Split: the resident chain moves one level down, then retry here.
            leaf.point = -1;
            const double half = leaf.size / 2;
            // The head of the chain decides for all of it: above the depth limit a chain holds
            // only points at the same place.
            const int quadrant = (_x[size_t(resident)] >= leaf.x0 + half ? 1 : 0)
                                 + (_y[size_t(resident)] >= leaf.y0 + half ? 2 : 0);
            Cell child;
            child.x0 = leaf.x0 + (quadrant & 1 ? half : 0);
            child.y0 = leaf.y0 + (quadrant & 2 ? half : 0);
            child.size = half;
            child.point = resident;
            _cells.push_back(child);
            // Goes through the index again because push_back may have moved the cells, which
            // leaves the earlier reference dangling.
            _cells[size_t(cell)].child[quadrant] = int(_cells.size()) - 1;
        }
        auto &inner = _cells[size_t(cell)];
        const double half = inner.size / 2;
        const int quadrant = (_x[size_t(point)] >= inner.x0 + half ? 1 : 0)
                             + (_y[size_t(point)] >= inner.y0 + half ? 2 : 0);
        if (inner.child[quadrant] < 0) {
            Cell child;
            child.x0 = inner.x0 + (quadrant & 1 ? half : 0);
            child.y0 = inner.y0 + (quadrant & 2 ? half : 0);
            child.size = half;
            child.point = point;
            _cells.push_back(child);
            _cells[size_t(cell)].child[quadrant] = int(_cells.size()) - 1;
            return;
        }
        cell = inner.child[quadrant];
    }
}

void GraphLayout::_aggregate(int index)
{
    // Children are always appended after their parent, so a reverse sweep
    // sums every child before its parent.
    for (int c = int(_cells.size()) - 1; c >= index; --c) {
        auto &cell = _cells[size_t(c)];
        double sx = 0;
        double sy = 0;
        int count = 0;
        if (cell.isLeaf()) {
            for (int p = cell.point; p >= 0; p = _nextInCell[size_t(p)]) {
                sx += _x[size_t(p)];
                sy += _y[size_t(p)];
                ++count;
            }
        } else {
            for (const int child : cell.child) {
                if (child < 0)
                    continue;
                const auto &sub = _cells[size_t(child)];
                // Weights each child by its points: 3 points around x = 2 and 1 at x = 10 give (6
                // + 10) / 4 = 4.
                sx += sub.cx * sub.count;
                sy += sub.cy * sub.count;
                count += sub.count;
            }
        }
        cell.count = count;
        cell.cx = count ? sx / count : 0;
        cell.cy = count ? sy / count : 0;
    }
}

void GraphLayout::_applyCharge()
{
    // The tree is built from positions, and the loop below changes only velocities, so it stays
    // valid for every node.
    _buildTree();
    if (_cells.empty())
        return;
    const double theta2 = _parameters.theta * _parameters.theta;
    const double strength = _parameters.chargeStrength * _alpha;
    for (size_t i = 0; i < _x.size(); ++i) {
        const double xi = _x[i];
        const double yi = _y[i];
        double fx = 0;
        double fy = 0;
        _stack.clear();
        _stack.push_back(0);
        while (!_stack.empty()) {
            const auto &cell = _cells[size_t(_stack.back())];
            _stack.pop_back();
            if (cell.count == 0)
                continue;
            double dx = cell.cx - xi;
            double dy = cell.cy - yi;
            double l = dx * dx + dy * dy;
            // A cell counts as one body when its size is below theta times its distance. At theta
            // 0.9 a cell of size 90 is taken whole beyond a distance of 100 and opened when
            // nearer. A larger theta is faster and coarser.
            if (cell.size * cell.size / theta2 < l) {
                if (l < 1)
                    l = std::sqrt(l);
                fx += dx * strength * cell.count / l;
                fy += dy * strength * cell.count / l;
                continue;
            }
            if (!cell.isLeaf()) {
                for (const int child : cell.child) {
                    if (child >= 0)
                        _stack.push_back(child);
                }
                continue;
            }
            for (int p = cell.point; p >= 0; p = _nextInCell[size_t(p)]) {
                if (size_t(p) == i)
                    continue;
                dx = _x[size_t(p)] - xi;
                dy = _y[size_t(p)] - yi;
                if (dx == 0)
                    dx = _jiggle();
                if (dy == 0)
                    dy = _jiggle();
                l = dx * dx + dy * dy;
                // The push falls off as strength over distance: -400 at distance 20 and alpha 1
                // gives 20. Below a distance of 1 the root keeps it at the plain strength instead
                // of letting it grow without limit.
                if (l < 1)
                    l = std::sqrt(l);
                fx += dx * strength / l;
                fy += dy * strength / l;
            }
        }
        _vx[i] += fx;
        _vy[i] += fy;
    }
}

void GraphLayout::_applyCentre()
{
    if (_x.empty())
        return;
    double sx = 0;
    double sy = 0;
    for (size_t i = 0; i < _x.size(); ++i) {
        sx += _x[i];
        sy += _y[i];
    }
    // Moves the mean of all positions onto the centre: nodes at x = 0 and 10 around a centre of 0
    // both shift by -5. Velocities stay as they are.
    const double shiftX = _centre.x() - sx / double(_x.size());
    const double shiftY = _centre.y() - sy / double(_y.size());
    for (size_t i = 0; i < _x.size(); ++i) {
        _x[i] += shiftX;
        _y[i] += shiftY;
    }
}

void GraphLayout::_applyCollision()
{
    const auto n = _x.size();
    if (n < 2)
        return;
    const double r = _parameters.collideRadius;
    const double reach = 2 * r;
    double minX = _x[0] + _vx[0];
    double minY = _y[0] + _vy[0];
    double maxX = minX;
    double maxY = minY;
    for (size_t i = 1; i < n; ++i) {
        minX = std::min(minX, _x[i] + _vx[i]);
        maxX = std::max(maxX, _x[i] + _vx[i]);
        minY = std::min(minY, _y[i] + _vy[i]);
        maxY = std::max(maxY, _y[i] + _vy[i]);
    }
    // Cells are at least one reach wide, so overlapping nodes lie in the same or adjoining cells.
    // An extent of 1000 with reach 80 gives 13 columns of 80. At 512 columns the cells grow wider
    // instead, which bounds the memory.
    const int columns = std::clamp(int((maxX - minX) / reach) + 1, 1, 512);
    const int rows = std::clamp(int((maxY - minY) / reach) + 1, 1, 512);
    const double cellW = std::max(reach, (maxX - minX) / columns + 1e-9);
    const double cellH = std::max(reach, (maxY - minY) / rows + 1e-9);
    _gridHead.assign(size_t(columns * rows), -1);
    _gridNext.assign(n, -1);
    const auto cellOf = [&](size_t i, int &cx, int &cy) {
        // Pushes made during the pass can carry a node outside the measured bounds, and the clamp
        // keeps its index within the grid.
        cx = std::clamp(int((_x[i] + _vx[i] - minX) / cellW), 0, columns - 1);
        cy = std::clamp(int((_y[i] + _vy[i] - minY) / cellH), 0, rows - 1);
    };
    for (size_t i = 0; i < n; ++i) {
        int cx = 0;
        int cy = 0;
        cellOf(i, cx, cy);
        // Each grid cell heads a linked list through _gridNext, ended by -1, and a new node goes
        // in front.
        auto &head = _gridHead[size_t(cy * columns + cx)];
        _gridNext[i] = head;
        head = int(i);
    }
    const double ri2 = r * r;
    for (size_t i = 0; i < n; ++i) {
        int cx = 0;
        int cy = 0;
        cellOf(i, cx, cy);
        const double xi = _x[i] + _vx[i];
        const double yi = _y[i] + _vy[i];
        for (int gy = std::max(0, cy - 1); gy <= std::min(rows - 1, cy + 1); ++gy) {
            for (int gx = std::max(0, cx - 1); gx <= std::min(columns - 1, cx + 1); ++gx) {
                for (int j = _gridHead[size_t(gy * columns + gx)]; j >= 0; j = _gridNext[size_t(j)]) {
                    // Handles a pair once, from its lower index, and skips the node itself.
                    if (size_t(j) <= i)
                        continue;
                    double dx = xi - _x[size_t(j)] - _vx[size_t(j)];
                    double dy = yi - _y[size_t(j)] - _vy[size_t(j)];
                    double l = dx * dx + dy * dy;
                    if (l >= reach * reach)
                        continue;
                    if (dx == 0)
                        dx = _jiggle(), l += dx * dx;
                    if (dy == 0)
                        dy = _jiggle(), l += dy * dy;
                    l = std::sqrt(l);
                    // With a reach of 80 and a distance of 60 the factor is 20 / 60 = 1/3, an
                    // overlap of 20 split as 10 each. Alpha plays no part, so a cooling layout
                    // still separates nodes at full strength.
                    l = (reach - l) / l;
                    dx *= l;
                    dy *= l;
                    // Equal radii: each side takes half of the push.
                    const double share = ri2 / (ri2 + ri2);
                    _vx[i] += dx * share;
                    _vy[i] += dy * share;
                    _vx[size_t(j)] -= dx * (1 - share);
                    _vy[size_t(j)] -= dy * (1 - share);
                }
            }
        }
    }
}

} // namespace tovana
