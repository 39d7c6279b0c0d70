/*
 * Holds the state behind one conversation's header and turns menu choices into actions.
 * setConversation stores the channel and the two user ids; the getters and menuRows compute their
 * answers from that on each read, and the change signals tell the view to read again. activate
 * either runs a row's action or emits a signal so the view can ask first, after which the view
 * calls removeFriend, block or submitReport. Those three share one busy flag, so one runs at a
 * time. The network work runs in coroutines that check, after waiting, that the header still
 * exists.
 */
#include "dm_conversation_header.h"

#include "directcall/call_service.h"
#include "dm_message_cards.h"
#include "friends/user_report.h"

#include "foundation/app_services.h"
#include "foundation/env_config.h"
#include "foundation/field_limits.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "foundation/user_api_service.h"
#include "friends/friend_request_service.h"
#include "platform/detach.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDmHeader, "tovana.messages.header")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The keys are a contract with the view, and activate reads "value" and "enabled" back from the
// same map.
QVariantMap headerMenuRow(const QString &value, const QString &label, const QString &icon, const QString &tone,
                          bool enabled, bool divider = false)
{
    return {{u"value"_s, value}, {u"label"_s, label},     {u"icon"_s, icon},
            {u"tone"_s, tone},   {u"enabled"_s, enabled}, {u"divider"_s, divider}};
}
} // namespace

struct DmConversationHeader::Impl
{
    explicit Impl(AppServices &s)
        : services(s)
    {
    }
    // A reference, so the services must outlive the header.
    AppServices &services;
    // A copy, so later changes to the caller's channel show only after another setConversation.
    DMChannel channel;
    QString otherUserId;
    // Empty while our own id is unknown; muting and blocking are then refused.
    QString myUserId;
    // Cached from the preferences; toggleMute keeps both in step.
    bool muted = false;
    bool busy = false;

    // Someone in particular: a one-to-one conversation whose other person is known.
    [[nodiscard]] bool hasPerson() const { return !channel.isGroupChat && !otherUserId.isEmpty(); }
    // The pointer leads into channel.participants, so it must not be kept across a
    // setConversation. It can be null even when hasPerson() is true: the id may be known while the
    // participant list lacks that person.
    [[nodiscard]] const DMParticipant *other() const
    {
        for (const auto &participant : channel.participants) {
            if (participant.userId == otherUserId)
                return &participant;
        }
        return nullptr;
    }
    void track(const QString &event, bool withUser) const
    {
        QVariantMap properties{{u"contact_name"_s, channelName()}};
        if (withUser)
            properties.insert(u"user_id"_s, otherUserId);
        services.productAnalytics().track(event, properties);
    }
    [[nodiscard]] QString channelName() const
    {
        // A name only for a group: a one-to-one conversation is its person's.
        if (channel.isGroupChat)
            return channel.displayName();
        // A person listed with a missing or empty display name falls through to the channel's own
        // naming too.
        if (const auto *person = other(); person && person->displayName && !person->displayName->isEmpty())
            return *person->displayName;
        // Without the other person's id: everyone but us, as the channel names them.
        return channel.displayNameFor(myUserId);
    }
};

DmConversationHeader::DmConversationHeader(AppServices &services, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(services))
{
}

DmConversationHeader::~DmConversationHeader() = default;

// Everything is stored before the first signal, so a handler that reads any property sees the new
// conversation whole. The busy flag is left alone, because a request begun earlier may still be
// running.
void DmConversationHeader::setConversation(const DMChannel &channel, const QString &otherUserId,
                                           const QString &myUserId)
{
    d->channel = channel;
    d->otherUserId = otherUserId;
    d->myUserId = myUserId;
    auto &preferences = d->services.preferences();
    // A mute stored under either id counts. With one stored only under channelArn, muted becomes
    // true, and the next toggle writes false under both ids, so no leftover entry keeps the
    // conversation muted.
    d->muted = preferences.isConversationMuted(myUserId, channel.channelId)
               || preferences.isConversationMuted(myUserId, channel.channelArn);
    emit conversationChanged();
    emit mutedChanged();
    emit menuRowsChanged();
}

QString DmConversationHeader::name() const
{
    return d->channelName();
}

QString DmConversationHeader::avatarUrl() const
{
    if (d->channel.isGroupChat)
        return {};
    const auto *person = d->other();
    const QString address = person ? person->avatarUrl.value_or(QString()) : QString();
    // An address that is not allowed is treated like a missing one: the view gets an empty text.
    return dmCardThumbnailAllowed(address, EnvConfig::isDeveloperBuild()) ? address : QString();
}

bool DmConversationHeader::isGroup() const
{
    return d->channel.isGroupChat;
}

int DmConversationHeader::memberCount() const
{
    // Counts the participants as the channel lists them, without leaving ourselves out.
    return int(d->channel.participants.size());
}

QString DmConversationHeader::memberCountText() const
{
    return d->channel.isGroupChat ? QString::number(memberCount()) + u" members"_s : QString();
}

