/*
 * Turns the channel list, live messages and local preferences into the rows the inbox shows. start
 * needs services to be set first; it wires the timers and the socket and launches _initialize,
 * which settles who the person is before the first _load. Loads and live messages change
 * _channels, and _refreshRows then derives _shown and the model's rows from it, so row numbers
 * given by callers index _shown, not _channels. The coroutines run detached and check a QPointer
 * after a wait before touching members again.
 */
#include "dm_inbox_controller.h"

#include "dm_inbox_rules.h"

#include "foundation/auth_bridge.h"
#include "foundation/feature_flags.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "foundation/token_provider.h"
#include "foundation/user_service.h"
#include "friends/friend_request_service.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "platform/clock.h"
#include "platform/desktop_background.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDmInbox, "tovana.messages.inbox")

using namespace Qt::StringLiterals;

namespace tovana {

DmInboxController::DmInboxController(QObject *parent)
    : QObject(parent)
    , _model(new ChannelListModel(this))
    , _filter(DmInboxRules::kFilterAll)
{
    setDesktopBackground(&DesktopBackground::instance());
    // Titles, unread counting and the mute and deletion preferences all depend on this id, so it
    // has to follow a change of person.
    AuthBridgeEvents::followPerson(this, [this](const QString &id) { _currentUserId = id; });
}

DmInboxController::~DmInboxController() = default;

void DmInboxController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT changed();
}

void DmInboxController::setDesktopBackground(DesktopBackground *background)
{
    if (!background)
        return;
    // The window's return from minimised or hidden reloads.
    connect(background, &DesktopBackground::pausedChanged, this, [this](bool paused) {
        // Before start there is no list to bring up to date, so a return to the window is ignored
        // then.
        if (!paused && _started)
            reload();
    });
}

void DmInboxController::componentComplete()
{
    start();
}

// Takes effect once. Without services it returns before _started is set, so a later call can still
// do the work.
void DmInboxController::start()
{
    if (_started || !_services)
        return;
    _started = true;
    _services->productAnalytics().track(u"dm_inbox_opened"_s, {{u"total_contacts"_s, _contacts.size()}});
    _reloadTimer = _services->clock().createTimer(this);
    _reloadTimer->setSingleShot(true);
    connect(_reloadTimer, &ClockTimer::timeout, this, &DmInboxController::reload);
    _ageTick = _services->clock().createTimer(this);
    // Every minute, not once: a timer of the Clock fires once unless told.
    _ageTick->setSingleShot(false);
    // Age texts go stale even when no data arrives, so the rows are rebuilt from the channels
    // already held, without a request.
    connect(_ageTick, &ClockTimer::timeout, this, [this] {
        if (!_loading)
            _refreshRows();
    });
    _ageTick->start(kAgeTickMs);
    if (auto *socket = _services->messagingSocket()) {
        connect(socket, &ChimeMessagingService::messageReceived, this, [this](const DMMessage &message) {
            qCDebug(lcDmInbox).noquote() << "DM_INBOX: Got real-time message for channel" << message.channelId.left(80);
            _applyLiveMessage(message);
        });
        // What came while the socket was down came by no socket.
        connect(socket, &ChimeMessagingService::reconnected, this, &DmInboxController::reload);
        // connectionNotice reads the socket when asked, so the change only has to be passed on.
        connect(socket, &ChimeMessagingService::outageChanged, this, &DmInboxController::connectionNoticeChanged);
    }
    detach(_initialize(), lcDmInbox());
}

// Nothing is stored: the text follows the socket's present state. An empty string means no notice,
// which also covers having no services or no socket.
QString DmInboxController::connectionNotice() const
{
    auto *socket = _services ? _services->messagingSocket() : nullptr;
    if (!socket)
        return {};
    switch (socket->outage()) {
    case ChimeMessagingService::Outage::device:
        return kOfflineNotice;
    case ChimeMessagingService::Outage::service:
        return kServiceDownNotice;
    case ChimeMessagingService::Outage::none:
        break;
    }
    return {};
}

