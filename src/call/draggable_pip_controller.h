#pragma once

#include "call_layout_types.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// Lets the call screen move the self-view to a corner and toggle its size
// from outside (corner targets, arrow keys). The self-view that is shown
// attaches itself; a request with none attached does nothing. An older
// self-view releasing the controller leaves a newer one's attachment alone.
class DraggablePiPController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool attached READ isAttached NOTIFY attachedChanged)
    // Where the attached self-view's frame is, in its own area: what else on
    // the screen keeps clear of.
    Q_PROPERTY(QRectF frameRect READ frameRect WRITE setFrameRect NOTIFY frameRectChanged)

public:
    using QObject::QObject;

    // The corner as an integer of PiPCorner, so that QML can call it.
    Q_INVOKABLE void moveToCorner(int corner);
    void moveToCorner(PiPCorner corner) { moveToCorner(static_cast<int>(corner)); }
    Q_INVOKABLE void toggleSize();

    // The self-view's side: it attaches when it starts and detaches when it
    // goes. Attaching routes the requests to the view's `snapToCorner(int)`
    // and `toggleSize()`, taking them from any view attached before; detach
    // only lets go when `view` still holds the controller, so an older view
    // going away leaves a newer one connected.
    Q_INVOKABLE void attach(QObject *view);
    Q_INVOKABLE void detach(QObject *view);
    [[nodiscard]] bool isAttached() const { return !_view.isNull(); }
    [[nodiscard]] QRectF frameRect() const { return _frameRect; }
    void setFrameRect(const QRectF &rect)
    {
        if (_frameRect == rect)
            return;
        _frameRect = rect;
        Q_EMIT frameRectChanged();
    }

Q_SIGNALS:
    // Reach the attached self-view only.
    void moveRequested(int corner);
    void sizeToggleRequested();
    void attachedChanged();
    void frameRectChanged();

private:
    void _disconnectView();

    QPointer<QObject> _view;
    QRectF _frameRect;
    QMetaObject::Connection _moveConnection;
    QMetaObject::Connection _sizeConnection;
};

} // namespace tovana