bool DmConversationHeader::callsVisible() const
{
    // Calls go through the root's call service, to one known person.
    return d->services.callService() && d->hasPerson();
}

bool DmConversationHeader::profileEnabled() const
{
    return d->hasPerson();
}

bool DmConversationHeader::muted() const
{
    return d->muted;
}

bool DmConversationHeader::busy() const
{
    return d->busy;
}

// Built anew on each read. A one-to-one conversation gets six rows, a group only search and mute.
// When the other person's id is unknown, the rows that need it stay listed but disabled.
QVariantList DmConversationHeader::menuRows() const
{
    QVariantList rows;
    const bool person = d->hasPerson();
    if (!d->channel.isGroupChat)
        rows.append(headerMenuRow(u"view_profile"_s, u"View Profile"_s, u"person_outline"_s, u"default"_s, person));
    rows.append(headerMenuRow(u"search"_s, u"Search in Conversation"_s, u"search"_s, u"default"_s, true));
    // The label and icon name what a tap will do, not the present state. The row needs both ids
    // because the preference is stored per user and conversation.
    rows.append(headerMenuRow(u"mute"_s, d->muted ? u"Unmute Conversation"_s : u"Mute Conversation"_s,
                              d->muted ? u"notifications"_s : u"notifications_off"_s, u"default"_s,
                              !d->myUserId.isEmpty() && !d->channel.channelId.isEmpty()));
    if (!d->channel.isGroupChat) {
        rows.append(
            headerMenuRow(u"remove_friend"_s, u"Remove Friend"_s, u"delete"_s, u"warning"_s, person && !d->busy, true));
        rows.append(headerMenuRow(u"report"_s, u"Report"_s, u"warning_outline"_s, u"danger"_s, person && !d->busy));
        rows.append(headerMenuRow(u"block"_s, u"Block"_s, u"error_outline"_s, u"danger"_s, person && !d->busy));
    }
    return rows;
}

// Looks the value up in freshly built rows, so the present state decides and not what the view
// last drew. "block" during a running removal finds its row disabled and returns; "block" in a
// group matches no row and the loop simply ends.
void DmConversationHeader::activate(const QString &value)
{
    for (const auto &entry : menuRows()) {
        const auto row = entry.toMap();
        if (row.value(u"value"_s).toString() != value)
            continue;
        if (!row.value(u"enabled"_s).toBool())
            return;
        if (value == u"view_profile")
            viewProfile();
        else if (value == u"search")
            search();
        else if (value == u"mute")
            toggleMute();
        else if (value == u"remove_friend")
            emit removeConfirmationRequested();
        else if (value == u"report") {
            // Counts the opening of the report dialog, not a report that was sent.
            d->track(u"dm_menu_report_tapped"_s, true);
            emit reportRequested();
        } else if (value == u"block")
            emit blockConfirmationRequested();
        return;
    }
}

void DmConversationHeader::viewProfile()
{
    if (!profileEnabled())
        return;
    d->track(u"dm_menu_view_profile"_s, false);
    detach(_openProfile(d->otherUserId), lcDmHeader());
}

// The id is taken by value because the coroutine outlives the call, and d->otherUserId may change
// while it waits. A failed fetch still opens the page, with an empty bio.
QCoro::Task<> DmConversationHeader::_openProfile(QString userId)
{
    QPointer<DmConversationHeader> self(this);
    QString bio;
    UserApiService users;
    const auto response = co_await users.getUserProfile(userId);
    if (!self)
        co_return;
    if (response) {
        if (response->isSuccess() && response->data())
            bio = response->data()->value(u"bio"_s).toString().left(FieldLimits::kBioChars);
        else
            qCWarning(lcDmHeader).noquote()
                << u"⚠️ Failed to fetch bio for profile: "_s + response->errorMessage().value_or(QString());
    }
    // The conversation changed during the wait. name() and avatarUrl() would now describe someone
    // else, so the page is dropped.
    if (userId != d->otherUserId)
        co_return;
    const QVariantMap contact{{u"name"_s, name()},
                              {u"avatar"_s, avatarUrl()},
                              {u"isOnline"_s, d->other() ? d->other()->isOnline : false},
                              {u"isFavorite"_s, false},
                              {u"bio"_s, bio},
                              {u"user_id"_s, userId}};
    emit pageRequested(u"ContactProfileScreen"_s, {{u"contact"_s, contact}});
}

void DmConversationHeader::search()
{
    emit searchRequested();
}

void DmConversationHeader::toggleMute()
{
    // Repeats the menu row's condition, since the view can call this directly.
    if (d->myUserId.isEmpty() || d->channel.channelId.isEmpty())
        return;
    const bool mute = !d->muted;
    auto &preferences = d->services.preferences();
    // Written under both ids because setConversation accepts a mute under either one.
    preferences.setConversationMuted(d->myUserId, d->channel.channelId, mute);
    preferences.setConversationMuted(d->myUserId, d->channel.channelArn, mute);
    d->muted = mute;
    if (mute)
        d->track(u"dm_menu_mute_tapped"_s, false);
    emit mutedChanged();
    emit menuRowsChanged();
    d->services.toastHub().showSnackBar(
        mute ? name() + u" muted. You won't receive notifications from this conversation."_s : name() + u" unmuted."_s,
        ToastHub::Type::Info);
}

