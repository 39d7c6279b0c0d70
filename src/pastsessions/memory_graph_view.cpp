/*
 * Keeps the graph, its layout and the view's zoom and pan together, and turns pointer events into
 * changes of them. Positions live in layout units and reach the screen as position * zoom + pan.
 * While running is true, advanceFrame() moves the layout on, refits the view if it is still
 * following, and announces the positions; it stops once the layout has settled. Dragging or
 * unpinning a node starts it again. Nodes are known by their index in the graph, with -1 for none,
 * so setGraph() clears every stored index when it replaces the graph.
 */
#include "memory_graph_view.h"

#include <QElapsedTimer>
#include <QRectF>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A node reacts a little beyond its drawn circle, in view units.
constexpr double kGraphHitMargin = 4;
// Places the tooltip 15 to the right of the pointer and 10 above it.
constexpr double kGraphTooltipOffsetX = 15;
constexpr double kGraphTooltipOffsetY = -10;

} // namespace

// Runs while the view is still being constructed, so it may keep the reference but not read
// through it.
MemoryGraphNodeModel::MemoryGraphNodeModel(MemoryGraphView &view)
    : _view(view)
{
}

int MemoryGraphNodeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_view._graph.nodes.size());
}

QVariant MemoryGraphNodeModel::data(const QModelIndex &index, int role) const
{
    // Turns away rows out of range and child indexes, so the lookup below is within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const auto &node = _view._graph.nodes.at(row);
    switch (role) {
    case RadiusRole:
        return MemoryGraphData::radiusFor(node.type);
    case ColourRole:
        return MemoryGraphData::typeColour(node.type);
    case LabelRole:
    case Qt::DisplayRole:
        return MemoryGraphData::shortLabel(node.name);
    case SelectedRole:
        // Read live from the view and the layout, so whoever changes the selection or a pin has to
        // announce it with _setNodeRole().
        return row == _view._selected;
    case PinnedRole:
        return _view._layout.isPinned(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> MemoryGraphNodeModel::roleNames() const
{
    return {{RadiusRole, "radius"},
            {ColourRole, "colour"},
            {LabelRole, "label"},
            {SelectedRole, "selected"},
            {PinnedRole, "pinned"}};
}

MemoryGraphView::MemoryGraphView(QObject *parent)
    : QObject(parent)
{
}

void MemoryGraphView::setTriplets(const QJsonArray &triplets, std::uint32_t seed)
{
    setGraph(MemoryGraphData::fromTriplets(triplets), seed);
}

// The model reads _graph directly, so the graph is swapped between the begin and end of the reset.
// Clearing the gesture means that a release still to come from an earlier press is ignored.
void MemoryGraphView::setGraph(const MemoryGraphData &graph, std::uint32_t seed)
{
    _nodes.beginResetModel();
    _graph = graph;
    QList<GraphLayout::Link> links;
    links.reserve(graph.links.size());
    for (const auto &link : graph.links)
        links.append({link.source, link.target});
    // The centre is chosen so that it lands in the middle of the view under the home pan at zoom
    // 1. If a loaded view grew from 800 to 1000 wide, the home pan is 100 and the centre is 500 -
    // 100 = 400.
    _layout.reset(int(graph.nodes.size()), links, seed,
                  QPointF(_viewSize.width() / 2, _viewSize.height() / 2) - _homePan);
    const bool hadSelection = _selected >= 0;
    _selected = -1;
    _hovered = -1;
    _tooltipNode = -1;
    _pressed = false;
    _dragNode = -1;
    _loaded = true;
    _fitting = true;
    _nodes.endResetModel();
    _publishPositions();
    if (hadSelection)
        Q_EMIT selectionChanged();
    Q_EMIT tooltipChanged();
    Q_EMIT statsChanged();
    _setRunning(!_graph.nodes.isEmpty());
}

// Zero and negative widths are ignored, so the last usable size stays. The middle moves by half
// the change: from 800 to 1000 it shifts by 100.
void MemoryGraphView::setViewWidth(double width)
{
    if (width <= 0 || width == _viewSize.width())
        return;
    const double before = _viewSize.width();
    _viewSize.setWidth(width);
    _followResize({(width - before) / 2, 0});
    Q_EMIT viewSizeChanged();
}

void MemoryGraphView::setViewHeight(double height)
{
    if (height <= 0 || height == _viewSize.height())
        return;
    const double before = _viewSize.height();
    _viewSize.setHeight(height);
    _followResize({0, (height - before) / 2});
    Q_EMIT viewSizeChanged();
}

QString MemoryGraphView::tooltipName() const
{
    return _tooltipNode >= 0 ? _graph.nodes.at(_tooltipNode).name : QString();
}

QString MemoryGraphView::tooltipType() const
{
    return _tooltipNode >= 0 ? _graph.nodes.at(_tooltipNode).type : QString();
}

QString MemoryGraphView::tooltipSummary() const
{
    return _tooltipNode >= 0 ? MemoryGraphData::tooltipSummary(_graph.nodes.at(_tooltipNode).summary) : QString();
}

// An empty graph that has been set shows its counts; the loading text is for the time before the
// first setGraph().
QString MemoryGraphView::statsText() const
{
    return _loaded ? MemoryGraphData::statsText(_graph.nodes.size(), _graph.links.size()) : u"Loading..."_s;
}

// The fit follows the layout step and precedes the signal, so zoom, pan and positions belong to
// the same frame. Settling is checked last, which lets the final positions go out before the
// frames stop.
void MemoryGraphView::advanceFrame()
{
    if (!_running)
        return;
    QElapsedTimer spent;
    spent.start();
    _layout.advance(kSliceBudgetNs);
    if (_fitting)
        _fit();
    _publishPositions();
    _lastFrameNs = spent.nsecsElapsed();
    if (_layout.isSettled())
        _setRunning(false);
}

// Blocks until the layout has settled, with no time budget.
void MemoryGraphView::settle()
{
    while (!_layout.isSettled())
        _layout.tick();
    if (_fitting)
        _fit();
    _publishPositions();
    _setRunning(false);
}

void MemoryGraphView::_publishPositions()
{
    // The items that draw the graph read the positions from the layout.
    Q_EMIT positionsChanged();
}

// Accepts -1, which _select() passes when there was or will be no selected node.
void MemoryGraphView::_setNodeRole(int node, int role)
{
    if (node >= 0 && node < _graph.nodes.size())
        Q_EMIT _nodes.dataChanged(_nodes.index(node), _nodes.index(node), {role});
}

void MemoryGraphView::_setRunning(bool running)
{
    if (running == _running)
        return;
    _running = running;
    Q_EMIT runningChanged();
}

// The one place that changes zoom and pan. The clamp keeps zoom at 0.3 or more, so toLayout() does
// not divide by zero.
void MemoryGraphView::_setZoomAndPan(double zoom, QPointF pan)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == _zoom && pan == _pan)
        return;
    // A tooltip stays beside its node: where it points is kept in layout
    // units across the change.
    const QPointF offset(kGraphTooltipOffsetX, kGraphTooltipOffsetY);
    // Has to be worked out before the new values are stored, as toLayout() uses the current ones.
    // With pan 0, a tooltip at (115, 90) points at (100, 100); after zooming from 1 to 2 it sits
    // at (215, 190).
    const QPointF pointedAt = toLayout(_tooltipAt - offset);
    _zoom = zoom;
    _pan = pan;
    Q_EMIT viewChanged();
    if (_tooltipNode >= 0) {
        _tooltipAt = toView(pointedAt) + offset;
        Q_EMIT tooltipChanged();
    }
}

void MemoryGraphView::zoomBy(double factor)
{
    _fitting = false;
    zoomAt(factor, _viewSize.width() / 2, _viewSize.height() / 2);
}

void MemoryGraphView::zoomAt(double factor, double x, double y)
{
    // Written as a negation so that NaN is turned away along with zero and negative factors.
    if (!(factor > 0))
        return;
    _fitting = false;
    // Clamped here as well because the pan depends on the zoom really reached: at the limit the
    // ratio is 1 and the view does not drift.
    const double zoom = std::clamp(_zoom * factor, kMinZoom, kMaxZoom);
    // The point under the pointer stays where it is.
    const QPointF at(x, y);
    // From zoom 1 and pan 0, doubling at (100, 50) gives a pan of (-100, -50), and layout point
    // (100, 50) still shows at (100, 50).
    _setZoomAndPan(zoom, at - (at - _pan) * (zoom / _zoom));
}

// Fits at once, since a settled layout has no further frames to do it; the flag covers later
// frames and resizes.
void MemoryGraphView::resetView()
{
    _fitting = true;
    _fit();
}

void MemoryGraphView::_fit()
{
    if (_graph.nodes.isEmpty()) {
        _setZoomAndPan(1, _homePan);
        return;
    }
    // Each node with room for its name beside and below it.
    QRectF bounds;
    for (int i = 0; i < _layout.nodeCount(); ++i) {
        const QPointF at = _layout.position(i);
        const double r = MemoryGraphData::radiusFor(_graph.nodes.at(i).type);
        // A null QRectF united with another gives the other, so the origin is not drawn into the
        // bounds. A node of radius 10 at (0, 0) takes up x from -58 to 58 and y from -10 to 34.
        bounds |= QRectF(at.x() - r - kFitLabelRoomX, at.y() - r, 2 * (r + kFitLabelRoomX), 2 * r + kFitLabelRoomY);
    }
    // At least 1, so a view smaller than its two margins still gives a positive zoom.
    const double width = std::max(1.0, _viewSize.width() - 2 * kFitMargin);
    const double height = std::max(1.0, _viewSize.height() - 2 * kFitMargin);
    // A small graph keeps its natural size; a large one shrinks to fit.
    const double zoom = std::clamp(std::min({1.0, width / bounds.width(), height / bounds.height()}), kMinZoom,
                                   kMaxZoom);
    _setZoomAndPan(zoom, QPointF(_viewSize.width() / 2, _viewSize.height() / 2) - bounds.center() * zoom);
}

// Expects _viewSize to hold the new size already. Once the person has taken over the view, their
// zoom is kept and their pan moves with the middle.
void MemoryGraphView::_followResize(QPointF shift)
{
    // A laid-out graph keeps its place in the middle of the view; before
    // there is one, the layout's centre follows the view.
    if (!_loaded) {
        _layout.setCentre({_viewSize.width() / 2, _viewSize.height() / 2});
        return;
    }
    _homePan += shift;
    if (_fitting)
        _fit();
    else
        _setZoomAndPan(_zoom, _pan + shift);
}

void MemoryGraphView::panBy(double dx, double dy)
{
    _fitting = false;
    _setZoomAndPan(_zoom, _pan + QPointF(dx, dy));
}

QPointF MemoryGraphView::toLayout(QPointF viewPoint) const
{
    return (viewPoint - _pan) / _zoom;
}

QPointF MemoryGraphView::toView(QPointF layoutPoint) const
{
    return layoutPoint * _zoom + _pan;
}

// The margin is divided by the zoom to stay the same on screen: 4 view units are 8 layout units at
// zoom 0.5.
int MemoryGraphView::nodeAt(double x, double y) const
{
    const QPointF at = toLayout({x, y});
    const double margin = kGraphHitMargin / _zoom;
    // The last node is drawn on top, so it wins.
    for (int i = int(_graph.nodes.size()) - 1; i >= 0; --i) {
        const auto d = _layout.position(i) - at;
        const double reach = MemoryGraphData::radiusFor(_graph.nodes.at(i).type) + margin;
        if (d.x() * d.x() + d.y() * d.y() <= reach * reach)
            return i;
    }
    return -1;
}

// Pins the node where it is, so that a running layout cannot pull it from under the pointer.
// Whether it was pinned before is remembered, because release() undoes this pin after a plain
// click.
void MemoryGraphView::press(double x, double y)
{
    _pressed = true;
    _moved = false;
    _pressAt = {x, y};
    _panAtPress = _pan;
    _dragNode = nodeAt(x, y);
    if (_dragNode >= 0) {
        _dragNodeWasPinned = _layout.isPinned(_dragNode);
        _layout.pin(_dragNode, _layout.position(_dragNode));
    }
}

void MemoryGraphView::move(double x, double y)
{
    if (!_pressed) {
        hover(x, y);
        return;
    }
    const QPointF at(x, y);
    if (!_moved) {
        // Smaller movements still count as a click: (2, 1) adds up to 3 and is ignored, (2, 2)
        // reaches 4 and starts the drag.
        if ((at - _pressAt).manhattanLength() < kClickSlop)
            return;
        _moved = true;
        // The person takes the view over: it no longer follows the layout.
        _fitting = false;
        if (_dragNode >= 0) {
            // Keeps the layout warm so that the other nodes react during the drag; the frames must
            // run for that and for the dragged node's new position to be published.
            _layout.setAlphaTarget(GraphLayout::kReheatTarget);
            _setNodeRole(_dragNode, MemoryGraphNodeModel::PinnedRole);
            _setRunning(true);
            Q_EMIT draggingChanged();
        }
    }
    if (_dragNode >= 0) {
        _layout.pin(_dragNode, toLayout(at));
        if (_tooltipNode == _dragNode)
            _showTooltip(_dragNode, at);
        return;
    }
    // Measured from the pan at the press, not added step by step, so the point grabbed stays under
    // the pointer.
    _setZoomAndPan(_zoom, _panAtPress + (at - _pressAt));
}

// Ends a drag or carries out a click. The gesture is cleared before the signal, so isDragging()
// already reads false when draggingChanged arrives.
void MemoryGraphView::release(double x, double y)
{
    if (!_pressed)
        return;
    _pressed = false;
    const int node = _dragNode;
    const bool wasDrag = _moved;
    _dragNode = -1;
    _moved = false;
    if (wasDrag) {
        if (node >= 0) {
            // The node stays where it was dropped; the layout cools again.
            _layout.setAlphaTarget(0);
            _setRunning(true);
            Q_EMIT draggingChanged();
        }
        return;
    }
    if (node >= 0 && !_dragNodeWasPinned)
        _layout.unpin(node);
    // The node pressed wins over the one under the release point, which may differ by the few
    // units a click allows.
    const int hit = node >= 0 ? node : nodeAt(x, y);
    if (hit >= 0) {
        _select(hit, {x, y});
    } else {
        _select(-1, {});
    }
}

// Shows the tooltip of the node under the pointer even while another is selected.
void MemoryGraphView::hover(double x, double y)
{
    const int node = nodeAt(x, y);
    if (node >= 0) {
        _hovered = node;
        _showTooltip(node, {x, y});
        return;
    }
    leave();
}

void MemoryGraphView::leave()
{
    if (_hovered < 0)
        return;
    _hovered = -1;
    // With a node selected the tooltip stays up, on the node it last showed.
    if (_selected < 0 && _tooltipNode >= 0) {
        _tooltipNode = -1;
        Q_EMIT tooltipChanged();
    }
}

void MemoryGraphView::unpinAt(double x, double y)
{
    const int node = nodeAt(x, y);
    if (node < 0 || !_layout.isPinned(node))
        return;
    _layout.unpin(node);
    _setNodeRole(node, MemoryGraphNodeModel::PinnedRole);
    // A settled layout would leave the freed node where it is, so it is warmed up and the frames
    // are started.
    _layout.reheat(GraphLayout::kReheatTarget);
    _setRunning(true);
}

// A node of -1 clears the selection and the tooltip. Selecting the same node again sends no
// selection signal but still moves its tooltip to the new point.
void MemoryGraphView::_select(int node, QPointF at)
{
    const int previous = _selected;
    if (node != previous) {
        _selected = node;
        // Sent after _selected has changed, since the model compares each row with it; the old row
        // and the new one both need redrawing.
        _setNodeRole(previous, MemoryGraphNodeModel::SelectedRole);
        _setNodeRole(node, MemoryGraphNodeModel::SelectedRole);
        Q_EMIT selectionChanged();
    }
    if (node >= 0) {
        _showTooltip(node, at);
    } else if (_tooltipNode >= 0) {
        _tooltipNode = -1;
        Q_EMIT tooltipChanged();
    }
}

void MemoryGraphView::_showTooltip(int node, QPointF at)
{
    const QPointF place = at + QPointF(kGraphTooltipOffsetX, kGraphTooltipOffsetY);
    // A pointer event that changes neither node nor place sends no signal.
    if (node == _tooltipNode && place == _tooltipAt)
        return;
    _tooltipNode = node;
    _tooltipAt = place;
    Q_EMIT tooltipChanged();
}

} // namespace tovana
