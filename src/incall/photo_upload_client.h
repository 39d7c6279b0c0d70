#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// Saves a call photo: asks the backend for an upload address, puts the PNG
// there and records it for the room. The address is used only when it is
// one we accept for uploads (https, or loopback in a developer build).
class PhotoUploadClient
{
public:
    // The photo's id when all three steps went through.
    static QCoro::Task<std::optional<QString>> uploadAndSave(QByteArray png, QString token, QString roomId,
                                                             QString partnerUserId);
    // The same with the stored token; nothing is sent when none is stored.
    static QCoro::Task<std::optional<QString>> uploadAndSave(QByteArray png, QString roomId, QString partnerUserId);
};

} // namespace tovana