// Updates one listed conversation in place. An event over the rate, for an unlisted conversation
// or from a non-member changes nothing directly and only asks for a reload, so the backend's
// answer decides what is shown.
void DmInboxController::_applyLiveMessage(const DMMessage &message)
{
    if (!_withinLiveRate(message.channelId)) {
        _scheduleReload();
        return;
    }
    const auto found = std::find_if(_channels.begin(), _channels.end(),
                                    [&](const DMChannel &c) { return c.channelId == message.channelId; });
    if (found == _channels.end()) {
        // A conversation not listed yet: only the backend can name it.
        _scheduleReload();
        return;
    }
    auto &channel = *found;
    const bool member = std::any_of(channel.participants.cbegin(), channel.participants.cend(),
                                    [&](const DMParticipant &p) { return p.userId == message.senderId; });
    if (!member) {
        // Someone the list does not know in this conversation: the backend
        // says who is in it, never the event.
        qCInfo(lcDmInbox).noquote() << "DM_INBOX: A live message from outside channel" << channel.channelId
                                    << "waits for the next load";
        _scheduleReload();
        return;
    }
    // A message older than the one shown does not replace it.
    if (channel.lastMessageAt && message.createdAt < *channel.lastMessageAt)
        return;
    // A message with the same time as the one shown passes the check above, so between equals the
    // later arrival wins.
    channel.lastMessage = DMMessagePreview{message.content, message.senderId};
    channel.lastMessageAt = message.createdAt;
    // The person's own messages and those for the conversation now on screen do not count as
    // unread.
    if (message.senderId != _currentUserId && channel.channelId != _openChannelId)
        ++channel.unreadCount;
    _refreshRows();
}

// Keeps an allowance per conversation: each live message spends one, and one is earned back per
// kLiveRefillMs, up to kLiveBurst. False means the message should not be applied directly.
bool DmInboxController::_withinLiveRate(const QString &channelId)
{
    // Ids a forger makes up do not grow the table without end.
    if (_liveAllowances.size() > 512 && !_liveAllowances.contains(channelId))
        _liveAllowances.clear();
    const auto now = _services->clock().nowMs();
    auto &allowance = _liveAllowances[channelId];
    // Zero marks an entry just made by the lookup above. Without this the whole clock value would
    // count as time earned.
    if (allowance.refilledAtMs == 0)
        allowance.refilledAtMs = now;
    // A clock that was set back gives a negative gap, which the max turns into nothing earned.
    const qint64 earned = std::max<qint64>(0, now - allowance.refilledAtMs) / kLiveRefillMs;
    if (earned > 0) {
        allowance.left = int(std::min<qint64>(kLiveBurst, allowance.left + earned));
        // Time short of a whole refill is carried over: if kLiveRefillMs were 1000, a gap of 2500
        // ms would earn 2 and move the mark by 2000, leaving 500 towards the next. A full
        // allowance moves the mark to now, so idle time cannot be saved up beyond the burst.
        allowance.refilledAtMs = allowance.left == kLiveBurst ? now : allowance.refilledAtMs + earned * kLiveRefillMs;
    }
    if (allowance.left <= 0)
        return false;
    --allowance.left;
    return true;
}

// A running timer is left alone rather than restarted, so a steady stream of events cannot keep
// putting the reload off; events that arrive meanwhile share it. Before start there is no timer
// and nothing happens.
void DmInboxController::_scheduleReload()
{
    if (_reloadTimer && !_reloadTimer->isActive())
        _reloadTimer->start(kReloadCoalesceMs);
}

