/*
 * Loads the invitations screen and carries out its joins. Opening, pulling to refresh and
 * returning to the page all run the same load, which reads the channels, keeps those whose last
 * message is an invitation, sorts them, asks for each party's status and then hands the model a
 * whole new list. Loads may overlap; a counter lets only the newest one change the list or the
 * indicators. Joins run beside the loads and are tracked by party id rather than by row, so they
 * still match after the list is replaced.
 */
#include "party_invites_controller.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/network_failure.h"
#include "foundation/party_service.h"
#include "foundation/preferences.h"
#include "messages/dm_service.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

#include <utility>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcPartyInvites, "tovana.parties.invites")

using namespace Qt::StringLiterals;

namespace tovana {

PartyInvitesController::PartyInvitesController(QObject *parent)
    : QObject(parent)
{
}

void PartyInvitesController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

// QML has set the declared properties by now, so start() can find the services; the page's own
// call to start() then does nothing.
void PartyInvitesController::componentComplete()
{
    start();
}

void PartyInvitesController::start()
{
    if (_started || !_services)
        return;
    _started = true;
    _services->productAnalytics().track(u"party_invites_screen_opened"_s);
    detach(_loadInvites(), lcPartyInvites());
}

void PartyInvitesController::refresh()
{
    if (!_services)
        return;
    _setRefreshing(true);
    detach(_loadInvites(), lcPartyInvites());
}

void PartyInvitesController::pageActivated()
{
    // std::exchange returns the old value, so the first call only records the showing and later
    // ones load. Services are tested first: a call without them does not count as the first
    // showing.
    if (!_services || !std::exchange(_shown, true))
        return;
    detach(_loadInvites(), lcPartyInvites());
}

QCoro::Task<> PartyInvitesController::_loadInvites()
{
    QPointer<PartyInvitesController> self(this);
    // If load 1 is still waiting when a refresh starts load 2, the counter reads 2, and load 1
    // then ends without touching the list or the indicators.
    const auto generation = ++_loadGeneration;
    // Whatever ends this load, the indicators of the latest one go off.
    const auto settle = [&] {
        // self is tested first because _loadGeneration is a member and the controller may be gone.
        if (self && generation == _loadGeneration) {
            _setLoading(false);
            _setRefreshing(false);
        }
    };
    try {
        auto &preferences = _services->preferences();
        auto fetching = DMService::instance().getChannels();
        const auto channels = co_await std::move(fetching);
        if (!self)
            co_return;
        if (!channels.isSuccess() || !channels.data()) {
            // The list keeps what it showed.
            settle();
            co_return;
        }
        auto readingId = preferences.getUserId();
        const auto userId = (co_await std::move(readingId)).value_or(QString());
        if (!self)
            co_return;

        QList<PartyInviteItem> items;
        for (const auto &channel : channels.data()->channels) {
            if (auto item = PartyInviteItem::fromChannel(channel, userId))
                items.append(std::move(*item));
        }
        // Invitations without a time count as 1970 and so sort last; the stable sort keeps channel
        // order among equal times.
        const QDateTime noTime(QDate(1970, 1, 1), QTime(0, 0));
        std::stable_sort(items.begin(), items.end(), [&](const PartyInviteItem &a, const PartyInviteItem &b) {
            return a.time.value_or(noTime) > b.time.value_or(noTime);
        });

        // Every check is under way before the first answer is awaited.
        PartyService parties(*_services);
        // Each check remembers its row, so the sort has to be finished before this point. Rows
        // without a party id get no check.
        std::vector<std::pair<qsizetype, QCoro::Task<SignedInReply<std::optional<PartyStatusAnswer>>>>> checks;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items.at(i).partyId.isEmpty())
                checks.emplace_back(i, parties.getPartyStatus(items.at(i).partyId));
        }
        // The loop touches only the coroutine's own locals, so the controller is checked once,
        // after it. A missing or empty status leaves that row as it was built.
        for (auto &[row, check] : checks) {
            const auto reply = co_await std::move(check);
            const auto &answer = reply.answer;
            if (answer && !answer->status.isEmpty())
                items[row].status = answer->status;
        }
        if (!self || generation != _loadGeneration)
            co_return;
        _invites.setItems(std::move(items), QDateTime::fromMSecsSinceEpoch(_services->clock().nowMs()));
        settle();
    } catch (const std::exception &error) {
        qCDebug(lcPartyInvites).noquote() << u"Error loading party invites: "_s + NetworkFailure::text(error);
        settle();
    }
}

void PartyInvitesController::acceptInvite(int row)
{
    if (!_services || row < 0 || row >= _invites.items().size())
        return;
    // A copy, because a load may replace the model's list while the join is running.
    const auto item = _invites.items().at(row);
    // The card offers "Join" only for a live party someone else invited to;
    // the same holds for any other way in.
    if (item.partyId.isEmpty() || item.sentByMe || item.status != u"lobby"_s || _joining.contains(item.partyId))
        return;
    // Marked before the coroutine starts, so a second tap on the same party is turned away above;
    // other parties can still be joined.
    _setJoining(item.partyId, true);
    detach(_acceptInvite(item), lcPartyInvites());
}

QCoro::Task<> PartyInvitesController::_acceptInvite(PartyInviteItem item)
{
    QPointer<PartyInvitesController> self(this);
    try {
        PartyService parties(*_services);
        auto joining = parties.joinParty(item.partyId);
        const auto reply = co_await std::move(joining);
        if (!self)
            co_return;
        // Without an answer nothing opens, and the card can be tried again once the mark below is
        // cleared.
        if (reply.answer) {
            _services->productAnalytics().track(
                u"party_invite_accepted"_s,
                {{u"party_id"_s, item.partyId}, {u"intent"_s, item.intent}, {u"source"_s, u"party_invites_screen"_s}});
            if (auto *navigator = _services->navigator())
                navigator->push(u"PartyLobbyScreen"_s, {{u"intent"_s, item.intent}, {u"partyId"_s, item.partyId}});
        }
    } catch (const std::exception &error) {
        qCDebug(lcPartyInvites).noquote() << u"Error accepting party invite: "_s + NetworkFailure::text(error);
    }
    // Reached after an answer, no answer or a caught exception alike, so the card does not stay in
    // its joining state.
    if (self)
        _setJoining(item.partyId, false);
}

void PartyInvitesController::_setLoading(bool loading)
{
    if (_loading == loading)
        return;
    _loading = loading;
    Q_EMIT loadingChanged();
}

void PartyInvitesController::_setRefreshing(bool refreshing)
{
    if (_refreshing == refreshing)
        return;
    _refreshing = refreshing;
    Q_EMIT refreshingChanged();
}

// acceptInvite() consults the set here; the model gets a copy to show the state on its cards.
void PartyInvitesController::_setJoining(const QString &partyId, bool joining)
{
    if (joining)
        _joining.insert(partyId);
    else
        _joining.remove(partyId);
    _invites.setJoining(_joining);
}

} // namespace tovana
