/*
 * Handles reporting and blocking from inside a call. submitReport and blockUser start detached
 * coroutines that check what they were given, hold the busy flag around one backend request and
 * tell the person the outcome through the toast hub. The object may be deleted while a request is
 * out, so both coroutines test a QPointer after an await before touching members. A successful
 * block emits blocked at once and endCallRequested half a second later, and an unmounted screen
 * gets no end request. Whom the person can pick, and what they are called, comes from the roster
 * with the stored partner as fallback.
 */
#include "report_block_feature.h"

#include "foundation/preferences.h"
#include "foundation/safety_api.h"
#include "foundation/toast_hub.h"
#include "foundation/token_provider.h"
#include "foundation/user_api_service.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcReportBlock, "tovana.incall.reportblock")

using namespace Qt::StringLiterals;

namespace tovana {

ReportBlockFeature::ReportBlockFeature(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
}

void ReportBlockFeature::setPartner(const QString &userId, const QString &name)
{
    _partnerUserId = userId;
    _partnerName = name;
    Q_EMIT targetsChanged();
}

void ReportBlockFeature::setRoster(CallRoster *roster)
{
    // The old roster's signal has to go first, or a replaced roster would keep refreshing the
    // targets. The QPointer is already null if that roster was destroyed.
    if (_roster)
        disconnect(_roster, nullptr, this, nullptr);
    _roster = roster;
    if (_roster)
        connect(_roster, &CallRoster::changed, this, &ReportBlockFeature::targetsChanged);
    Q_EMIT targetsChanged();
}

QList<CallParticipant> ReportBlockFeature::_others() const
{
    QList<CallParticipant> out;
    if (!_roster)
        return out;
    for (const auto &p : _roster->participants()) {
        if (!p.isLocal)
            out.append(p);
    }
    return out;
}

QVariantList ReportBlockFeature::targets() const
{
    QVariantList list;
    // Two or more others are listed from the roster, with "Partner" for a blank name. With none or
    // one, the single entry carries the id given to setPartner, which may be empty; submitting or
    // blocking with an empty id ends in an error toast.
    if (const auto others = _others(); others.size() > 1) {
        for (const auto &p : others)
            list.append(QVariantMap{{u"userId"_s, p.userId}, {u"name"_s, p.name.isEmpty() ? u"Partner"_s : p.name}});
        return list;
    }
    list.append(QVariantMap{{u"userId"_s, _partnerUserId}, {u"name"_s, _nameOf(_partnerUserId)}});
    return list;
}

QStringList ReportBlockFeature::reasons()
{
    return {u"Inappropriate behavior"_s, u"Harassment or bullying"_s, u"Spam or scam"_s, u"Fake profile"_s, u"Other"_s};
}

ReportType ReportBlockFeature::reportTypeFor(const QString &reason)
{
    // Matching ignores case, so "Spam or scam" gives spam. "Fake profile" and "Other" both become
    // other, but the chosen wording still reaches the backend as the report's description.
    const QString r = reason.toLower();
    if (r == u"inappropriate behavior"_s)
        return ReportType::inappropriate;
    if (r == u"harassment or bullying"_s)
        return ReportType::harassment;
    if (r == u"spam or scam"_s)
        return ReportType::spam;
    return ReportType::other;
}

void ReportBlockFeature::showUtilityModal()
{
    if (_isModalOpen)
        return;
    _isModalOpen = true;
    Q_EMIT isModalOpenChanged();
}

void ReportBlockFeature::closeUtilityModal()
{
    if (!_isModalOpen)
        return;
    _isModalOpen = false;
    Q_EMIT isModalOpenChanged();
}

void ReportBlockFeature::submitReport(const QString &targetUserId, const QString &reason)
{
    detach(_submitReport(targetUserId, reason), lcReportBlock());
}

void ReportBlockFeature::blockUser(const QString &targetUserId)
{
    detach(_blockUser(targetUserId), lcReportBlock());
}

// The texts are taken by value because the coroutine can outlive the caller's strings once it
// suspends.
QCoro::Task<> ReportBlockFeature::_submitReport(QString targetUserId, QString reason)
{
    QPointer<ReportBlockFeature> self(this);
    QString token = _token;
    // A token given through setToken wins; the stored one is read just when that is empty.
    if (token.isEmpty())
        token = (co_await _services.tokenProvider().storedToken()).value_or(QString());
    if (!self)
        co_return;
    if (token.isEmpty() || targetUserId.isEmpty()) {
        _notify(u"Unable to submit report. Please try again."_s, ToastHub::Type::Error);
        co_return;
    }
    _setBusy(true);
    _notify(u"Submitting report..."_s, ToastHub::Type::Info);
    UserReport report;
    report.reportedUserId = targetUserId;
    report.reportType = reportTypeFor(reason);
    report.description = reason;
    report.token = token;
    // The room id doubles as the session id. Without a room both fields keep their defaults.
    if (!_roomId.isEmpty()) {
        report.roomId = _roomId;
        report.sessionId = _roomId;
    }
    report.context = u"video_room"_s;
    const auto response = co_await SafetyApi().reportUser(report);
    if (!self)
        co_return;
    // Busy is cleared before the mounted check, so the flag does not stay set when the result goes
    // unannounced.
    _setBusy(false);
    if (!_mounted)
        co_return;
    if (response.isSuccess())
        _notify(u"Report submitted. Thank you."_s, ToastHub::Type::Success);
    else
        _notify(response.errorMessage().value_or(u"Failed to submit report"_s), ToastHub::Type::Error);
}

QCoro::Task<> ReportBlockFeature::_blockUser(QString targetUserId)
{
    QPointer<ReportBlockFeature> self(this);
    // The name is looked up before the first await, so the messages below still name the person if
    // they leave the roster meanwhile.
    const QString name = _nameOf(targetUserId);
    // Blocking is the person's way out of a bad call: when it cannot go out
    // they hear so and stay in the call to try again, rather than the block
    // silently not happening.
    const QString retryText = u"Couldn't block "_s + name + u". Check your connection and try again from Options."_s;
    const QString ownUserId = (co_await _services.preferences().getUserId()).value_or(QString());
    if (!self)
        co_return;
    if (targetUserId.isEmpty()) {
        qCWarning(lcReportBlock).noquote() << u"⚠️ Cannot block: no partner user ID"_s;
        _notify(retryText, ToastHub::Type::Error);
        co_return;
    }
    _setBusy(true);
    const auto answer = co_await UserApiService().blockUser(targetUserId, ownUserId);
    if (!self)
        co_return;
    _setBusy(false);
    if (!answer) {
        qCWarning(lcReportBlock).noquote() << u"⚠️ Cannot block: no auth token"_s;
        _notify(retryText, ToastHub::Type::Error);
        co_return;
    }
    const auto &response = *answer;
    if (!response.isSuccess()) {
        qCWarning(lcReportBlock).noquote()
            << u"⚠️ Failed to block user: "_s + response.errorMessage().value_or(QString());
        if (_mounted)
            _notify(retryText, ToastHub::Type::Error);
        co_return;
    }
    // Emitted even when unmounted, and ahead of the end request, so the call screen can note the
    // block in the call ending before the call is ended.
    Q_EMIT blocked(targetUserId);
    if (_mounted)
        _notify(name + u" has been blocked"_s, ToastHub::Type::Success);
    _services.clock().singleShot(kEndAfterBlockMs, this, [this] {
        if (_mounted)
            Q_EMIT endCallRequested();
    });
}

QString ReportBlockFeature::_nameOf(const QString &userId) const
{
    // An exact roster match comes first, then the stored partner name, then the sole other person,
    // then "Partner". With two others and an unknown id the result is "Partner", because either
    // name could be the wrong one.
    const auto others = _others();
    for (const auto &p : others) {
        if (!userId.isEmpty() && p.userId == userId && !p.name.isEmpty())
            return p.name;
    }
    if (!_partnerName.isEmpty() && (userId == _partnerUserId || others.size() <= 1))
        return _partnerName;
    if (others.size() == 1 && !others.first().name.isEmpty())
        return others.first().name;
    return u"Partner"_s;
}

void ReportBlockFeature::_setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

void ReportBlockFeature::_notify(const QString &text, ToastHub::Type type)
{
    _services.toastHub().showSnackBar(text, type);
}

} // namespace tovana
