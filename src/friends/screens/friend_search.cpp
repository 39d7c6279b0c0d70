/*
 * Turns the text of the search box into two lists: people found by handle through the user API,
 * and friends filtered locally. setText stores the cleaned text and restarts a timer, whose
 * timeout runs _perform; the reply fills _results, which results() and openResult() read in the
 * same order. The friend matches are worked out on each read and wait for no reply. stateChanged
 * covers the flags and both lists, so the view reads them all again.
 */
#include "friend_search.h"

#include "friends_rules.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "foundation/profile_image_service.h"
#include "foundation/user_api_service.h"
#include "friends/friend_request_service.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFriendSearch, "tovana.friends.search")

using namespace Qt::StringLiterals;

namespace tovana {

QVariantMap friendRow(const FriendInfo &info)
{
    const auto avatar = info.avatarUrl.value_or(QString());
    // The initial comes from the first name, not the display name, so a friend without a first
    // name gets "?".
    return {{u"userId"_s, info.userId},
            {u"name"_s, info.displayName()},
            {u"avatar"_s, avatar},
            {u"initial"_s, FriendsRules::initialOf(info.firstName)}};
}

FriendSearch::FriendSearch(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
    // The matches are read from the shared list: a friend made or removed
    // anywhere shows in them at once.
    connect(&FriendRequestService::of(services), &FriendRequestService::friendsChanged, this,
            &FriendSearch::stateChanged);
}

void FriendSearch::setText(const QString &text)
{
    const auto kept = FriendsRules::handleInput(text);
    if (kept == _text) {
        // The box shows what it was given; a dropped character must vanish from it.
        if (kept != text)
            emit textChanged();
        return;
    }
    _text = kept;
    emit textChanged();
    if (_debounce)
        _debounce->stop();
    const auto query = _text.trimmed();
    if (query.size() >= kMinimumLength) {
        // Raised while the timer still waits, so the view shows a search under way at once. Rows
        // of an earlier search stay in _results until the next reply replaces them.
        _searching = true;
        if (!_debounce) {
            _debounce = _services.clock().createTimer(this);
            connect(_debounce, &ClockTimer::timeout, this,
                    [this] { detach(_perform(_text.trimmed()), lcFriendSearch()); });
        }
        // Each change restarts the wait: with "abc" at 0 ms and "abcd" at 300 ms, the timer first
        // fires at 800 ms and asks for "abcd".
        _debounce->start(kDebounceMs);
    } else {
        _results.clear();
        _hasSearched = false;
        _searching = false;
    }
    emit stateChanged();
}

bool FriendSearch::active() const
{
    return _text.trimmed().size() >= kMinimumLength || _searching || _hasSearched;
}

void FriendSearch::clear()
{
    setText(QString());
}

QCoro::Task<> FriendSearch::_perform(QString query)
{
    QPointer<FriendSearch> self(this);
    UserApiService users;
    const auto response = co_await users.searchByHandle(query);
    // The object may be gone after the wait, so self is tested before any member is read. A late
    // reply for "abc" changes nothing once the box holds "abcd".
    if (!self || !response || _text.trimmed() != query)
        co_return;
    _results.clear();
    if (response->isSuccess() && response->data()) {
        for (const auto &value : response->data()->value(u"results"_s).toArray()) {
            if (value.isObject())
                _results.append(value.toObject());
        }
    }
    // Set for an unsuccessful response too, which therefore reads as a search that found nobody.
    _hasSearched = true;
    _searching = false;
    emit stateChanged();
}

namespace {
QString searchResultName(const QJsonObject &result)
{
    // Trimming removes the joining space when one part is missing; with both missing the text is
    // empty and the callers fall back to the handle.
    return (result.value(u"first_name"_s).toString() + u' ' + result.value(u"last_name"_s).toString()).trimmed();
}
} // namespace

QVariantList FriendSearch::results() const
{
    QVariantList rows;
    for (const auto &result : _results) {
        const auto handle = result.value(u"handle"_s).toString();
        const auto name = searchResultName(result);
        rows.append(
            QVariantMap{{u"userId"_s, result.value(u"user_id"_s).toString()},
                        {u"handle"_s, handle},
                        {u"title"_s, name.isEmpty() ? handle : name},
                        {u"subtitle"_s, u"@"_s + handle},
                        {u"avatar"_s, ProfileImageService::peerPicture(result.value(u"profile_picture"_s).toString())},
                        {u"initial"_s, FriendsRules::initialOf(result.value(u"first_name"_s).toString())}});
    }
    return rows;
}

QVariantList FriendSearch::matchingFriends() const
{
    QVariantList rows;
    const auto q = _text.trimmed().toLower();
    // Every name contains the empty text, so without this return a blank box would list all
    // friends.
    if (q.isEmpty())
        return rows;
    for (const auto &info : FriendRequestService::of(_services).friends()) {
        if (info.displayName().toLower().contains(q) || info.firstName.toLower().contains(q)
            || info.lastName.toLower().contains(q))
            rows.append(friendRow(info));
    }
    return rows;
}

void FriendSearch::openResult(int row)
{
    if (row < 0 || row >= _results.size())
        return;
    const auto &result = _results.at(row);
    const auto handle = result.value(u"handle"_s).toString();
    const auto name = searchResultName(result);
    emit profileRequested(
        {{u"userId"_s, result.value(u"user_id"_s).toString()},
         {u"handle"_s, handle},
         {u"displayName"_s, name.isEmpty() ? handle : name},
         {u"profilePicture"_s, ProfileImageService::peerPicture(result.value(u"profile_picture"_s).toString())}});
}

} // namespace tovana
