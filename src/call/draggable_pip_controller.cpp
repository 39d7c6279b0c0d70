/*
 * Turns corner and size requests into signals and connects those, by method signature looked up at
 * run time, to the one view attached. Attaching a second view first cuts the connections of the
 * earlier one, and the weak pointer to the current view decides whether a request is emitted at
 * all.
 */
#include "draggable_pip_controller.h"

#include <QLoggingCategory>
#include <QMetaMethod>

Q_LOGGING_CATEGORY(lcPiP, "tovana.call.pip")

namespace tovana {

void DraggablePiPController::moveToCorner(int corner)
{
    if (_view)
        Q_EMIT moveRequested(corner);
}

void DraggablePiPController::toggleSize()
{
    if (_view)
        Q_EMIT sizeToggleRequested();
}

void DraggablePiPController::attach(QObject *view)
{
    if (_view == view)
        return;
    // Done before the new connections overwrite the stored handles; otherwise the earlier view
    // would go on reacting to requests.
    _disconnectView();
    _view = view;
    if (view) {
        const auto *meta = view->metaObject();
        // The signature has to match exactly or the index is -1; a QML function needs its
        // parameter typed as int, as an untyped one is registered with a QVariant.
        const int move = meta->indexOfMethod("snapToCorner(int)");
        const int size = meta->indexOfMethod("toggleSize()");
        if (move < 0 || size < 0)
            qCWarning(lcPiP) << "self-view lacks snapToCorner(int) or toggleSize()";
        if (move >= 0)
            _moveConnection = connect(this, QMetaMethod::fromSignal(&DraggablePiPController::moveRequested), view,
                                      meta->method(move));
        if (size >= 0)
            _sizeConnection = connect(this, QMetaMethod::fromSignal(&DraggablePiPController::sizeToggleRequested), view,
                                      meta->method(size));
    }
    Q_EMIT attachedChanged();
}

void DraggablePiPController::detach(QObject *view)
{
    // A view destroyed while attached has already cleared the pointer and
    // its connections.
    if (_view.isNull()) {
        // The pointer clears itself silently when the view dies, so this is where bindings on the
        // attached property learn of it.
        Q_EMIT attachedChanged();
        return;
    }
    if (_view != view)
        return;
    _disconnectView();
    _view.clear();
    Q_EMIT attachedChanged();
}

void DraggablePiPController::_disconnectView()
{
    // Disconnecting an empty or already broken handle does nothing, so this can run in any state.
    disconnect(_moveConnection);
    disconnect(_sizeConnection);
}

} // namespace tovana
