#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace tovana {

// A failure of the picker itself: no camera, a file that is no picture, a
// picture that could not be written.
class ImagePickerException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class ImageSource { Camera, Gallery };

// What the caller wants back: the picture scaled down (never up) to fit the
// box, as JPEG of this quality. A side of 0 sets no limit.
struct ImagePickLimits
{
    int maxWidth = 0;
    int maxHeight = 0;
    int quality = 85;
};

// Asks the person for one picture. The answer is a JPEG file the picker
// wrote into a private folder under a random name, within the caller's
// limits; nothing when the person cancels.
class ImagePicker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Raises ImagePickerException.
    virtual QCoro::Task<std::optional<QString>> pickImage(ImageSource source, ImagePickLimits limits) = 0;

    // Decodes a picture (by its content, not its name), scales it into the
    // limits and writes it as JPEG into `folder`; answers the new file's
    // path. Raises ImagePickerException.
    [[nodiscard]] static QString reencodeFile(const QString &path, const ImagePickLimits &limits,
                                              const QString &folder);
    [[nodiscard]] static QString reencodeBytes(const QByteArray &bytes, const ImagePickLimits &limits,
                                               const QString &folder);
    // The per-user folder picked pictures go to (created, mode 0700).
    [[nodiscard]] static QString pickedFolder();
};

// The desktop picker. The gallery is the view's file dialog: the picker asks
// for it with fileRequested() and waits for fileChosen() or cancelled().
// The camera takes one still through CameraCapture, without a preview.
class DialogImagePicker final : public ImagePicker
{
    Q_OBJECT
public:
    using ImagePicker::ImagePicker;

    QCoro::Task<std::optional<QString>> pickImage(ImageSource source, ImagePickLimits limits) override;

    // The view's answers to fileRequested().
    void chooseFile(const QUrl &file);
    void cancel();

    [[nodiscard]] bool isWaitingForFile() const { return _waiting; }

Q_SIGNALS:
    void fileRequested();
    // Internal: the view answered (an empty URL when cancelled).
    void fileAnswered(const QUrl &file);
    // Internal: the camera is ready or failed.
    void cameraSettled();

private:
    QCoro::Task<std::optional<QString>> _pickFromGallery(ImagePickLimits limits);
    QCoro::Task<std::optional<QString>> _takeStill(ImagePickLimits limits);

    bool _waiting = false;
};

// A picker for tests: answers each pick with the next scripted outcome (a
// file, which it re-encodes like the real one, nothing, or a failure) and
// records what was asked.
class FakeImagePicker final : public ImagePicker
{
    Q_OBJECT
public:
    using ImagePicker::ImagePicker;

    QCoro::Task<std::optional<QString>> pickImage(ImageSource source, ImagePickLimits limits) override;

    // The next pick answers this file re-encoded into the limits.
    void willPick(const QString &path)
    {
        _nextPath = path;
        _nextError.clear();
    }
    // The next pick is cancelled.
    void willCancel()
    {
        _nextPath.clear();
        _nextError.clear();
    }
    void willFail(const QString &error) { _nextError = error; }

    int pickCount = 0;
    std::optional<ImageSource> lastSource;
    ImagePickLimits lastLimits;

private:
    QString _nextPath;
    QString _nextError;
};

} // namespace tovana
