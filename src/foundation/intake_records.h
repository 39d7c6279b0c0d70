#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

// The intake questionnaire's answers as the backend keeps them. Every field
// is an optional text; the questionnaire fills "gender", "dob" (YYYY-MM-DD)
// and "ethnicity", the others are older keys the backend may still return.
struct IntakeData
{
    // The eighteen keys, in the order they are written.
    [[nodiscard]] static const QStringList &keys();

    QMap<QString, QString> fields; // present fields only

    [[nodiscard]] std::optional<QString> field(const QString &key) const;
    void setField(const QString &key, const std::optional<QString> &value);
    [[nodiscard]] std::optional<QString> gender() const { return field(QStringLiteral("gender")); }
    [[nodiscard]] std::optional<QString> dob() const { return field(QStringLiteral("dob")); }
    [[nodiscard]] std::optional<QString> ethnicity() const { return field(QStringLiteral("ethnicity")); }

    // Raises FormatException when a member is neither text nor null.
    [[nodiscard]] static IntakeData fromJson(const QJsonObject &json);
    // All eighteen keys, absent ones as null.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const IntakeData &) const = default;
};

// How many intake questions are answered, of how many.
struct ProgressData
{
    std::optional<qint64> completed;
    std::optional<qint64> total;

    [[nodiscard]] static ProgressData fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const ProgressData &) const = default;
};

// The intake record proper: answers, progress and the backend's note.
struct GetInTakeResponseModel
{
    std::optional<IntakeData> intakeData;
    std::optional<ProgressData> progress;
    std::optional<QString> message;

    [[nodiscard]] static GetInTakeResponseModel fromJson(const QJsonObject &json);
    // Only the present keys.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const GetInTakeResponseModel &) const = default;
};

// The reply of the intake read. The backend sends the record either nested
// under "getInTakeResponseModel" or flat beside "message" and "status".
struct IntakeResponseDataModel
{
    std::optional<QString> message;
    std::optional<QString> status;
    std::optional<GetInTakeResponseModel> getInTakeResponseModel;

    [[nodiscard]] static IntakeResponseDataModel fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    // The answers, when the reply carries any.
    [[nodiscard]] const IntakeData *intakeData() const;
};

// The body of the intake update: twenty-two keys, always all of them.
struct InTakeModelRequest
{
    [[nodiscard]] static const QStringList &keys();

    QMap<QString, QString> fields; // present fields only; the rest go out as null

    void set(const QString &key, const QString &value);
    void setUserId(const QString &v) { set(QStringLiteral("user_id"), v); }
    void setGender(const QString &v) { set(QStringLiteral("gender"), v); }
    void setDob(const QString &v) { set(QStringLiteral("dob"), v); }
    void setSpiritualAffiliation(const QString &v) { set(QStringLiteral("spiritualAffiliation"), v); }
    void setEthnicity(const QString &v) { set(QStringLiteral("ethnicity"), v); }

    [[nodiscard]] QJsonObject toJson() const;
    // The body as sent: the twenty-two keys in their order (toJson sorts them).
    [[nodiscard]] QByteArray toOrderedJson() const;
};

// The reply of the intake update.
struct InTakeResponseModel
{
    QString message;
    QString userId;
    std::optional<QString> status;

    // Raises FormatException when "message" or "user_id" is missing.
    [[nodiscard]] static InTakeResponseModel fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace tovana