// The order matters: the id comes first because titles and deletions are looked up by it,
// registration is awaited before the channels are requested, and the socket is connected after the
// first load, when there is a list to apply live messages to. A failed registration is logged and
// the load goes ahead.
QCoro::Task<> DmInboxController::_initialize()
{
    QPointer<DmInboxController> self(this);
    auto &preferences = _services->preferences();
    _currentUserId = (co_await preferences.getUserId()).value_or(QString());
    if (!self || !_services)
        co_return;
    const auto email = preferences.getEmail().value_or(QString()).toLower();
    const auto accounts = preferences.getString(kTestAccountsKey).value_or(QString()).toLower().split(u',');
    // Both sides are in lower case and entries are trimmed, so "A@x, b@x" matches "b@x". The email
    // must not be empty: splitting an empty setting still yields one empty entry, which would
    // match it.
    for (const auto &account : accounts) {
        if (!email.isEmpty() && account.trimmed() == email)
            _isTestAccount = true;
    }
    // Signed out, the inbox shows what it can without asking anything.
    const bool signedIn = co_await _services->tokenProvider().hasStoredToken();
    if (!self)
        co_return;
    // _load, which otherwise ends the loading state, is not reached on this path. Without clearing
    // it here showList would stay false even with samples.
    if (!signedIn) {
        _addSamples();
        _loading = false;
        _refreshRows();
        co_return;
    }
    if (preferences.getBool(kNeedsUserRecordSync).value_or(false)) {
        co_await _syncUserRecord();
        if (!self)
            co_return;
    }
    const auto registered = co_await DMService::instance().registerDMUser(preferences.getName());
    if (!self)
        co_return;
    if (!registered.isSuccess())
        qCWarning(lcDmInbox).noquote() << "Failed to register for DM:" << registered.errorMessage().value_or(QString());
    co_await _load();
    if (!self)
        co_return;
    // Detached so that a slow friends request does not hold up the socket connection.
    detach(_loadFriends(), lcDmInbox());
    if (auto *socket = _services->messagingSocket())
        co_await socket->connectSignedIn();
}

// Creates the user record that an earlier run left pending. It needs both an id and a name;
// without either it returns and the flag stays set for a later start.
QCoro::Task<> DmInboxController::_syncUserRecord()
{
    QPointer<DmInboxController> self(this);
    auto &preferences = _services->preferences();
    const auto name = preferences.getName().value_or(QString());
    if (_currentUserId.isEmpty() || name.isEmpty())
        co_return;
    // The first word is the first name and the rest the last: "Ann Lee Park" gives "Ann" and "Lee
    // Park". A single word is used for both, so "Ann" gives "Ann" and "Ann".
    const auto pieces = name.split(u' ');
    const QString first = pieces.constFirst();
    const QString last = pieces.mid(1).join(u' ');
    // Exceptions end in this function, so a failed sync does not keep _initialize from loading the
    // inbox.
    try {
        UserService users;
        const auto created = co_await users.createUserWithTimezone(this, first, last.isEmpty() ? first : last,
                                                                   _currentUserId);
        if (!self || !_services || !created)
            co_return;
        // Cleared only after the record was created; a failure leaves it set, and the next start
        // tries again.
        preferences.setBool(kNeedsUserRecordSync, false);
        qCInfo(lcDmInbox) << "Deferred user record sync succeeded";
    } catch (const std::exception &error) {
        qCWarning(lcDmInbox) << "Deferred user record sync failed (will retry next time):" << error.what();
    }
}

void DmInboxController::reload()
{
    if (_services)
        detach(_load(), lcDmInbox());
}

QCoro::Task<> DmInboxController::_load()
{
    QPointer<DmInboxController> self(this);
    // Several loads can be under way at once, from the timer, the socket and closed pages. If
    // loads 1 and 2 are issued and 2 answers first, _applied becomes 2 and the reply to 1 is
    // dropped, since 1 is less than 2.
    const int number = ++_issued;
    auto response = co_await DMService::instance().getChannels();
    // A reply older than one already shown says less than what is shown.
    if (!self || response.reason() == ApiError::Reason::SignedOut || number < _applied)
        co_return;
    _applied = number;
    if (response.isSuccess() && response.data()) {
        _errorText.clear();
        _everLoaded = true;
        _applyChannels(response.data()->channels);
    } else {
        qCWarning(lcDmInbox).noquote() << "Error loading channels:" << response.errorMessage().value_or(QString());
        // The channels from the last good load stay in place after a failure. The refresh notice
        // is set only if some load has succeeded, as before that there was nothing to refresh.
        if (_everLoaded)
            _errorText = kRefreshFailed;
        _addSamples();
    }
    _loading = false;
    _refreshRows();
    Q_EMIT loaded();
}

