/*
 * Runs the group creation page: it checks a typed name, asks the server for a room and then offers
 * the room's code and link to copy or share. create() refuses bad names and repeated calls, then
 * starts the coroutine _create(), which fills the group fields together and announces them with
 * createdChanged. isCreated() is derived from the invite code, so the copy and share actions do
 * nothing until a creation has succeeded. Outcomes reach the page through the message and
 * confirmed signals.
 */
#include "create_room_controller.h"

#include "call/video_chat_api.h"
#include "foundation/path_segment.h"
#include "foundation/preferences.h"
#include "platform/detach.h"
#include "platform/share_service.h"
#include "platform/url_opener.h"
#include "shell/app_navigator.h"
#include "shell/deep_link_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCreateRoom, "tovana.parties.createroom")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kCreateRoomFailed = u"Failed to create group. Please try again."_s;
} // namespace

CreateRoomController::CreateRoomController(QObject *parent)
    : QObject(parent)
{
}

CreateRoomController::~CreateRoomController() = default;

void CreateRoomController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    // The API object was built on the previous services' toast hub and clock. Dropping it makes
    // the next creation build one on the new services.
    _videoChatApi.reset();
    Q_EMIT servicesChanged();
}

QString CreateRoomController::avatarLetter() const
{
    return _groupName.isEmpty() ? u"?"_s : _groupName.left(1).toUpper();
}

QString CreateRoomController::setupLinkText() const
{
    return u"Learn more at "_s + DeepLinkService::siteHost() + u"/setup"_s;
}

QString CreateRoomController::nameError(const QString &typedName)
{
    // Spaces at the ends do not count, so "  ab  " has length 2 and is refused. With the limits 3
    // and 50, lengths from 3 to 49 pass.
    const auto length = typedName.trimmed().size();
    if (length == 0)
        return u"Please enter a group name"_s;
    if (length < kMinNameLength)
        return u"Group name must be at least 3 characters"_s;
    if (length >= kMaxNameLength)
        return u"Group name must be less than 50 characters"_s;
    return {};
}

QString CreateRoomController::inviteCodeFor(const QString &roomId)
{
    // An id shorter than eight characters is used whole. "3f2a9c1e-77" gives "3F2A9C1E".
    return roomId.left(8).toUpper();
}

QString CreateRoomController::publicWebOrigin()
{
    return u"https://"_s + DeepLinkService::webAppHost();
}

QString CreateRoomController::groupLinkFor(const QString &origin, const QString &roomId)
{
    // An id that cannot be encoded as one path segment gives an empty link, which _create() treats
    // as a failed creation.
    const auto segment = PathSegment::encode(roomId);
    if (!segment)
        return {};
    QString base = origin;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/room/"_s + *segment;
}

QString CreateRoomController::shareText(const QString &name, const QString &link, const QString &code)
{
    // The three values are filled in by one arg() call. Chained calls would replace a "%2" typed
    // inside the group name.
    return u"Join my group \"%1\" on Tovana!\n\n%2\n\nGroup code: %3"_s.arg(name, link, code);
}

QUrl CreateRoomController::setupUrl()
{
    return QUrl(u"https://"_s + DeepLinkService::siteHost() + u"/setup/"_s);
}

void CreateRoomController::_setCreating(bool creating)
{
    if (_isCreating == creating)
        return;
    _isCreating = creating;
    Q_EMIT isCreatingChanged();
}

void CreateRoomController::create(const QString &typedName)
{
    // A second Enter while the first creation runs creates nothing more.
    if (_isCreating || isCreated() || !_services)
        return;
    const auto refusal = nameError(typedName);
    if (!refusal.isEmpty()) {
        Q_EMIT message(refusal);
        return;
    }
    // The flag is raised before the coroutine starts, so a call that arrives while the request is
    // pending is turned away at the top of create().
    _setCreating(true);
    detach(_create(typedName.trimmed()), lcCreateRoom());
}

// The name is taken by value because the coroutine outlives the call that started it.
QCoro::Task<> CreateRoomController::_create(QString name)
{
    // The page may close while the request runs. After the wait, self is tested before members are
    // touched or signals sent.
    QPointer<CreateRoomController> self(this);
    try {
        if (!_videoChatApi)
            _videoChatApi = std::make_unique<VideoChatApi>(&_services->toastHub(), &_services->clock());
        auto creating = _videoChatApi->createRoom(name);
        const auto reply = co_await std::move(creating);
        if (!self)
            co_return;
        if (reply.signedOut) {
            Q_EMIT message(u"Please sign in to create a group"_s);
            _setCreating(false);
            co_return;
        }
        const auto &room = reply.answer;
        // The link is built before anything is stored, so a failure leaves the group fields empty
        // and the user can try again.
        const QString link = room ? groupLinkFor(publicWebOrigin(), room->roomId) : QString();
        if (!room || link.isEmpty()) {
            _setCreating(false);
            Q_EMIT message(kCreateRoomFailed);
            co_return;
        }
        // The fields are all set before the first signal, so a handler of isCreatingChanged
        // already finds isCreated() true and a handler of createdChanged reads a complete group.
        _groupName = name;
        _roomId = room->roomId;
        _inviteCode = inviteCodeFor(room->roomId);
        _groupLink = link;
        _isCreating = false;
        Q_EMIT isCreatingChanged();
        Q_EMIT createdChanged();
    } catch (const std::exception &e) {
        // Logging uses no member, so it can come before the test that the controller still exists.
        qCDebug(lcCreateRoom).noquote() << u"Error creating room: "_s + QString::fromUtf8(e.what());
        if (self) {
            _setCreating(false);
            Q_EMIT message(kCreateRoomFailed);
        }
    }
}

void CreateRoomController::toggleHowItWorks()
{
    _howItWorksOpen = !_howItWorksOpen;
    Q_EMIT howItWorksOpenChanged();
}

void CreateRoomController::copyCode()
{
    if (_inviteCode.isEmpty() || !_services)
        return;
    // The confirmation is sent only when the copy reports success.
    if (_services->shareService().copyText(_inviteCode))
        Q_EMIT confirmed(u"Group code copied!"_s);
}

void CreateRoomController::copyLink()
{
    if (_groupLink.isEmpty() || !_services)
        return;
    if (_services->shareService().copyText(_groupLink))
        Q_EMIT confirmed(u"Link copied!"_s);
}

void CreateRoomController::share()
{
    if (_groupLink.isEmpty() || !_services)
        return;
    _services->shareService().share(shareText(_groupName, _groupLink, _inviteCode), u"Join my Tovana group"_s);
}

void CreateRoomController::openSetupPage()
{
    UrlOpener::instance().open(setupUrl());
}

void CreateRoomController::close()
{
    // Without services or a navigator this does nothing.
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->maybePop();
}

} // namespace tovana
