/*
 * Tracks which of three dialogs is showing and turns their answers into CallEnding coroutines, run
 * detached. The setters change a flag and emit changed() for the view to reread. askToEnd(),
 * partnerLeft() and partnerDisconnected() first consult _callGoing(), so a call on its way out
 * raises no new question. The end dialog takes precedence: while it shows, the call's events open
 * neither partner dialog.
 */
#include "call_dialogs.h"

#include "call/call_roster.h"
#include "platform/detach.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcCallScreen)

CallDialogs::CallDialogs(CallEnding &ending, const CallEndingOptions &options, CallRoster &roster, QObject *parent)
    : QObject(parent)
    , _ending(&ending)
    , _options(options)
    , _roster(&roster)
{
}

bool CallDialogs::_callGoing() const
{
    // A destroyed CallEnding counts as going too, so callers that pass this check can use _ending.
    return _disposed || !_ending || _ending->isEnding() || _ending->isLeaving();
}

void CallDialogs::_setEndShowing(bool showing)
{
    if (_endShowing == showing)
        return;
    _endShowing = showing;
    Q_EMIT changed();
}

void CallDialogs::_setPartnerLeftShowing(bool showing)
{
    if (_partnerLeftShowing == showing)
        return;
    _partnerLeftShowing = showing;
    Q_EMIT changed();
}

void CallDialogs::_setPartnerDisconnectedShowing(bool showing)
{
    // Unlike the other two setters this one emits even when the value stays the same.
    _partnerDisconnectedShowing = showing;
    Q_EMIT changed();
}

QString CallDialogs::endPartnerName() const
{
    // A one-on-one call is with the partner it was matched with; a group or
    // party call is with the others in it, as the roster names them.
    const auto partner = _options.partnerName.value_or(QString());
    // A one-on-one call without a partner name falls through to the roster's names.
    if (!_options.isGroupRoom && !partner.isEmpty())
        return partner;
    QStringList names;
    if (_roster) {
        for (const auto &p : _roster->participants()) {
            if (!p.isLocal && !p.name.isEmpty())
                names.append(p.name);
        }
    }
    if (names.isEmpty())
        return _options.isGroupRoom ? u"your group"_s : u"your partner"_s;
    constexpr int kShown = 3;
    // Five names A to E leave more = 2 and give "A, B, C and 2 more".
    if (names.size() > kShown) {
        const auto more = names.size() - kShown;
        names = names.mid(0, kShown);
        return names.join(u", "_s) + u" and %1 more"_s.arg(more);
    }
    if (names.size() == 1)
        return names.constFirst();
    // The last name is taken off before joining: A, B, C gives "A, B and C", and two names give "A
    // and B".
    const auto last = names.takeLast();
    return names.join(u", "_s) + u" and "_s + last;
}

QString CallDialogs::partnerDisplayName() const
{
    QString name;
    // Outside real mode the name is the roster's first entry, used only when at least two are
    // present; an empty name becomes "Partner".
    if (_options.isRealMode())
        name = _options.partnerName.value_or(QString());
    else if (_roster && _roster->count() >= 2)
        name = _roster->participants().constFirst().name;
    return name.isEmpty() ? u"Partner"_s : name;
}

void CallDialogs::askToEnd(bool skipConfirmation)
{
    if (_callGoing())
        return;
    if (_options.isDMCall || skipConfirmation) {
        detach(_ending->endCall(), lcCallScreen());
        return;
    }
    // The end question replaces the partner-left one, so the two are not shown over each other.
    _setPartnerLeftShowing(false);
    _setEndShowing(true);
}

void CallDialogs::answerEnd(const QString &answer)
{
    _setEndShowing(false);
    // "stay", an empty answer or an unknown one only closes the dialog.
    if (answer == "nextMatch"_L1)
        detach(_ending->endCall(), lcCallScreen());
    else if (answer == "exitHome"_L1)
        detach(_ending->exitToHome(), lcCallScreen());
}

void CallDialogs::findSomeoneNew()
{
    _setPartnerLeftShowing(false);
    detach(_ending->requeueForMatchmaking(), lcCallScreen());
}

void CallDialogs::leaveAfterPartnerLeft()
{
    _setPartnerLeftShowing(false);
    detach(_ending->endCall(SessionEndReason::leftEarly), lcCallScreen());
}

void CallDialogs::endDisconnected()
{
    detach(_ending->endCall(SessionEndReason::disconnected), lcCallScreen());
}

void CallDialogs::keepWaiting()
{
    // Only the dialog goes; the call continues, and another partnerDisconnected() can raise it
    // again.
    _setPartnerDisconnectedShowing(false);
    Q_EMIT snackBarRequested(u"Waiting for your partner to reconnect..."_s, u"info"_s);
}

void CallDialogs::endAfterPartnerDisconnected()
{
    _setPartnerDisconnectedShowing(false);
    endDisconnected();
}

void CallDialogs::partnerLeft()
{
    if (_callGoing())
        return;
    // In a room of several the call ends once no one else remains.
    if (_options.isGroupRoom) {
        detach(_ending->endCall(), lcCallScreen());
        return;
    }
    showPartnerLeft();
}

void CallDialogs::partnerDisconnected()
{
    if (_callGoing() || _endShowing)
        return;
    _setPartnerDisconnectedShowing(true);
}

void CallDialogs::partnerReconnected()
{
    // The dialog may already be closed through keepWaiting(), but the return is announced either
    // way.
    if (_partnerDisconnectedShowing)
        _setPartnerDisconnectedShowing(false);
    Q_EMIT snackBarRequested(partnerDisplayName() + u" is back"_s, u"success"_s);
}

void CallDialogs::showPartnerLeft()
{
    if (!_endShowing)
        _setPartnerLeftShowing(true);
}

void CallDialogs::showPartnerDisconnected()
{
    // Skips the checks partnerDisconnected() makes, so it shows even over the end dialog.
    _setPartnerDisconnectedShowing(true);
}

} // namespace tovana