// Deletion is a local preference, so the backend's list can still hold such a conversation.
// Filtering at each successful load keeps it from coming back.
void DmInboxController::_applyChannels(QList<DMChannel> channels)
{
    const auto deleted = _services->preferences().deletedConversations(_currentUserId);
    channels.removeIf([&](const DMChannel &channel) { return deleted.contains(channel.channelId); });
    _channels = std::move(channels);
    _addSamples();
}

bool DmInboxController::_useSamples() const
{
    return _isTestAccount || FeatureFlags::isDmMockDataEnabled();
}

// Called after failed loads and when signed out as well as after good ones. Unless samples are
// switched on for the account or by the flag, it leaves _channels as it is.
void DmInboxController::_addSamples()
{
    if (_useSamples())
        DmInboxRules::addSamples(_channels, _services->clock().now());
}

QCoro::Task<> DmInboxController::_loadFriends()
{
    QPointer<DmInboxController> self(this);
    // Brings the shared list up to date; the composer reads it when it opens.
    auto loading = FriendRequestService::of(*_services).getFriends();
    // The reply is used for logging only; friends() reads the list held by the shared service.
    const auto response = co_await std::move(loading);
    if (!self)
        co_return;
    if (response.isSuccess() && response.data()) {
        qCDebug(lcDmInbox) << "Loaded" << friends().size() << "friends";
    } else {
        qCWarning(lcDmInbox).noquote() << "Error loading friends:" << response.errorMessage().value_or(QString());
    }
}

// Rebuilds all that is shown, so a change to _channels, the filter, the query or a mute has to be
// followed by a call here. It replaces _shown, which ends the life of pointers from _channelAt.
void DmInboxController::_refreshRows()
{
    _shown = DmInboxRules::visibleChannels(_channels, _filter, _searchQuery);
    // Counted over all channels rather than _shown, so the number does not move with the filter or
    // the search.
    _partyInviteCount = DmInboxRules::partyInviteCount(_channels, _currentUserId);
    // In UTC, as the channels' times come: an age is then a subtraction, not
    // a time-zone lookup for each of thousands of rows.
    const auto now = (_services ? _services->clock().now() : QDateTime::currentDateTime()).toUTC();
    QList<ChannelListModel::Row> rows;
    rows.reserve(_shown.size());
    auto &preferences = _services->preferences();
    for (const auto &channel : std::as_const(_shown)) {
        ChannelListModel::Row row;
        row.channelId = channel.channelId;
        row.title = channel.displayNameFor(_currentUserId);
        row.preview = DmInboxRules::previewText(channel.lastMessage ? std::optional(channel.lastMessage->content)
                                                                    : std::nullopt);
        row.ago = DmInboxRules::agoText(channel.lastMessageAt, now);
        row.unread = channel.unreadCount > 0;
        row.muted = preferences.isConversationMuted(_currentUserId, channel.channelId);
        // Muting hides the count but not the unread state: a muted row with 3 unread keeps unread
        // true and has an empty badge.
        row.badge = row.unread && !row.muted ? DmInboxRules::badgeText(channel.unreadCount) : QString();
        row.isGroup = channel.isGroupChat;
        // A group shows its glyph, never one member's picture.
        const auto other = channel.isGroupChat ? std::nullopt : DmInboxRules::otherParticipant(channel, _currentUserId);
        if (other)
            row.avatar = other->avatarUrl.value_or(QString());
        rows.append(row);
    }
    _model->apply(rows);
    Q_EMIT changed();
}

