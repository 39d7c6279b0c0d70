/*
 * Turns a share code into a party preview and, on the person's confirmation, into a joined party
 * and its lobby screen. Two detached coroutines do the work: _lookUp() ends in Preview or Error,
 * and _join(), which starts from Preview alone, ends in the lobby or Error. They share the stage
 * and the party fields that the page reads through properties. Both test a QPointer to the
 * controller after each await, since the page can be gone before an answer comes. Error is final
 * here, because the look-up runs once and join() refuses that stage.
 */
#include "party_join_by_code_controller.h"

#include "parties.h"
#include "party_intent.h"

#include "foundation/party_service.h"
#include "foundation/path_segment.h"
#include "foundation/preferences.h"
#include "foundation/public_party_service.h"
#include "foundation/token_provider.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"
#include "shell/deep_link_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPartyJoinByCode, "tovana.parties.joinbycode")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kJoinByCodeSignInFirst = u"Please log in first to join a party."_s;
const auto kJoinByCodeNotFound = u"Party not found or has expired."_s;
const auto kJoinByCodeJoinFailed = u"Failed to join party. It may be full or already started."_s;
} // namespace

PartyJoinByCodeController::PartyJoinByCodeController(QObject *parent)
    : QObject(parent)
    , _intent(QString::fromLatin1(kDefaultPartyIntent))
{
}

void PartyJoinByCodeController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void PartyJoinByCodeController::setShareCode(const QString &code)
{
    if (_shareCode == code)
        return;
    _shareCode = code;
    Q_EMIT shareCodeChanged();
}

QString PartyJoinByCodeController::progressText() const
{
    return _stage == Stage::Joining ? u"Joining party..."_s : u"Finding party..."_s;
}

QString PartyJoinByCodeController::errorMessage() const
{
    return _errorMessage.isEmpty() ? u"Something went wrong."_s : _errorMessage;
}

QString PartyJoinByCodeController::intentEmoji() const
{
    return PartyIntentLabel::of(_intent).emoji;
}

QString PartyJoinByCodeController::intentTitle() const
{
    return PartyIntentLabel::of(_intent).title;
}

// Counts the names received, not a number sent by the backend: two names and the default size give
// "2/4", and a status request without an answer gives "0/4".
QString PartyJoinByCodeController::memberCountText() const
{
    return u"%1/%2"_s.arg(_memberNames.size()).arg(_maxSize);
}

void PartyJoinByCodeController::componentComplete()
{
    start();
}

// Without services the flag stays unset, so a later call can still begin the look-up. Once begun
// it is not repeated, not even after an error.
void PartyJoinByCodeController::start()
{
    if (_started || !_services)
        return;
    _started = true;
    detach(_lookUp(), lcPartyJoinByCode());
}

// The stage guards against a double press: it moves to Joining before the request starts, so a
// second call no longer finds Preview.
void PartyJoinByCodeController::join()
{
    if (_stage != Stage::Preview || !_services)
        return;
    _setStage(Stage::Joining);
    detach(_join(), lcPartyJoinByCode());
}

void PartyJoinByCodeController::goBack()
{
    if (_services && _services->navigator())
        _services->navigator()->pop();
}

QCoro::Task<> PartyJoinByCodeController::_lookUp()
{
    QPointer<PartyJoinByCodeController> self(this);
    // Nothing is looked up for someone who could not join.
    const bool signedIn = co_await _services->tokenProvider().hasStoredToken();
    if (!self)
        co_return;
    if (!signedIn) {
        _showError(kJoinByCodeSignInFirst);
        co_return;
    }
    // A code from a link is someone else's text: only a plain code is looked up.
    if (!DeepLinkService::isValidShareCode(_shareCode)) {
        qCDebug(lcPartyJoinByCode).noquote() << u"[PartyJoinByCode] Not a share code"_s;
        _showError(kJoinByCodeNotFound);
        co_return;
    }
    PublicPartyService lookup;
    auto resolving = lookup.getPartyByShareCode(_shareCode);
    const auto party = co_await std::move(resolving);
    if (!self)
        co_return;
    const auto id = party ? party->value(u"party_id"_s) : QJsonValue();
    // No party, an id that is no string and an id unfit as a path segment all end as not found,
    // before any party field is stored.
    if (!id.isString() || !PathSegment::isSafe(id.toString())) {
        _showError(kJoinByCodeNotFound);
        co_return;
    }
    _partyId = id.toString();
    const auto intent = party->value(u"intent"_s);
    if (intent.isString() && !intent.toString().isEmpty())
        _intent = intent.toString();
    const auto leader = party->value(u"leader_name"_s);
    _leaderName = leader.isString() ? leader.toString() : QString();
    const auto maxSize = party->value(u"max_size"_s);
    // A value that is no number, or lies outside 1 to 100, leaves the default of 4. A fraction is
    // cut: 6.9 becomes 6.
    if (maxSize.isDouble() && maxSize.toDouble() >= 1 && maxSize.toDouble() <= 100)
        _maxSize = int(maxSize.toDouble());

    // Who is in it, as the backend has it now.
    PartyService parties(*_services);
    auto asking = parties.getPartyStatus(_partyId);
    const auto reply = co_await std::move(asking);
    if (!self)
        co_return;
    if (reply.signedOut) {
        _showError(kJoinByCodeSignInFirst);
        co_return;
    }
    const auto &status = reply.answer;
    // Only a party known to be over stops here. A missing status is tolerated: the preview then
    // opens without member names, and joining can still be tried.
    if (status && (status->status == u"disbanded"_s || status->status == u"expired"_s)) {
        _showError(kJoinByCodeNotFound);
        co_return;
    }
    if (status) {
        for (const auto &member : status->members)
            _memberNames.append(member.displayName);
        // The creator leads and is listed first.
        if (_leaderName.isEmpty() && !status->members.isEmpty())
            _leaderName = status->members.first().displayName;
    }
    // Emitted once, after the last field is set and before the stage moves, so the details are in
    // place when Preview shows.
    Q_EMIT partyChanged();
    _setStage(Stage::Preview);
}

QCoro::Task<> PartyJoinByCodeController::_join()
{
    QPointer<PartyJoinByCodeController> self(this);
    PartyService parties(*_services);
    auto joining = parties.joinParty(_partyId);
    const auto reply = co_await std::move(joining);
    // Closed meanwhile: no lobby opens, whatever the answer.
    if (!self)
        co_return;
    if (reply.signedOut) {
        _showError(kJoinByCodeSignInFirst);
        co_return;
    }
    const auto &answer = reply.answer;
    if (!answer) {
        // The party service has shown its own toast.
        _showError(kJoinByCodeJoinFailed);
        co_return;
    }
    // The services pointer is a QPointer and may have been cleared during the await.
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->replace(u"PartyLobbyScreen"_s, {{u"intent"_s, _intent}, {u"partyId"_s, _partyId}});
}

// The text is set before the stage because errorMessage has no signal of its own: stageChanged
// announces it.
void PartyJoinByCodeController::_showError(const QString &message)
{
    _errorMessage = message;
    _setStage(Stage::Error);
}

void PartyJoinByCodeController::_setStage(Stage stage)
{
    _stage = stage;
    Q_EMIT stageChanged();
}

} // namespace tovana
