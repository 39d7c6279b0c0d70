#include "image_picker.h"

#include "camera_capture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

#include <QCoroSignal>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A picture bigger than this is refused before it is decoded: a crafted file
// must not make the app allocate gigabytes.
constexpr qint64 kMaxPickedPixels = 100'000'000;

// The most pixels one decode may hold: the reader's allocation limit (it
// refuses anything bigger) at four bytes a pixel.
qint64 decodablePixels()
{
    const qint64 limitMb = QImageReader::allocationLimit();
    return limitMb > 0 ? limitMb * 1024 * 1024 / 4 : kMaxPickedPixels;
}

// The size to decode a picture of `stored` pixels at (before its turn by the
// orientation tag): within the caller's limits and within what one decode
// may hold, the aspect kept. A JPEG decoder scales by halves and reads at the
// next half above the size asked, up to twice as wide and high: a quarter of
// what a decode may hold keeps that within it. A camera's photo is far
// larger than any use here.
QSize decodeSize(QSize stored, const ImagePickLimits &limits, bool turned)
{
    int boxWidth = limits.maxWidth > 0 ? limits.maxWidth : stored.width();
    int boxHeight = limits.maxHeight > 0 ? limits.maxHeight : stored.height();
    if (turned)
        std::swap(boxWidth, boxHeight);
    QSize target = stored;
    if (target.width() > boxWidth || target.height() > boxHeight)
        target = stored.scaled(boxWidth, boxHeight, Qt::KeepAspectRatio);
    const qint64 most = decodablePixels() / 4;
    if (qint64(target.width()) * target.height() > most) {
        const double factor = std::sqrt(double(most) / (double(target.width()) * target.height()));
        target = QSize(int(target.width() * factor), int(target.height() * factor));
    }
    return target.expandedTo(QSize(1, 1));
}

QString writeScaled(QImageReader &reader, const ImagePickLimits &limits, const QString &folder)
{
    reader.setAutoTransform(true);
    const auto size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPickedPixels)
        throw ImagePickerException("The picture is too large");
    if (size.isValid()) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const auto target = decodeSize(size, limits, turned);
        if (target != size) {
            // A decoder that scales while it reads never holds the whole
            // picture; one that cannot would have to, beyond what it may.
            if (reader.supportsOption(QImageIOHandler::ScaledSize))
                reader.setScaledSize(target);
            else if (qint64(size.width()) * size.height() > decodablePixels())
                throw ImagePickerException("The picture is too large");
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw ImagePickerException(("Not a picture: " + reader.errorString()).toStdString());
    const int maxWidth = limits.maxWidth > 0 ? limits.maxWidth : image.width();
    const int maxHeight = limits.maxHeight > 0 ? limits.maxHeight : image.height();
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha: flatten onto white rather than black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    const auto path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u".jpg"_s);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(std::clamp(limits.quality, 0, 100));
    if (!writer.write(image)) {
        QFile::remove(path);
        throw ImagePickerException(("Could not save the picture: " + writer.errorString()).toStdString());
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

} // namespace

QString ImagePicker::pickedFolder()
{
    const auto base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const auto path = QDir(base).filePath(u"picked_images"_s);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString ImagePicker::reencodeFile(const QString &path, const ImagePickLimits &limits, const QString &folder)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return writeScaled(reader, limits, folder);
}

QString ImagePicker::reencodeBytes(const QByteArray &bytes, const ImagePickLimits &limits, const QString &folder)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return writeScaled(reader, limits, folder);
}

QCoro::Task<std::optional<QString>> DialogImagePicker::pickImage(ImageSource source, ImagePickLimits limits)
{
    if (source == ImageSource::Camera)
        co_return co_await _takeStill(limits);
    co_return co_await _pickFromGallery(limits);
}

void DialogImagePicker::chooseFile(const QUrl &file)
{
    if (_waiting)
        Q_EMIT fileAnswered(file);
}

void DialogImagePicker::cancel()
{
    if (_waiting)
        Q_EMIT fileAnswered(QUrl());
}

QCoro::Task<std::optional<QString>> DialogImagePicker::_pickFromGallery(ImagePickLimits limits)
{
    if (_waiting)
        throw ImagePickerException("A picture is already being chosen");
    QPointer<DialogImagePicker> self(this);
    _waiting = true;
    Q_EMIT fileRequested();
    const QUrl file = co_await qCoro(this, &DialogImagePicker::fileAnswered);
    if (!self)
        co_return std::nullopt;
    _waiting = false;
    if (file.isEmpty())
        co_return std::nullopt;
    if (!file.isLocalFile())
        throw ImagePickerException("Only files on this computer can be chosen");
    co_return reencodeFile(file.toLocalFile(), limits, pickedFolder());
}

QCoro::Task<std::optional<QString>> DialogImagePicker::_takeStill(ImagePickLimits limits)
{
    std::unique_ptr<CameraCapture> camera(CameraCapture::create());
    if (camera->availableCameras().isEmpty())
        throw ImagePickerException("No camera found");
    QString failure;
    bool settled = false;
    QObject::connect(camera.get(), &CameraCapture::ready, this, [this, &settled] {
        settled = true;
        Q_EMIT cameraSettled();
    });
    QObject::connect(camera.get(), &CameraCapture::failed, this, [this, &settled, &failure](const QString &error) {
        failure = error.isEmpty() ? u"The camera could not be opened"_s : error;
        settled = true;
        Q_EMIT cameraSettled();
    });
    camera->start();
    if (!settled && !camera->isReady())
        co_await qCoro(this, &DialogImagePicker::cameraSettled);
    if (!failure.isEmpty())
        throw ImagePickerException(failure.toStdString());
    const auto jpeg = co_await camera->takePicture();
    camera->stop();
    if (jpeg.isEmpty())
        co_return std::nullopt;
    co_return reencodeBytes(jpeg, limits, pickedFolder());
}

QCoro::Task<std::optional<QString>> FakeImagePicker::pickImage(ImageSource source, ImagePickLimits limits)
{
    ++pickCount;
    lastSource = source;
    lastLimits = limits;
    if (!_nextError.isEmpty())
        throw ImagePickerException(_nextError.toStdString());
    if (_nextPath.isEmpty())
        co_return std::nullopt;
    co_return reencodeFile(_nextPath, limits, pickedFolder());
}

} // namespace tovana