// Looks at _channels, not _shown, so a search without matches still counts as having a list.
bool DmInboxController::showList() const
{
    return !_loading && !_channels.isEmpty();
}

QString DmInboxController::emptyTitle() const
{
    return _searchQuery.isEmpty() ? u"No conversations yet"_s : u"No conversations found"_s;
}

QString DmInboxController::emptySubtitle() const
{
    return _channels.isEmpty() ? u"Start a conversation from your contacts"_s : u"Pull down to refresh"_s;
}

QStringList DmInboxController::filters() const
{
    return {DmInboxRules::kFilterAll, DmInboxRules::kFilterUnread, DmInboxRules::kFilterPartyInvites};
}

// A name not in filters() is ignored before anything is tracked or changed.
void DmInboxController::setFilter(const QString &filter)
{
    if (!filters().contains(filter))
        return;
    _filter = filter;
    _services->productAnalytics().track(u"dm_inbox_filter_changed"_s, {{u"filter"_s, filter}});
    _refreshRows();
}

void DmInboxController::toggleSearch()
{
    _searchExpanded = !_searchExpanded;
    // Closing the search drops its text, or the rows would stay filtered by a query no longer on
    // screen.
    if (!_searchExpanded)
        _searchQuery.clear();
    _services->productAnalytics().track(u"dm_inbox_search_toggled"_s, {{u"expanded"_s, _searchExpanded}});
    _refreshRows();
}

void DmInboxController::setSearchText(const QString &text)
{
    // The query is held in lower case, so going from "Ann" to "ANN" is no change and costs no
    // rebuild.
    if (_searchQuery == text.toLower())
        return;
    _searchQuery = text.toLower();
    _refreshRows();
}

void DmInboxController::moveSelection(int step)
{
    const int rows = int(_shown.size());
    if (rows == 0)
        return;
    // Only the sign of step counts, and the ends do not wrap: with 3 rows and index 2, a step of 5
    // gives 3, clamped back to 2. A step of 0 moves forward.
    _selectedIndex = std::clamp(_selectedIndex + (step < 0 ? -1 : 1), 0, rows - 1);
    Q_EMIT changed();
}

bool DmInboxController::openSelected()
{
    // A refresh can shorten _shown without moving the selection, so the index is checked at the
    // time of use.
    if (_selectedIndex < 0 || _selectedIndex >= _shown.size())
        return false;
    detach(_open(u"DmChatScreen"_s, DmInboxRules::conversationOf(_shown.at(_selectedIndex), _currentUserId)),
           lcDmInbox());
    return true;
}

// Null for a row out of range. The pointer leads into _shown and is good only until the next
// _refreshRows, so it must not be held across a wait.
const DMChannel *DmInboxController::_channelAt(int row) const
{
    return row >= 0 && row < _shown.size() ? &_shown.at(row) : nullptr;
}

void DmInboxController::openChannel(int row)
{
    const auto *channel = _channelAt(row);
    if (!channel)
        return;
    _services->productAnalytics().track(u"dm_channel_opened"_s, {{u"channel_id"_s, channel->channelId},
                                                                 {u"is_group"_s, channel->isGroupChat},
                                                                 {u"has_unread"_s, channel->unreadCount > 0}});
    // The arguments are built before the coroutine starts and passed by value, so a refresh while
    // the page is open cannot pull the channel from under it.
    detach(_open(u"DmChatScreen"_s, DmInboxRules::conversationOf(*channel, _currentUserId)), lcDmInbox());
}

