/*
 * Serves a lobby's invite sheet from two sources: the friend list kept by FriendRequestService,
 * and two sets of user ids held here, one for invitations under way and one for those already
 * invited. friends() is rebuilt from them on each read, so a change to the list, the search or
 * either set is announced with friendsChanged. The list reads empty until start() or loadFriends()
 * has run. Network work runs in coroutines that check, after waiting, that the controller is alive
 * and not disposed before they touch it.
 */
#include "party_invite_sheet_controller.h"

#include "foundation/party_service.h"
#include "friends/friend_request_service.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/share_service.h"
#include "shell/deep_link_service.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcInviteSheet, "tovana.parties.invitesheet")

PartyInviteSheetController::PartyInviteSheetController(QObject *parent)
    : QObject(parent)
{
}

PartyInviteSheetController::~PartyInviteSheetController()
{
    dispose();
}

void PartyInviteSheetController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    // The old service may live on after the switch, so its connection goes first; otherwise its
    // changes would still be passed on from here.
    if (_services)
        disconnect(&FriendRequestService::of(*_services), nullptr, this, nullptr);
    _services = services;
    if (_services) {
        connect(&FriendRequestService::of(*_services), &FriendRequestService::friendsChanged, this, [this] {
            if (!_disposed)
                Q_EMIT friendsChanged();
        });
    }
    Q_EMIT servicesChanged();
    Q_EMIT friendsChanged();
}

const QList<FriendInfo> &PartyInviteSheetController::_friends() const
{
    // Static, so the returned reference stays valid when there is no service or the sheet has not
    // started.
    static const QList<FriendInfo> none;
    // Nothing shows before the sheet asked for the list.
    return _services && _started ? FriendRequestService::of(*_services).friends() : none;
}

// Ignores the search, so it stays true when there are friends but none matches the query.
bool PartyInviteSheetController::hasFriends() const
{
    return !_friends().isEmpty();
}

void PartyInviteSheetController::setToken(const QString &token)
{
    if (_token == token)
        return;
    _token = token;
    Q_EMIT inputsChanged();
}

void PartyInviteSheetController::setPartyId(const QString &partyId)
{
    if (_partyId == partyId)
        return;
    _partyId = partyId;
    Q_EMIT inputsChanged();
}

void PartyInviteSheetController::setShareCode(const QString &shareCode)
{
    if (_shareCode == shareCode)
        return;
    _shareCode = shareCode;
    Q_EMIT inputsChanged();
}

QStringList PartyInviteSheetController::invitedUserIds() const
{
    return QStringList(_invitedIds.cbegin(), _invitedIds.cend());
}

void PartyInviteSheetController::setInvitedUserIds(const QStringList &ids)
{
    // Taken once, as the sheet opens; later it keeps its own.
    if (_started)
        return;
    _invitedIds = QSet<QString>(ids.cbegin(), ids.cend());
    Q_EMIT friendsChanged();
}

void PartyInviteSheetController::setSearchQuery(const QString &query)
{
    // Kept in lower case for the comparison in friends(); going from "Ann" to "ANN" is therefore
    // no change and emits nothing.
    const QString lowered = query.toLower();
    if (_searchQuery == lowered)
        return;
    _searchQuery = lowered;
    Q_EMIT searchQueryChanged();
    Q_EMIT friendsChanged();
}

QVariantList PartyInviteSheetController::friends() const
{
    QVariantList list;
    for (const auto &f : _friends()) {
        const QString name = f.displayName();
        if (!_searchQuery.isEmpty() && !name.toLower().contains(_searchQuery))
            continue;
        // An id under way is looked up first, then one already invited; an id in neither set can
        // still be invited.
        const QString state = _invitingIds.contains(f.userId)  ? u"inviting"_s
                              : _invitedIds.contains(f.userId) ? u"invited"_s
                                                               : u"invite"_s;
        list.append(QVariantMap{{u"userId"_s, f.userId},
                                {u"displayName"_s, name},
                                {u"initial"_s, name.isEmpty() ? u"?"_s : name.left(1).toUpper()},
                                {u"avatarUrl"_s, f.avatarUrl.value_or(QString())},
                                {u"state"_s, state}});
    }
    return list;
}

// An empty result means there is nothing to offer: copyLink() and share() stop on it.
QString PartyInviteSheetController::joinLink(const QString &host, const QString &shareCode)
{
    // Only a code the link receiver would take back goes into a link.
    if (shareCode.isEmpty() || !DeepLinkService::isValidShareCode(shareCode))
        return {};
    return u"https://"_s + host + u"/join/"_s + shareCode;
}

