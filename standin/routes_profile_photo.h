#pragma once

#include "standin_backend.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tovana::standin {

// Profile photos: presigned upload addresses, an object store that accepts a
// PUT to such an address and serves the stored photo publicly, and the photo
// keys of the user-record update ("profile_picture", "profile_picture_base64").
class ProfilePhotoArea : public RouteArea
{
public:
    struct StoredObject
    {
        QByteArray bytes;
        QByteArray contentType;
    };

    // How long a presigned upload address stays valid.
    static constexpr qint64 kUploadUrlLifetimeSeconds = 15 * 60;

    explicit ProfilePhotoArea(StandinBackend &backend);

    QHash<QString, StoredObject> objects;    // storage path -> object
    QHash<QString, QString> profilePictures; // user id -> address of the photo ("" after removal)

private:
    [[nodiscard]] QByteArray sign(const QString &path, qint64 expires) const;
    void setProfilePicture(const QString &userId, const QString &url);

    StandinBackend &_backend;
    QByteArray _signingKey;
};

} // namespace tovana::standin
