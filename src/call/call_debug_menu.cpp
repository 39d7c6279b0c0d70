/*
 * Turns the debug menu's action names into effects on a call. Connection and own-device actions go
 * straight to the controller, participant actions edit the roster, and dialogs, panels and layouts
 * are only requested through signals for the view to carry out. The controller and the roster may
 * each be missing, and the actions that need them then do nothing.
 */
#include "call_debug_menu.h"

#include "call_roster.h"
#include "video_room_controller.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcCallDebug, "tovana.call.debug")

CallDebugMenu::CallDebugMenu(VideoRoomController *controller, CallRoster *roster, QObject *parent)
    : QObject(parent)
    , _controller(controller)
    , _roster(roster)
{
    if (_roster)
        connect(_roster, &CallRoster::changed, this, &CallDebugMenu::summaryChanged);
    if (_controller)
        connect(this, &CallDebugMenu::callDurationRequested, _controller, &VideoRoomController::setCallDuration);
}

// Records the layout in use for the summary. A layout request from this menu does not change it;
// the summary follows once the new mode is set here.
void CallDebugMenu::setLayoutMode(const QString &mode)
{
    if (_layoutMode == mode)
        return;
    _layoutMode = mode;
    Q_EMIT summaryChanged();
}

// Two people in the grid give "Current: 2 participants, grid layout"; without a roster the count
// is 0.
QString CallDebugMenu::summary() const
{
    return u"Current: "_s + QString::number(_roster ? _roster->count() : 0) + u" participants, "_s + _layoutMode
           + u" layout"_s;
}

void CallDebugMenu::run(const QString &action)
{
    qCDebug(lcCallDebug) << "🛠 Debug menu:" << action;
    // Branches that use the controller also test c, so without one they fail to match and the
    // action falls through the chain without effect.
    auto *c = _controller.data();
    if (action == "timer5s"_L1) {
        Q_EMIT callDurationRequested(5);
    } else if (action == "timer30s"_L1) {
        Q_EMIT callDurationRequested(30);
    } else if (action == "timer5min"_L1) {
        Q_EMIT callDurationRequested(300);
    } else if (action == "extensionModal"_L1) {
        Q_EMIT extensionModalRequested();
    } else if (action == "timesUp"_L1) {
        // Calls have no time limit: nothing to do.
    } else if (action == "partnerDisconnected"_L1) {
        Q_EMIT partnerDisconnectedDialogRequested();
    } else if (action == "partnerLeft"_L1) {
        Q_EMIT partnerLeftDialogRequested();
    } else if (action == "partnerExtends"_L1) {
        Q_EMIT snackBarRequested(u"Partner extended! Modal will close if open."_s);
    } else if (action == "disconnect"_L1 && c) {
        c->startReconnecting();
    } else if (action == "restore"_L1 && c) {
        // Restoring applies only while a reconnect is under way.
        if (c->isReconnecting())
            c->stopReconnecting();
    } else if (action == "qualityExcellent"_L1 && c) {
        c->setConnectionQuality(VideoRoomController::ConnectionQuality::excellent);
    } else if (action == "qualityFair"_L1 && c) {
        c->setConnectionQuality(VideoRoomController::ConnectionQuality::fair);
    } else if (action == "qualityPoor"_L1 && c) {
        c->setConnectionQuality(VideoRoomController::ConnectionQuality::poor);
    } else if (action == "toggleMyMic"_L1 && c) {
        c->setMicEnabled(!c->isMicEnabled());
    } else if (action == "toggleMyVideo"_L1 && c) {
        c->setVideoEnabled(!c->isVideoEnabled());
    } else if (action == "togglePartnerMic"_L1) {
        _togglePartner(true);
    } else if (action == "togglePartnerVideo"_L1) {
        _togglePartner(false);
    } else if (action == "endCallModal"_L1) {
        Q_EMIT endCallDialogRequested();
    } else if (action == "optionsModal"_L1) {
        Q_EMIT optionsRequested();
    } else if (action == "toggleCaptions"_L1 || action == "toggleAIAssistant"_L1 || action == "toggleMessages"_L1) {
        // The action name travels with the signal, so one signal serves all three toggles and the
        // receiver tells them apart.
        Q_EMIT flagToggleRequested(action);
    } else if (action == "reactionsPicker"_L1 || action == "conversationHistory"_L1) {
        Q_EMIT panelRequested(action);
    } else if (action == "layoutPip"_L1) {
        _usePipWithTwo();
    } else if (action == "layoutGrid"_L1) {
        Q_EMIT layoutRequested(u"grid"_s);
    } else if (action == "layoutSplit"_L1) {
        Q_EMIT layoutRequested(u"split"_s);
    } else if (action == "addParticipant"_L1) {
        _addParticipant();
    } else if (action == "removeParticipant"_L1) {
        _removeParticipant();
    }
}

void CallDebugMenu::_togglePartner(bool microphone)
{
    if (!_roster || _roster->count() == 0)
        return;
    // Works on a local list and hands it back whole, so the roster changes through replace() and
    // not behind its back.
    auto list = _roster->participants();
    // The first participant stands for the partner, and the count check above guarantees there is
    // one.
    auto &first = list.first();
    if (microphone)
        first.isMicOn = !first.isMicOn;
    else
        first.isVideoOn = !first.isVideoOn;
    _roster->replace(list);
}

// Brings the roster to exactly two before asking for picture-in-picture. With one participant the
// whole list is replaced by the first two samples, with four the first two stay, and with two
// nothing is replaced. The layout is requested even without a roster.
void CallDebugMenu::_usePipWithTwo()
{
    if (_roster) {
        const auto &sample = CallRoster::sampleParticipants();
        if (_roster->count() < 2)
            _roster->replace(sample.mid(0, 2));
        else if (_roster->count() > 2)
            _roster->replace(_roster->participants().mid(0, 2));
    }
    Q_EMIT layoutRequested(u"pip"_s);
}

void CallDebugMenu::_addParticipant()
{
    if (!_roster || _roster->count() >= CallRoster::kMaxParticipants)
        return;
    auto list = _roster->participants();
    // The index is the size before the append, so going from two to three adds the sample at index
    // 2. The sample list must therefore hold at least kMaxParticipants entries.
    list.append(CallRoster::sampleParticipants().at(list.size()));
    _roster->replace(list);
    // From the third participant on, the grid is requested; growing from one to two leaves the
    // layout alone.
    if (list.size() > 2)
        Q_EMIT layoutRequested(u"grid"_s);
}

void CallDebugMenu::_removeParticipant()
{
    // Two is the floor, so removal works only from three upwards.
    if (!_roster || _roster->count() <= 2)
        return;
    auto list = _roster->participants();
    list.removeLast();
    _roster->replace(list);
    // Going from three to two returns to picture-in-picture, while four to three keeps the current
    // layout.
    if (list.size() == 2)
        Q_EMIT layoutRequested(u"pip"_s);
}

} // namespace tovana
