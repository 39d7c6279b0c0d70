#pragma once

#include "foundation/app_services.h"
#include "matchmaking_waiting_controller.h"
#include "meeting_peep_viewer.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <memory>
#include <optional>

namespace tovana {

class AppServices;
class VideoChatApi;

// Lets the views name the controller's type and its states.
struct MatchmakingWaitingControllerForeign
{
    Q_GADGET
    QML_FOREIGN(tovana::MatchmakingWaitingController)
    QML_NAMED_ELEMENT(MatchmakingWaitingController)
    QML_UNCREATABLE("Made by MatchmakingWaitingModel")
};

struct MeetingPeepViewerForeign
{
    Q_GADGET
    QML_FOREIGN(tovana::MeetingPeepViewer)
    QML_NAMED_ELEMENT(MeetingPeepViewer)
    QML_UNCREATABLE("Made by MatchmakingWaitingModel")
};

// The waiting screen page's owner of its controller: builds it from the
// navigator's arguments (the queue service comes as "matchmakingService",
// absent for the party and mock entries) once the page is complete.
class MatchmakingWaitingModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QVariantMap arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    Q_PROPERTY(tovana::MatchmakingWaitingController *controller READ controller NOTIFY controllerChanged)
    // The partner's live video while their decision is pending; the page
    // gives it the sink of its video output.
    Q_PROPERTY(tovana::MeetingPeepViewer *peepViewer READ peepViewer CONSTANT)

public:
    explicit MatchmakingWaitingModel(QObject *parent = nullptr);
    ~MatchmakingWaitingModel() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap arguments() const { return _arguments; }
    void setArguments(const QVariantMap &arguments);
    [[nodiscard]] MatchmakingWaitingController *controller() const { return _controller.get(); }
    [[nodiscard]] MeetingPeepViewer *peepViewer() const { return _peepViewer.get(); }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void servicesChanged();
    void argumentsChanged();
    void controllerChanged();

private:
    QPointer<AppServices> _services;
    QVariantMap _arguments;
    std::unique_ptr<VideoChatApi> _api;
    QPointer<MatchmakingService> _queue;
    // Outlives the controller, which stops it on disposal.
    std::unique_ptr<MeetingPeepViewer> _peepViewer;
    std::unique_ptr<MatchmakingWaitingController> _controller;
    // Escape reaches the controller's back while this page is on top, as
    // the page's own back would, rather than the navigator popping it.
    std::optional<int> _backInterceptor;
};

} // namespace tovana
