#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana {

// The user record shared by the account client, the directory readers and
// the second settings facade.
struct UserModel
{
    std::optional<QString> userId;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<QString> handle;
    std::optional<QString> handleUpdatedAt; // as the backend writes it
    std::optional<QString> avatarUrl;

    // Raises FormatException when a present member is not text.
    [[nodiscard]] static UserModel fromJson(const QJsonObject &json);
    // All eight keys; absent fields as null.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const UserModel &) const = default;
};

} // namespace tovana
