#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

class AppServices;

// The one router every road into the signed-in app passes (the splash with a
// stored session, the sign-in screen, the e-mail sign-up after phone
// verification). It makes sure credentials are stored, requires a verified
// phone number, starts the background handle generation and then clears the
// navigation stack to a pending party's lobby or to the home container.
// Static only; nothing is reported to the caller.
class PostAuthGate
{
public:
    PostAuthGate() = delete;

    static constexpr auto kDefaultPartyIntent = "make_friends";

    // `context` is the calling screen (its controller): once it is gone no
    // navigation happens. nullptr means there is no screen to outlive. The
    // stored session is read through services, which outlives the gate.
    static QCoro::Task<> navigate(AppServices &services, QObject *context = nullptr);

    // The final step of navigate: a pending party's lobby, else the home container.
    static QCoro::Task<> _navigateToPendingPartyOrHome(AppServices &services, QObject *context, QString token);

    // Starts one throttled handle generation attempt detached from the caller.
    static void _tryAutoGenerateHandleInBackground(const QString &userId, const QString &token);
    // The same for the stored session, when both credentials are there.
    static QCoro::Task<> retryHandleAutoGenIfNeeded();

    // The phone screen's back action when the gate opened it: sign out and
    // start over at sign-in.
    static QCoro::Task<> _signOutFromPhoneVerification(AppServices &services, QObject *context);
};

} // namespace tovana
