#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana {

// The sign-up record sent to create the person's account.
struct CreateUserRequest
{
    QString userId;
    QString firstName;
    QString lastName;

    // Exactly "user_id", "first_name" and "last_name".
    [[nodiscard]] QJsonObject toJson() const;
};

// The backend's answer to a user creation.
struct CreateUserModal
{
    std::optional<QString> message;
    std::optional<QString> userId;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> phoneNumber;
    std::optional<QString> joinCode;

    // Raises FormatException when a present member is not text.
    [[nodiscard]] static CreateUserModal fromJson(const QJsonObject &json);
};

} // namespace tovana
