/*
 * Builds the waiting screen's controller once the page's properties are set, and takes it down
 * with the page. The setters only store what the page gives; componentComplete turns that into a
 * controller, announces it, starts it and routes back presses to it. The destructor undoes this in
 * reverse, starting with the back handler.
 */
#include "matchmaking_waiting_model.h"

#include "call/video_chat_api.h"
#include "foundation/app_services.h"
#include "matchmaking/matchmaking_service.h"
#include "platform/back_button_dispatcher.h"
#include "shell/app_navigator.h"

using namespace Qt::StringLiterals;

namespace tovana {

MatchmakingWaitingModel::MatchmakingWaitingModel(QObject *parent)
    : QObject(parent)
    , _api(std::make_unique<VideoChatApi>())
    , _peepViewer(std::make_unique<MeetingPeepViewer>(MeetingPlatform::instance()))
{
}

MatchmakingWaitingModel::~MatchmakingWaitingModel()
{
    if (_backInterceptor)
        BackButtonDispatcher::instance().remove(*_backInterceptor);
    // The controller leaves the queue through the service on disposal, so it
    // goes first; the api outlives both.
    if (_controller)
        _controller->dispose();
    _controller.reset();
}

void MatchmakingWaitingModel::setServices(AppServices *services)
{
    // The controller is built from these services and keeps a reference to them, so a change after
    // that is ignored without a signal.
    if (_controller || _services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void MatchmakingWaitingModel::setArguments(const QVariantMap &arguments)
{
    if (_controller || _arguments == arguments)
        return;
    _arguments = arguments;
    Q_EMIT argumentsChanged();
}

void MatchmakingWaitingModel::componentComplete()
{
    // A missing entry or an object of another type gives null here, which the controller takes as
    // having no queue.
    _queue = qobject_cast<MatchmakingService *>(_arguments.value(u"matchmakingService"_s).value<QObject *>());
    auto &services = _services ? *_services : AppServices::current();
    _controller = std::make_unique<MatchmakingWaitingController>(WaitingScreenParams::fromVariant(_arguments), services,
                                                                 *_api, _queue.data(), nullptr, nullptr,
                                                                 _peepViewer.get());
    // Announced before start, so bound views already have the controller when its first state
    // changes arrive.
    Q_EMIT controllerChanged();
    _controller->start();

    auto *navigator = services.navigator();
    if (!navigator || navigator->routes().isEmpty() || navigator->topPage() != u"MatchmakingWaitingScreen"_s)
        return;
    // The id, not the page name, marks this page: if it is route 7 and route 8 opens above it, the
    // handler returns false.
    const int routeId = navigator->routes().constLast().id;
    QPointer<MatchmakingWaitingModel> self(this);
    QPointer<AppNavigator> nav(navigator);
    _backInterceptor = BackButtonDispatcher::instance().add([self, nav, routeId] {
        if (!self || !self->_controller || !nav || nav->routes().isEmpty() || nav->routes().constLast().id != routeId)
            return false;
        self->_controller->backRequested();
        return true;
    });
}

} // namespace tovana
