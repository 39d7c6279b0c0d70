/*
 * Handles a call's extension from both sides: the local choice is recorded, and the partner's
 * arrives as a JSON message. handleExtensionMessage() records what the partner chose, tries for a
 * friend connection when both chose unlimited, and applies the extension if it covers both. The
 * friend status is read from the backend before any friendship is announced. Coroutines hold a
 * QPointer to this object because it may be gone when a reply comes, and the notice text they set
 * is shown until a timer hides it.
 */
#include "call_extension.h"

#include "foundation/api_error.h"
#include "friends/friend_request_service.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCallExtension, "tovana.call.extension")

namespace tovana {

namespace {
// Compared with the message's extensionType, so this and the next value must match what the
// partner's side sends.
const QString kFifteenMinutes = QStringLiteral("fifteenMinutes");
const QString kUnlimited = QStringLiteral("unlimited");
const QString kFriendRequestMessage = QStringLiteral("We had a great video chat! Let's stay connected.");
const QString kFriendRequestSource = QStringLiteral("extension_unlimited");
const QString kFriendRequestFailed = QStringLiteral(
    "Extended, but friend request failed. Try again from their profile.");
const QString kNowFriends = QStringLiteral("You're now friends!");
const QString kRequestReceived = QStringLiteral("Friend request received!");
const QString kPartnerSentRequest = QStringLiteral("Your match sent you a friend request!");
const QString kExtendedForBoth = QStringLiteral("Your match extended the call for both of you!");
const QString kNoTimeLimit = QStringLiteral("Your match wants to keep talking!");

// The extension's kind as the log shows it; the partner writes it.
QString extensionTypeForLog(const QString &type)
{
    // Only the two known kinds are logged as written; anything else shows just its length, so
    // "abc" becomes "<3 chars>".
    return type == kFifteenMinutes || type == kUnlimited ? type : QStringLiteral("<%1 chars>").arg(type.size());
}
} // namespace

CallExtension::CallExtension(Clock &clock, FriendRequestService &friends, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _friends(friends)
{
}

void CallExtension::setLocalChoseUnlimited(bool chose)
{
    if (_localChoseUnlimited == chose)
        return;
    _localChoseUnlimited = chose;
    Q_EMIT changed();
}

void CallExtension::handleUserExtendChoice(bool friendRequest)
{
    // Stays set until a timed extension is applied, which clears it again.
    _wasExtended = true;
    Q_EMIT changed();
    Q_EMIT snackBarRequested(friendRequest ? QStringLiteral("You want to connect!")
                                           : QStringLiteral("You want more time!"));
}

void CallExtension::handleExtensionMessage(const QJsonObject &data)
{
    const auto typeValue = data.value(QStringLiteral("extensionType"));
    // A missing or non-boolean value counts as false, so the extension is then taken as the
    // partner's alone.
    const bool coverBoth = data.value(QStringLiteral("coverBoth")).toBool(false);
    // A type that is not a string reads as empty here and is logged as "<0 chars>" before the
    // message is dropped.
    qCInfo(lcCallExtension).noquote() << "Partner extension:" << extensionTypeForLog(typeValue.toString())
                                      << "coverBoth:" << coverBoth;
    if (!typeValue.isString())
        return;
    const auto type = typeValue.toString();

    // Gathers the changes so that changed() is emitted once for the message, and not at all when
    // it repeats choices already known.
    bool changedAny = false;
    if (coverBoth && !_partnerExtendedForBoth) {
        _partnerExtendedForBoth = true;
        changedAny = true;
    } else if (!coverBoth && !_partnerExtended) {
        _partnerExtended = true;
        changedAny = true;
    }
    if (type == kUnlimited && !_partnerChoseUnlimited) {
        _partnerChoseUnlimited = true;
        changedAny = true;
    }
    if (changedAny)
        Q_EMIT changed();

    // Comes before the coverBoth test, because two unlimited choices lead to a friend connection
    // even if the partner extended only for themselves.
    if (type == kUnlimited && _localChoseUnlimited && !_friendRequestSent && !_friendRequestInFlight)
        detach(_createFriendConnection(), lcCallExtension());

    // A partner who extended only for themselves changes nothing here.
    if (!coverBoth)
        return;
    if (type == kFifteenMinutes) {
        _applyExtension(15);
        Q_EMIT snackBarRequested(kExtendedForBoth);
    } else if (type == kUnlimited) {
        detach(_partnerUnlimited(), lcCallExtension());
    } else {
        // An unknown kind is announced, but no extension is applied.
        Q_EMIT snackBarRequested(kExtendedForBoth);
    }
}

QCoro::Task<> CallExtension::_partnerUnlimited()
{
    QPointer<CallExtension> self(this);
    // The partner's message says a friend request came with it; only the
    // backend can say whether one exists.
    const auto status = co_await _confirmedRequestStatus();
    if (!self)
        co_return;
    if (status == u"accepted") {
        _isFriend = true;
        _applyExtension(kUnlimitedMinutes, kNowFriends);
        Q_EMIT snackBarRequested(kNowFriends);
    } else if (status == u"pending") {
        _applyExtension(kUnlimitedMinutes, kRequestReceived);
        Q_EMIT snackBarRequested(kPartnerSentRequest);
    } else {
        // Reached with no request, another status or a failed lookup: the call is still extended,
        // and the text claims no friendship.
        _applyExtension(kUnlimitedMinutes, kNoTimeLimit);
        Q_EMIT snackBarRequested(kExtendedForBoth);
    }
}

void CallExtension::_applyExtension(int minutes, const QString &unlimitedMessage)
{
    // Unlimited neither raises the count nor emits roundExtended(). A timed extension does both,
    // with the length in seconds: 15 minutes is reported as 900. unlimitedMessage is used only in
    // the first branch.
    if (minutes >= kUnlimitedMinutes) {
        _isUnlimited = true;
        _extensionSuccessIsUnlimited = true;
        _extensionSuccessMessage = unlimitedMessage;
    } else {
        ++_extensionCount;
        // The new length replaces the old one; calls run untimed, so it is
        // only the reported length.
        Q_EMIT roundExtended(qint64(minutes) * 60);
        _wasExtended = false;
        _extensionSuccessIsUnlimited = false;
        _extensionSuccessMessage = QStringLiteral("Your match added %1 minutes for both of you!").arg(minutes);
    }
    _showExtensionSuccess = true;
    Q_EMIT changed();

    // Created on the first extension and reused, so the timeout is connected only once.
    if (!_noticeTimer) {
        _noticeTimer = _clock.createTimer(this);
        connect(_noticeTimer, &ClockTimer::timeout, this, [this] {
            _showExtensionSuccess = false;
            Q_EMIT changed();
        });
    }
    // Restarted, so a second extension during the notice gets the full display time.
    _noticeTimer->stop();
    _noticeTimer->start(kNoticeMs);

    // After a pause the partner's video may not come back by itself.
    if (_isRealMode)
        _clock.singleShot(kVideoRefreshDelayMs, this, [this] { Q_EMIT partnerVideoRefreshRequested(); });
}

QCoro::Task<> CallExtension::_createFriendConnection()
{
    if (_matchedUserId.isEmpty() || _token.isEmpty()) {
        qCInfo(lcCallExtension) << "No partner or session for a friend connection";
        co_return;
    }
    QPointer<CallExtension> self(this);
    if (_localChoseUnlimited && _partnerChoseUnlimited) {
        // Partners the backend already lists as accepted need no request, so this ends here.
        const bool friends = co_await _autoFriendUsers();
        if (!self || friends)
            co_return;
    }
    // Checked again although the caller did so, because another run may have sent a request during
    // the wait above.
    if (_friendRequestSent || _friendRequestInFlight) {
        qCInfo(lcCallExtension) << "Friend request already sent in this call";
        co_return;
    }
    // A second extension message while the request is on its way must not
    // send another.
    _friendRequestInFlight = true;
    const auto response = co_await _friends.sendRequest(_matchedUserId, _token, kFriendRequestMessage,
                                                        kFriendRequestSource);
    if (!self)
        co_return;
    // Cleared on failure as well, so a later extension message can try again; _friendRequestSent
    // is what blocks for good.
    _friendRequestInFlight = false;
    // Success without data counts as a failure, since there is no request to point to.
    if (response.isSuccess() && response.data()) {
        qCInfo(lcCallExtension) << "Friend request sent:" << response.data()->requestId;
        _friendRequestSent = true;
        Q_EMIT changed();
        co_return;
    }
    const auto text = response.errorMessage().value_or(QStringLiteral("Unknown error"));
    qCWarning(lcCallExtension) << "Friend request failed:" << text;
    // The weekly limit's own words say when it resets; any other failure reads the same.
    _setNoticeMessage(response.reason() == ApiError::Reason::WeeklyLimit ? text : kFriendRequestFailed);
}

QCoro::Task<bool> CallExtension::_autoFriendUsers()
{
    QPointer<CallExtension> self(this);
    const auto status = co_await _confirmedRequestStatus();
    if (!self)
        co_return false;
    // A pending request is not enough: the caller then goes on to send one of its own.
    if (status != u"accepted") {
        qCInfo(lcCallExtension) << "Not friends on the backend yet";
        co_return false;
    }
    _isFriend = true;
    _setNoticeMessage(kNowFriends);
    co_return true;
}

QCoro::Task<QString> CallExtension::_confirmedRequestStatus()
{
    // An empty string means the status is not known. A missing id or token, a failed call and a
    // reply without a status all end that way, and callers treat them alike.
    if (_matchedUserId.isEmpty() || _token.isEmpty())
        co_return QString();
    const auto response = co_await _friends.getRequestStatus(_matchedUserId, _token);
    if (!response.isSuccess() || !response.data() || !*response.data()) {
        if (!response.isSuccess())
            qCWarning(lcCallExtension) << "Friend status unavailable:" << response.errorMessage().value_or(QString());
        co_return QString();
    }
    co_return friendRequestStatusText(**response.data());
}

void CallExtension::_setNoticeMessage(const QString &message)
{
    // Changes only the text: it neither shows the notice nor restarts its timer.
    _extensionSuccessMessage = message;
    Q_EMIT changed();
}

} // namespace tovana
