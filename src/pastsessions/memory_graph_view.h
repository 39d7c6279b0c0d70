#pragma once

#include "graph_layout.h"
#include "memory_graph_data.h"

#include <QAbstractListModel>
#include <QPointF>
#include <QQmlEngine>
#include <QSizeF>

namespace tovana {

class MemoryGraphView;

// The nodes of the graph: what each shows besides its place, which the
// layout holds (MemoryGraphNodeLayer reads it there every frame it moves).
class MemoryGraphNodeModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        RadiusRole = Qt::UserRole + 1,
        ColourRole,
        LabelRole,
        SelectedRole,
        PinnedRole,
    };

    explicit MemoryGraphNodeModel(MemoryGraphView &view);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    friend class MemoryGraphView;
    MemoryGraphView &_view;
};

// The interactive graph of the memories page: runs the layout a slice per
// frame, pans and zooms (0.3 to 3), drags a node to pin it, selects a node
// and shows its tooltip. The view forwards pointer events in its own
// coordinates; everything it shows is decided here.
class MemoryGraphView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::MemoryGraphNodeModel *nodes READ nodes CONSTANT)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY viewChanged)
    Q_PROPERTY(double panX READ panX NOTIFY viewChanged)
    Q_PROPERTY(double panY READ panY NOTIFY viewChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewSizeChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewSizeChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool tooltipVisible READ tooltipVisible NOTIFY tooltipChanged)
    Q_PROPERTY(QString tooltipName READ tooltipName NOTIFY tooltipChanged)
    Q_PROPERTY(QString tooltipType READ tooltipType NOTIFY tooltipChanged)
    Q_PROPERTY(QString tooltipSummary READ tooltipSummary NOTIFY tooltipChanged)
    Q_PROPERTY(double tooltipX READ tooltipX NOTIFY tooltipChanged)
    Q_PROPERTY(double tooltipY READ tooltipY NOTIFY tooltipChanged)
    Q_PROPERTY(QString statsText READ statsText NOTIFY statsChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)

public:
    static constexpr double kMinZoom = 0.3;
    static constexpr double kMaxZoom = 3.0;
    static constexpr double kZoomInStep = 1.3;
    static constexpr double kZoomOutStep = 0.7;
    // The layout's share of one frame.
    static constexpr std::int64_t kSliceBudgetNs = 4'000'000;
    static constexpr double kClickSlop = 4;
    static constexpr std::uint32_t kDefaultSeed = 7;
    // Fitting the graph to the view: the free edge around it, and the room
    // kept beside and below each node for its name, in view pixels and
    // layout units.
    static constexpr double kFitMargin = 24;
    static constexpr double kFitLabelRoomX = 48;
    static constexpr double kFitLabelRoomY = 24;

    explicit MemoryGraphView(QObject *parent = nullptr);

    // Starts a new layout of the triplets (or clears the graph when empty).
    void setTriplets(const QJsonArray &triplets, std::uint32_t seed = kDefaultSeed);
    void setGraph(const MemoryGraphData &graph, std::uint32_t seed = kDefaultSeed);
    [[nodiscard]] const MemoryGraphData &graph() const { return _graph; }
    [[nodiscard]] const GraphLayout &layout() const { return _layout; }

    [[nodiscard]] MemoryGraphNodeModel *nodes() { return &_nodes; }
    [[nodiscard]] bool isRunning() const { return _running; }
    [[nodiscard]] double zoom() const { return _zoom; }
    [[nodiscard]] double panX() const { return _pan.x(); }
    [[nodiscard]] double panY() const { return _pan.y(); }
    [[nodiscard]] double viewWidth() const { return _viewSize.width(); }
    [[nodiscard]] double viewHeight() const { return _viewSize.height(); }
    void setViewWidth(double width);
    void setViewHeight(double height);
    [[nodiscard]] int selectedIndex() const { return _selected; }
    [[nodiscard]] bool tooltipVisible() const { return _tooltipNode >= 0; }
    [[nodiscard]] QString tooltipName() const;
    [[nodiscard]] QString tooltipType() const;
    [[nodiscard]] QString tooltipSummary() const;
    [[nodiscard]] double tooltipX() const { return _tooltipAt.x(); }
    [[nodiscard]] double tooltipY() const { return _tooltipAt.y(); }
    [[nodiscard]] QString statsText() const;
    [[nodiscard]] bool isDragging() const { return _dragNode >= 0 && _moved; }

    // One frame's slice of the layout; the view calls it every frame while running.
    Q_INVOKABLE void advanceFrame();
    // Runs the layout to the end at once (tests, benchmarks).
    void settle();
    // What the last advanceFrame cost, layout and publishing together.
    [[nodiscard]] std::int64_t lastFrameNs() const { return _lastFrameNs; }

    Q_INVOKABLE void zoomBy(double factor);
    Q_INVOKABLE void zoomAt(double factor, double x, double y);
    // Fits the whole graph into the view (never magnified past its natural
    // size) and keeps it fitted while the layout runs, until the person pans
    // or zooms. A new graph starts fitted the same way.
    Q_INVOKABLE void resetView();
    Q_INVOKABLE void panBy(double dx, double dy);

    // Pointer events in view coordinates.
    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void move(double x, double y);
    Q_INVOKABLE void release(double x, double y);
    Q_INVOKABLE void hover(double x, double y);
    Q_INVOKABLE void leave();
    // Lets a pinned node move with the layout again.
    Q_INVOKABLE void unpinAt(double x, double y);

    // The node under a point of the view, or -1.
    [[nodiscard]] Q_INVOKABLE int nodeAt(double x, double y) const;
    [[nodiscard]] QPointF toLayout(QPointF viewPoint) const;
    [[nodiscard]] QPointF toView(QPointF layoutPoint) const;

Q_SIGNALS:
    void positionsChanged();
    void runningChanged();
    void viewChanged();
    void viewSizeChanged();
    void selectionChanged();
    void tooltipChanged();
    void statsChanged();
    void draggingChanged();

private:
    friend class MemoryGraphNodeModel;

    void _setRunning(bool running);
    void _setZoomAndPan(double zoom, QPointF pan);
    void _followResize(QPointF shift);
    void _fit();
    void _select(int node, QPointF at);
    void _showTooltip(int node, QPointF at);
    void _publishPositions();
    void _setNodeRole(int node, int role);

    MemoryGraphData _graph;
    GraphLayout _layout;
    MemoryGraphNodeModel _nodes{*this};
    bool _loaded = false;
    std::int64_t _lastFrameNs = 0;
    bool _running = false;
    double _zoom = 1;
    QPointF _pan;
    // Where the reset button takes the view: the graph's middle in the view's.
    QPointF _homePan;
    // The view follows the layout to keep the whole graph in sight.
    bool _fitting = false;
    QSizeF _viewSize{800, 600};
    int _selected = -1;
    int _hovered = -1;
    int _tooltipNode = -1;
    QPointF _tooltipAt;

    // The gesture under way.
    bool _pressed = false;
    bool _moved = false;
    int _dragNode = -1;
    bool _dragNodeWasPinned = false;
    QPointF _pressAt;
    QPointF _panAtPress;
};

} // namespace tovana