QString PartyInviteSheetController::shareLink() const
{
    return joinLink(DeepLinkService::webAppHost(), _shareCode);
}

// Made on first use and then kept. It dereferences _services, which inviteFriend() checks before
// it starts invite().
PartyService &PartyInviteSheetController::_partyService()
{
    if (!_parties)
        _parties = std::make_unique<PartyService>(*_services);
    return *_parties;
}

void PartyInviteSheetController::start()
{
    // A call without services leaves _started down, so a later call can still load.
    if (_started || !_services)
        return;
    _started = true;
    detach(loadFriends(), lcInviteSheet());
}

QCoro::Task<> PartyInviteSheetController::loadFriends()
{
    // Raised here too for callers that skip start(), because _friends() gives nothing until it is
    // up.
    _started = true;
    QPointer<PartyInviteSheetController> self(this);
    if (!_services)
        co_return;
    // The list itself is the service's; a failure leaves it as it was and
    // nothing else is said.
    auto answer = FriendRequestService::of(*_services).getFriends(_token);
    // The answer is not read: friends() takes the list from the service, so only the loading flag
    // and the signals are left to do.
    co_await std::move(answer);
    if (!self || _disposed)
        co_return;
    _isLoadingFriends = false;
    Q_EMIT isLoadingFriendsChanged();
    Q_EMIT friendsChanged();
}

void PartyInviteSheetController::inviteFriend(const QString &userId, const QString &displayName)
{
    if (!_services || _disposed)
        return;
    detach(invite(userId, displayName), lcInviteSheet());
}

// The strings are taken by value because the coroutine can outlast the caller's own.
QCoro::Task<> PartyInviteSheetController::invite(QString userId, QString displayName)
{
    if (_invitedIds.contains(userId) || _invitingIds.contains(userId)) {
        qCDebug(lcInviteSheet) << "🎉 _inviteFriend: Already invited or inviting" << userId;
        co_return;
    }
    if (userId.isEmpty() || _partyId.isEmpty())
        co_return;
    Q_UNUSED(displayName);
    qCDebug(lcInviteSheet).noquote() << u"🎉 _inviteFriend: Inviting (userId: "_s + userId + u") to party "_s + _partyId;
    QPointer<PartyInviteSheetController> self(this);
    // Entered before the wait, so a second tap stops at the check above and the row reads
    // "inviting" meanwhile.
    _invitingIds.insert(userId);
    Q_EMIT friendsChanged();
    const bool sent = co_await _partyService().inviteToParty(userId, _partyId, _token);
    qCDebug(lcInviteSheet).noquote() << u"🎉 _inviteFriend: Result for "_s + userId + u": "_s
                                            + (sent ? u"SUCCESS"_s : u"FAILED"_s);
    if (!self || _disposed)
        co_return;
    // After a failure the id is in neither set, so the row goes back to "invite" and can be tried
    // again.
    _invitingIds.remove(userId);
    if (sent)
        _invitedIds.insert(userId);
    Q_EMIT friendsChanged();
    if (sent)
        Q_EMIT invited(userId);
}

void PartyInviteSheetController::copyLink()
{
    const QString link = shareLink();
    // copyText() is tested last, so nothing is copied without a link, without services or after
    // disposal; if it returns false the mark stays off.
    if (link.isEmpty() || !_services || _disposed || !_services->shareService().copyText(link))
        return;
    _copied = true;
    Q_EMIT copiedChanged();
    // Each copy starts its own timer; the first to fire clears the mark.
    _services->clock().singleShot(kCopiedMs, this, [this] {
        // Copies at 0 and 1500 ms set timers for 2000 and 3500 ms: the first clears the mark, the
        // second finds it off and emits nothing.
        if (_disposed || !_copied)
            return;
        _copied = false;
        Q_EMIT copiedChanged();
    });
}

void PartyInviteSheetController::share()
{
    const QString link = shareLink();
    if (link.isEmpty() || !_services || _disposed)
        return;
    _services->shareService().share(u"Join my party on Tovana! "_s + link, u"Join my Tovana party"_s);
}

// Nothing lowers the flag again, so a disposed controller cannot serve another opening.
void PartyInviteSheetController::dispose()
{
    _disposed = true;
}

} // namespace tovana
