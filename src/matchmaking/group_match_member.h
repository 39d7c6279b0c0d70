#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tovana {

// One member of a proposed group match. Names are shown as plain text.
struct GroupMatchMember
{
    QString userId;
    QString name = QStringLiteral("Someone");
    std::optional<QString> imageUrl;
    bool accepted = false;
    bool declined = false;
    bool isCurrentUser = false;

    // Lenient: a key of the wrong type takes its default, as a missing one does.
    [[nodiscard]] static GroupMatchMember fromJson(const QJsonObject &json);
    // A copy marked accepted.
    [[nodiscard]] GroupMatchMember copyWith() const;
    [[nodiscard]] QVariantMap toVariant() const;

    // The person first, then "Person 2" onwards, for a group of groupSize.
    [[nodiscard]] static QList<GroupMatchMember> placeholders(int groupSize, const QString &ownName,
                                                              const std::optional<QString> &ownImage,
                                                              const QString &ownUserId);
    // Members of a "group_members" list; empty when there is none.
    [[nodiscard]] static QList<GroupMatchMember> listFrom(const QJsonObject &answer);

    // Grid columns: 3 beyond four members, else 2.
    [[nodiscard]] static int columns(int memberCount) { return memberCount > 4 ? 3 : 2; }
    // The placeholder's hue, stable per user id, in 0..359.
    [[nodiscard]] static int placeholderHue(const QString &userId);
    // The placeholder's initial: the first character upper-cased, or "?".
    [[nodiscard]] static QString initial(const QString &name);
};

} // namespace tovana
