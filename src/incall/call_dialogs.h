#pragma once

#include "call/call_ending.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace tovana {

class CallRoster;

// The three questions the call screen puts over a call — whether to end it,
// what to do now that the partner left, whether to wait for a partner whose
// connection broke — and their answers, each a way out through CallEnding.
// Nothing is asked once the call is ending or the page is going.
class CallDialogs : public QObject
{
    Q_OBJECT
public:
    CallDialogs(CallEnding &ending, const CallEndingOptions &options, CallRoster &roster, QObject *parent = nullptr);

    // The page is going: no further question.
    void setDisposed() { _disposed = true; }

    [[nodiscard]] bool isEndShowing() const { return _endShowing; }
    [[nodiscard]] bool isPartnerLeftShowing() const { return _partnerLeftShowing; }
    [[nodiscard]] bool isPartnerDisconnectedShowing() const { return _partnerDisconnectedShowing; }
    // Whom the end dialog's round was with: the partner, or the others of a
    // group or party call.
    [[nodiscard]] QString endPartnerName() const;
    [[nodiscard]] QString partnerDisplayName() const;
    [[nodiscard]] QString partnerLeftTitle() const { return partnerDisplayName() + QStringLiteral(" left the call"); }
    [[nodiscard]] QString partnerDisconnectedTitle() const
    {
        return partnerDisplayName() + QStringLiteral(" lost connection");
    }

    // The end button: a direct call (or skipConfirmation) ends at once.
    void askToEnd(bool skipConfirmation);
    // "nextMatch", "stay" or "exitHome" (or empty when it closed without one).
    void answerEnd(const QString &answer);
    void findSomeoneNew();
    void leaveAfterPartnerLeft();
    void endDisconnected();
    void keepWaiting();
    void endAfterPartnerDisconnected();

    // What the call reports.
    void partnerLeft();
    void partnerDisconnected();
    void partnerReconnected();
    // The developer sheet's: the dialogs without the events.
    void showPartnerLeft();
    void showPartnerDisconnected();

Q_SIGNALS:
    void changed();
    void snackBarRequested(const QString &message, const QString &kind);

private:
    [[nodiscard]] bool _callGoing() const;
    void _setEndShowing(bool showing);
    void _setPartnerLeftShowing(bool showing);
    void _setPartnerDisconnectedShowing(bool showing);

    QPointer<CallEnding> _ending;
    const CallEndingOptions _options;
    QPointer<CallRoster> _roster;
    bool _disposed = false;
    bool _endShowing = false;
    bool _partnerLeftShowing = false;
    bool _partnerDisconnectedShowing = false;
};

} // namespace tovana
