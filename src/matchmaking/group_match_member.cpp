#include "group_match_member.h"

#include "record_read.h"

#include <QCryptographicHash>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace tovana {

GroupMatchMember GroupMatchMember::fromJson(const QJsonObject &json)
{
    GroupMatchMember m;
    m.userId = json.value(u"user_id"_s).toString();
    if (const auto name = json.value(u"name"_s); name.isString())
        m.name = name.toString();
    if (const auto image = json.value(u"image_url"_s); image.isString())
        m.imageUrl = records::ownHostPicture(image.toString());
    m.accepted = json.value(u"accepted"_s).toBool(false);
    m.declined = json.value(u"declined"_s).toBool(false);
    m.isCurrentUser = json.value(u"is_current_user"_s).toBool(false);
    return m;
}

GroupMatchMember GroupMatchMember::copyWith() const
{
    auto copy = *this;
    copy.accepted = true;
    return copy;
}

QVariantMap GroupMatchMember::toVariant() const
{
    // The person's own tile shows as accepted at once, while the raw flag is still passed on
    // separately.
    const bool shownAccepted = isCurrentUser || accepted;
    return {
        {u"userId"_s, userId},
        {u"name"_s, name},
        {u"barName"_s, isCurrentUser ? name : name.section(u' ', 0, 0)},
        {u"imageUrl"_s, imageUrl.value_or(QString())},
        {u"accepted"_s, accepted},
        {u"declined"_s, declined},
        {u"isCurrentUser"_s, isCurrentUser},
        {u"shownAccepted"_s, shownAccepted},
        {u"hue"_s, placeholderHue(userId)},
        {u"initial"_s, initial(name)},
    };
}

QList<GroupMatchMember> GroupMatchMember::placeholders(int groupSize, const QString &ownName,
                                                       const std::optional<QString> &ownImage, const QString &ownUserId)
{
    QList<GroupMatchMember> out;
    GroupMatchMember self;
    self.userId = ownUserId;
    self.name = ownName;
    self.imageUrl = ownImage;
    self.isCurrentUser = true;
    out.append(self);
    // The person always comes first, so a size of 3 adds pending_1 as "Person 2" and pending_2 as
    // "Person 3"; a size of 1 or less adds nobody.
    for (int i = 1; i < groupSize; ++i) {
        GroupMatchMember m;
        m.userId = u"pending_%1"_s.arg(i);
        m.name = u"Person %1"_s.arg(i + 1);
        out.append(m);
    }
    return out;
}

QList<GroupMatchMember> GroupMatchMember::listFrom(const QJsonObject &answer)
{
    QList<GroupMatchMember> out;
    // An entry that is not an object becomes a default member instead of being dropped, so the
    // member count matches the array's.
    for (const auto &entry : answer.value(u"group_members"_s).toArray())
        out.append(fromJson(entry.toObject()));
    return out;
}

int GroupMatchMember::placeholderHue(const QString &userId)
{
    // Qt's qHash is seeded per process; the colour must stay with the user
    // across runs, so take a digest instead.
    const auto digest = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Md5);
    // The casts stop a signed char from spreading its sign bit over the other bytes. Leading bytes
    // 0, 0, 1, 244 give 500, hence hue 140.
    const quint32 value = (quint8(digest[0]) << 24) | (quint8(digest[1]) << 16) | (quint8(digest[2]) << 8)
                          | quint8(digest[3]);
    return int(value % 360);
}

QString GroupMatchMember::initial(const QString &name)
{
    return name.isEmpty() ? u"?"_s : name.left(1).toUpper();
}

} // namespace tovana