void DmConversationHeader::_setBusy(bool busy)
{
    // Signals go out only on a real change. The menu rows follow, as remove, report and block are
    // disabled while busy.
    if (d->busy == busy)
        return;
    d->busy = busy;
    emit busyChanged();
    emit menuRowsChanged();
}

void DmConversationHeader::removeFriend()
{
    if (!d->hasPerson() || d->busy)
        return;
    detach(_removeFriend(d->otherUserId), lcDmHeader());
}

// A QCoro task runs at once up to its first wait, so busy is already set when removeFriend returns
// and a second tap is refused.
QCoro::Task<> DmConversationHeader::_removeFriend(QString userId)
{
    QPointer<DmConversationHeader> self(this);
    _setBusy(true);
    const auto response = co_await FriendRequestService::of(d->services).removeFriend(userId);
    if (!self)
        co_return;
    // Cleared before the outcome is examined, so every branch below leaves the menu usable again.
    _setBusy(false);
    // Signed out gets the fixed text; other failures prefer the response's own message.
    if (response.reason() == ApiError::Reason::SignedOut) {
        emit errorRaised(u"Failed to remove friend"_s);
        co_return;
    }
    if (!response.isSuccess()) {
        emit errorRaised(response.errorMessage().value_or(u"Failed to remove friend"_s));
        co_return;
    }
    d->track(u"dm_menu_friend_removed"_s, true);
    d->services.toastHub().showSnackBar(name() + u" removed from friends."_s, ToastHub::Type::Info);
}

// A refused report still answers with reportFinished, so the dialog is not left waiting.
void DmConversationHeader::submitReport(const QString &reason, const QString &description)
{
    if (!d->hasPerson() || d->busy) {
        emit reportFinished(false, u"Failed to submit report"_s);
        return;
    }
    detach(_report(d->otherUserId, reportTypeNamed(reason), description.trimmed()), lcDmHeader());
}

QCoro::Task<> DmConversationHeader::_report(QString userId, ReportType type, QString description)
{
    QPointer<DmConversationHeader> self(this);
    _setBusy(true);
    auto submitting = submitUserReport(d->services, userId, type, description);
    const auto outcome = co_await std::move(submitting);
    if (!self)
        co_return;
    _setBusy(false);
    if (outcome.sent)
        emit reportFinished(true, QString());
    else
        emit reportFinished(false, outcome.signedOut ? u"Failed to submit report"_s : outcome.failure);
}

void DmConversationHeader::block()
{
    if (!d->hasPerson() || d->busy)
        return;
    detach(_block(d->otherUserId), lcDmHeader());
}

QCoro::Task<> DmConversationHeader::_block(QString userId)
{
    QPointer<DmConversationHeader> self(this);
    // Checked before busy is set, so this early exit has nothing to undo.
    if (d->myUserId.isEmpty()) {
        emit errorRaised(u"Failed to block user"_s);
        co_return;
    }
    _setBusy(true);
    UserApiService users;
    const auto response = co_await users.blockUser(userId, d->myUserId);
    if (!self)
        co_return;
    _setBusy(false);
    // No response at all is handled apart from an unsuccessful one, which may carry its own
    // message.
    if (!response) {
        emit errorRaised(u"Failed to block user"_s);
        co_return;
    }
    if (!response->isSuccess()) {
        emit errorRaised(response->errorMessage().value_or(u"Failed to block user"_s));
        co_return;
    }
    d->track(u"dm_menu_user_blocked"_s, true);
    d->services.toastHub().showSnackBar(name() + u" has been blocked."_s, ToastHub::Type::Info);
    // Comes last: the tracking and the toast above still need the header's data, and nothing here
    // touches the header once closing is requested.
    emit closeRequested();
}

void DmConversationHeader::startCall(bool video)
{
    // Also guarantees that callService() is not null below.
    if (!callsVisible())
        return;
    d->track(video ? u"dm_video_call_tapped"_s : u"dm_audio_call_tapped"_s, false);
    // The service shows the ring screen and reports its own failures.
    detach(d->services.callService()->initiateCall(avatarUrl(), name(), d->otherUserId, d->channel.channelId,
                                                   video ? CallApiService::kVideo : CallApiService::kAudio),
           lcDmHeader());
}

QString DmConversationHeader::removeConfirmText() const
{
    return u"Remove "_s + name() + u" from your friends? You can add them again later."_s;
}

QString DmConversationHeader::blockConfirmText() const
{
    return u"Block "_s + name()
           + u"? They won't be able to message you or see your profile. You can unblock them later in settings."_s;
}

} // namespace tovana