// Opens a page and waits for it to close. While a chat is up its id sits in _openChannelId, which
// keeps its live messages from counting as unread; the reload afterwards brings in what changed
// meanwhile.
QCoro::Task<> DmInboxController::_open(QString page, QVariantMap arguments)
{
    QPointer<DmInboxController> self(this);
    auto *navigator = _services ? _services->navigator() : nullptr;
    if (!navigator)
        co_return;
    const auto channelId = page == u"DmChatScreen"_s ? arguments.value(u"channelId"_s).toString() : QString();
    _openChannelId = channelId;
    co_await navigator->pushForResult(page, arguments);
    if (!self)
        co_return;
    // Another _open may have put its own conversation here during the wait, and that one must not
    // be cleared.
    if (_openChannelId == channelId)
        _openChannelId.clear();
    reload();
}

bool DmInboxController::isMuted(int row) const
{
    const auto *channel = _channelAt(row);
    return channel && _services->preferences().isConversationMuted(_currentUserId, channel->channelId);
}

void DmInboxController::toggleMute(int row)
{
    const auto *channel = _channelAt(row);
    if (!channel)
        return;
    // The new state is worked out before the preference is written, as isMuted reads that same
    // preference.
    const bool muted = !isMuted(row);
    const auto name = channel->displayNameFor(_currentUserId);
    _services->preferences().setConversationMuted(_currentUserId, channel->channelId, muted);
    _services->productAnalytics().track(
        u"dm_channel_mute_toggled"_s,
        {{u"channel_id"_s, channel->channelId}, {u"muted"_s, muted}, {u"channel_name"_s, name}});
    _services->toastHub().showSnackBar(name + (muted ? u" muted"_s : u" unmuted"_s));
    _refreshRows();
}

void DmInboxController::deleteChannel(int row)
{
    const auto *channel = _channelAt(row);
    if (!channel)
        return;
    // The id and name are copied because both are still needed while the lists change.
    const auto id = channel->channelId;
    const auto name = channel->displayNameFor(_currentUserId);
    _services->preferences().addDeletedConversation(_currentUserId, id);
    // The stored preference takes effect at the next load; removing the channel here makes the row
    // go at once.
    _channels.removeIf([&](const DMChannel &c) { return c.channelId == id; });
    _services->productAnalytics().track(u"dm_channel_deleted"_s, {{u"channel_id"_s, id}, {u"channel_name"_s, name}});
    _services->toastHub().showSnackBar(u"Conversation deleted"_s);
    _refreshRows();
}

void DmInboxController::openFriends()
{
    _services->productAnalytics().track(u"friends_opened_from_inbox"_s);
    if (auto *navigator = _services->navigator())
        navigator->push(u"FriendsScreen"_s, {{u"initialTab"_s, 0}});
}

void DmInboxController::openContacts()
{
    _services->productAnalytics().track(u"contacts_management_opened_from_inbox"_s,
                                        {{u"contact_count"_s, _contacts.size()}});
    detach(_openContacts(), lcDmInbox());
}

// The page answers with a map, and only the action "open_chat" leads on to a chat with the
// returned contact. A page closed without a result gives an empty map, and nothing more happens.
QCoro::Task<> DmInboxController::_openContacts()
{
    QPointer<DmInboxController> self(this);
    auto *navigator = _services->navigator();
    if (!navigator)
        co_return;
    QVariantMap arguments;
    arguments.insert(u"contacts"_s, _contacts);
    const auto result = co_await navigator->pushForResult(u"ContactsManagementScreen"_s, arguments);
    if (!self)
        co_return;
    const auto map = result.toMap();
    if (map.value(u"action"_s).toString() == u"open_chat"_s)
        co_await _open(u"DmChatScreen"_s, DmInboxRules::conversationOfContact(map.value(u"contact"_s).toMap()));
}

// Returns a reference, so a lasting empty list is needed for the case without services.
const QList<FriendInfo> &DmInboxController::friends() const
{
    static const QList<FriendInfo> none;
    return _services ? FriendRequestService::of(*_services).friends() : none;
}

QVariantList DmInboxController::composeRecipients() const
{
    return DmInboxRules::composeRecipients(_channels, _contacts, friends(), _currentUserId);
}

