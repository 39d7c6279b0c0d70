#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace tovana {

class Preferences;

// What became of a profile photo. A caller tells the person the photo is
// saved only when it was uploaded; a photo kept on this device only is not on
// the backend, and a failed upload has no address the backend knows.
struct ProfileImageUploadResult
{
    enum class Outcome {
        Uploaded,         // the backend holds the photo and the user record points to it
        KeptOnDeviceOnly, // both uploads failed; only this device has it
        Failed,           // nothing usable reached the backend's user record
    };

    Outcome outcome = Outcome::Failed;
    // The address to show: the public address, or "local://profile_<id>.jpg"
    // for a photo the device keeps; none when there is nothing to show.
    std::optional<QString> address;

    [[nodiscard]] bool isUploaded() const { return outcome == Outcome::Uploaded; }
};

// Puts the person's profile photo on the backend and takes it off again. The
// upload goes to object storage through a presigned address, and the public
// address is then saved in the user record; when that road fails the photo
// goes inside the user-record update as base64, and when that fails too it
// is kept on this device only.
class ProfileImageService
{
public:
    // Raises AuthenticationRequiredException when no bearer token can be had.
    QCoro::Task<ProfileImageUploadResult> uploadProfileImage(QString filePath, QString userId);
    // True when the backend cleared the photo.
    QCoro::Task<bool> deleteProfileImage();

    // Whether the stored photo is one the backend holds: a public address,
    // or this device's "local://" copy of a photo the backend took inline. A
    // photo kept on this device only is not.
    [[nodiscard]] static bool hasBackendPhoto(const Preferences &preferences);

    // "image/jpeg", "image/png", "image/gif" or "image/webp" by the file's extension.
    [[nodiscard]] static QString contentTypeFor(const QString &path);
    // A presigned address is used only over https, or on loopback in a
    // developer build (the local stand-in); anything else could hand the
    // photo to whoever the address names.
    [[nodiscard]] static bool isAcceptableUploadAddress(const QUrl &url);
    // A picture address from someone else's record (a match's partner) is
    // fetched only from the backend's own origins (EnvConfig::isImageOrigin), on
    // the same terms as an upload address: otherwise the person who wrote it
    // picks a host that learns the viewer's address and when they looked.
    [[nodiscard]] static bool isAcceptableImageAddress(const QUrl &url);
    // The address of a picture someone else chose when it is acceptable, or
    // nothing: what every reader of a peer's picture keeps.
    [[nodiscard]] static std::optional<QString> peerPicture(const std::optional<QString> &address);
    [[nodiscard]] static QString peerPicture(const QString &address);

private:
    struct PresignedUpload
    {
        QJsonValue uploadUrl;
        QJsonValue publicUrl;
    };

    QCoro::Task<std::optional<PresignedUpload>> _getPresignedUrl(QString userId);
    QCoro::Task<ProfileImageUploadResult> _uploadViaBase64OrLocal(QString userId, QString filePath);
    QCoro::Task<bool> _updateUserProfileImage(QString publicUrl);
    QCoro::Task<std::optional<QString>> _tryRefreshToken();
};

} // namespace tovana
