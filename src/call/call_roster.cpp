/*
 * Keeps the ordered list of people in a call, together with the name and picture lookups used to
 * fill it. The setters store what is known about people, and updateFromAttendees turns the
 * meeting's attendees into entries, resolving each remote name through _nameFor. It then hands the
 * finished list to replace, which emits changed only if something differs. The list getters return
 * copies in roster order, and viewList may put a partner in front of its copy without touching the
 * stored list.
 */
#include "call_roster.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

// The keys are a contract with whoever reads the map: entryName, entryMicOn and entryVideoOn look
// them up by the same strings and quietly fall back to defaults when a key is absent.
QVariantMap CallParticipant::toVariant() const
{
    return {{u"userId"_s, userId},   {u"attendeeId"_s, attendeeId}, {u"name"_s, name},       {u"imageUrl"_s, imageUrl},
            {u"isMicOn"_s, isMicOn}, {u"isVideoOn"_s, isVideoOn},   {u"isLocal"_s, isLocal}, {u"tileId"_s, tileId}};
}

CallRoster::CallRoster(QObject *parent)
    : QObject(parent)
{
}

const QList<CallParticipant> &CallRoster::sampleParticipants()
{
    // Sample people of a practice call: the fourth and seventh are muted,
    // the fifth has the camera off. The second stands for the person.
    static const QList<CallParticipant> sample{
        {u"sample-1"_s, {}, u"Ava"_s, {}, true, true, false},   {u"sample-2"_s, {}, u"You"_s, {}, true, true, true},
        {u"sample-3"_s, {}, u"Noah"_s, {}, true, true, false},  {u"sample-4"_s, {}, u"Mia"_s, {}, false, true, false},
        {u"sample-5"_s, {}, u"Eli"_s, {}, true, false, false},  {u"sample-6"_s, {}, u"Zoe"_s, {}, true, true, false},
        {u"sample-7"_s, {}, u"Levi"_s, {}, false, true, false}, {u"sample-8"_s, {}, u"Ruth"_s, {}, true, true, false},
    };
    return sample;
}

void CallRoster::useSample(int participantCount)
{
    // The clamp turns 1 into 2 and 12 into 8, so the sample always includes the local entry, which
    // sits second.
    const int n = std::clamp(participantCount, 2, kMaxParticipants);
    replace(sampleParticipants().mid(0, n));
}

void CallRoster::setPartner(const QString &userId, const QString &name, const QString &imageUrl)
{
    // Empty arguments leave earlier values in place. Entries already in the list are not touched
    // and changed is not emitted: the name reaches them with the next updateFromAttendees or
    // setNames, the picture only with updateFromAttendees.
    if (!userId.isEmpty())
        _partnerUserId = userId;
    if (!name.isEmpty())
        _partnerName = name;
    if (!userId.isEmpty() && !name.isEmpty())
        _names.insert(userId, name);
    if (!userId.isEmpty() && !imageUrl.isEmpty())
        _images.insert(userId, imageUrl);
}

void CallRoster::setNames(const QHash<QString, QString> &namesByUserId)
{
    for (auto it = namesByUserId.cbegin(); it != namesByUserId.cend(); ++it) {
        // New names are merged into the known ones. Empty ones are skipped, since a stored empty
        // name would win over the fallbacks in _nameFor.
        if (!it.value().isEmpty())
            _names.insert(it.key(), it.value());
    }
    bool changedAny = false;
    for (auto &p : _participants) {
        if (p.isLocal)
            continue;
        const auto name = _nameFor(p.userId);
        if (name != p.name) {
            p.name = name;
            changedAny = true;
        }
    }
    if (changedAny)
        Q_EMIT changed();
}

void CallRoster::setLocalName(const QString &name)
{
    if (name.isEmpty() || name == _localName)
        return;
    _localName = name;
    bool changedAny = false;
    for (auto &p : _participants) {
        if (p.isLocal) {
            p.name = name;
            changedAny = true;
        }
    }
    // Without a local entry nothing visible changed, so there is no signal; the stored name is
    // used once updateFromAttendees finds the person.
    if (changedAny)
        Q_EMIT changed();
}

QString CallRoster::_nameFor(const QString &userId) const
{
    if (const auto it = _names.constFind(userId); it != _names.cend())
        return *it;
    // A one-to-one call's other person is the partner even when the
    // meeting knows them by another id than the match did.
    if (_partnerName && (!_partnerUserId || *_partnerUserId == userId))
        return *_partnerName;
    return u"Guest"_s;
}

void CallRoster::updateFromAttendees(const QList<MeetingAttendee> &attendees, const QString &localAttendeeId)
{
    QList<CallParticipant> remotes;
    std::optional<CallParticipant> local;
    for (const auto &a : attendees) {
        CallParticipant p;
        p.userId = a.externalUserId;
        p.attendeeId = a.attendeeId;
        p.isMicOn = !a.muted;
        p.isVideoOn = a.videoOn;
        p.imageUrl = _images.value(a.externalUserId);
        p.tileId = a.tile ? a.tile->tileId : -1;
        // While the local id is still empty nobody matches, so everyone is listed as remote.
        if (!localAttendeeId.isEmpty() && a.attendeeId == localAttendeeId) {
            p.isLocal = true;
            p.name = _localName;
            local = p;
        } else {
            p.name = _nameFor(a.externalUserId);
            remotes.append(p);
        }
    }
    QList<CallParticipant> ordered;
    // The first remote goes ahead of the local person: attendees local, A, B become A, local, B.
    // With no remote, the local person comes first.
    if (!remotes.isEmpty())
        ordered.append(remotes.takeFirst());
    if (local)
        ordered.append(*local);
    ordered.append(remotes);
    replace(std::move(ordered));
}

void CallRoster::replace(QList<CallParticipant> participants)
{
    // The comparison covers every field, so a changed microphone, tile or order counts as a
    // change, while an identical rebuild stays silent.
    if (participants == _participants)
        return;
    _participants = std::move(participants);
    Q_EMIT changed();
}

QStringList CallRoster::names() const
{
    QStringList out;
    for (const auto &p : _participants)
        out.append(p.name);
    return out;
}

QStringList CallRoster::remoteUserIds() const
{
    QStringList out;
    for (const auto &p : _participants) {
        if (!p.isLocal)
            out.append(p.userId);
    }
    return out;
}

QVariantList CallRoster::toVariantList() const
{
    QVariantList out;
    for (const auto &p : _participants)
        out.append(p.toVariant());
    return out;
}

QVariantList CallRoster::viewList(bool holdPartnerPlace) const
{
    auto out = toVariantList();
    const auto isLocal = [](const CallParticipant &p) { return p.isLocal; };
    // all_of is true for an empty list, so any_of is needed to keep an empty roster from counting
    // as alone.
    const bool alone = std::any_of(_participants.cbegin(), _participants.cend(), isLocal)
                       && std::all_of(_participants.cbegin(), _participants.cend(), isLocal);
    if (!holdPartnerPlace || !alone)
        return out;
    CallParticipant partner;
    partner.userId = _partnerUserId.value_or(QString());
    partner.name = _partnerName.value_or(u"Partner"_s);
    partner.imageUrl = _images.value(partner.userId);
    partner.isVideoOn = false;
    out.prepend(partner.toVariant());
    return out;
}

bool CallRoster::knowsName(const QString &userId) const
{
    // Stricter than _nameFor: a partner name stored without a user id does not make any id known
    // here.
    return _names.contains(userId) || (_partnerName && _partnerUserId && *_partnerUserId == userId);
}

} // namespace tovana