QString DmInboxController::defaultGroupName(const QVariantList &entries) const
{
    QStringList names;
    for (const auto &entry : entries)
        names.append(entry.toMap().value(u"name"_s).toString());
    return DmInboxRules::defaultGroupName(names);
}

// Takes exactly one entry and ignores an empty or longer list; several people go through
// createGroup. The work runs detached, so this returns before the chat opens.
void DmInboxController::startConversation(const QVariantList &entries)
{
    // One conversation is started at a time: a second press (a double click,
    // Enter beside a click) while the first is being made makes no second one.
    if (entries.size() == 1 && !_openingDirect && !_creatingGroup)
        detach(_openDirect(entries.constFirst().toMap()), lcDmInbox());
}

QCoro::Task<> DmInboxController::_openDirect(QVariantMap entry)
{
    QPointer<DmInboxController> self(this);
    const auto id = entry.value(u"id"_s).toString();
    QString channelId = entry.value(u"channelId"_s).toString();
    QString arn = entry.value(u"channelArn"_s).toString();
    // An entry with a usable channelArn opens straight away. An empty one, or one starting with
    // "mock-", has no channel to open yet, so the backend is asked to find or create it.
    if (arn.isEmpty() || arn.startsWith(u"mock-"_s)) {
        // The entry's id serves until the reply brings the channel's own. If the request fails,
        // the chat page still opens with it.
        channelId = id;
        _openingDirect = true;
        const auto response = co_await DMService::instance().getOrCreateDirectChannel(id);
        if (!self)
            co_return;
        // Cleared before the page is awaited, so the guard covers the request and not the whole
        // time the chat is open.
        _openingDirect = false;
        if (response.reason() != ApiError::Reason::SignedOut) {
            if (response.isSuccess() && response.data()) {
                channelId = response.data()->channelId;
                arn = response.data()->channelArn;
            } else {
                qCWarning(lcDmInbox).noquote()
                    << "DM: Failed to create channel:" << response.errorMessage().value_or(QString());
            }
        }
    }
    co_await _open(u"DmChatScreen"_s, DmInboxRules::conversationOfEntry(entry, channelId, arn));
}

void DmInboxController::createGroup(const QVariantList &entries, const QString &typedName)
{
    if (_creatingGroup || _openingDirect)
        return;
    QStringList ids;
    for (const auto &entry : entries)
        ids.append(entry.toMap().value(u"id"_s).toString());
    // Blanks do not count as a name: "  " falls back to the default made from the members, and "
    // Trip " becomes "Trip".
    const auto name = typedName.trimmed().isEmpty() ? defaultGroupName(entries) : typedName.trimmed();
    detach(_createGroup(ids, name), lcDmInbox());
}

QCoro::Task<> DmInboxController::_createGroup(QStringList ids, QString name)
{
    QPointer<DmInboxController> self(this);
    _creatingGroup = true;
    Q_EMIT changed();
    const auto response = co_await DMService::instance().createGroupChannel(ids, name);
    if (!self)
        co_return;
    // Reset before the early returns below, so a refused or signed-out attempt does not block the
    // next one. The signals on both sides let the view follow the flag.
    _creatingGroup = false;
    Q_EMIT changed();
    if (response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (!response.isSuccess() || !response.data()) {
        _services->toastHub().showSnackBar(response.errorMessage().value_or(u"Failed to create group chat"_s),
                                           ToastHub::Type::Error);
        co_return;
    }
    _services->productAnalytics().track(u"dm_group_chat_created"_s,
                                        {{u"member_count"_s, ids.size()}, {u"has_custom_name"_s, !name.isEmpty()}});
    // The one added counts the person creating the group: three chosen people make a group of 4.
    co_await _open(u"DmChatScreen"_s,
                   DmInboxRules::conversationOfNewGroup(*response.data(), _currentUserId, int(ids.size()) + 1));
}

} // namespace tovana
