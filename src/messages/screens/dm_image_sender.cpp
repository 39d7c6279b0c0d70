/*
 * Takes a picture from its source to a sent message. pick asks for permission, waits for the
 * picker and hands the path to send, which fetches an upload address, puts the bytes there and
 * then posts a message holding the public address. Both are coroutines that the object may not
 * outlive, so after a wait they check that it still exists and that the conversation is open
 * before touching members. The uploading flag lets one send run at a time.
 */
#include "dm_image_sender.h"

#include "dm_media_rules.h"
#include "dm_thread.h"

#include "foundation/api_error.h"
#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"
#include "platform/runtime_permissions.h"

#include <QFile>
#include <QImage>

using namespace Qt::StringLiterals;

namespace tovana {

DmImageSender::DmImageSender(DmConversationContext &context, DmThread &thread, QObject *parent)
    : QObject(parent)
    , _ctx(context)
    , _thread(thread)
{
}

// Resolves to true only when the source may be used. A status already granted skips the prompt,
// and a refusal is returned as false, leaving the message to pick.
QCoro::Task<bool> DmImageSender::_permitted(ImageSource source)
{
    using Status = RuntimePermissions::Status;
    auto &permissions = RuntimePermissions::instance();
    Status status = Status::Denied;
    if (source == ImageSource::Gallery) {
        status = permissions.photoLibraryStatus();
        if (status != Status::Granted)
            status = co_await permissions.requestPhotoLibrary();
    } else {
        // Without a per-app prompt a missing camera is the picker's failure.
        if (!permissions.asksForDevices())
            co_return true;
        status = permissions.cameraStatus();
        // The request covers camera and microphone together, but only the camera's answer decides
        // here.
        if (status != Status::Granted)
            status = (co_await permissions.requestCameraAndMicrophone()).camera;
    }
    // No further prompt is made for this status, so the settings are opened. The result is still
    // false, and pick reports the denial as well.
    if (status == Status::PermanentlyDenied)
        permissions.openSettings();
    co_return status == Status::Granted;
}

QCoro::Task<> DmImageSender::pick(ImageSource source)
{
    QPointer self(this);
    std::optional<QString> picked;
    try {
        const bool permitted = co_await _permitted(source);
        // The order of the test matters: _ctx is reached through this object, so self has to be
        // checked first.
        if (!self || !_ctx.open)
            co_return;
        if (!permitted) {
            Q_EMIT errorRaised(kPermissionDenied);
            co_return;
        }
        // The QPointer turns null when the picker is destroyed. Throwing sends this case through
        // the same handler as a failed pick, so the person sees kPickFailed.
        if (!_picker)
            throw ImagePickerException("no picker");
        auto pickCall = _picker->pickImage(source, kLimits);
        picked = co_await std::move(pickCall);
    } catch (const std::exception &error) {
        qCWarning(lcDmConversation).noquote() << u"Error picking image: "_s + QString::fromUtf8(error.what());
        if (self && _ctx.open)
            Q_EMIT errorRaised(kPickFailed);
        co_return;
    }
    // No picture and no exception means there is nothing to send, and no error is shown.
    if (!picked)
        co_return;
    // The conversation ended while the picker was up. send will not run, so the copy is removed
    // here.
    if (!self || !_ctx.open) {
        QFile::remove(*picked);
        co_return;
    }
    co_await send(*picked);
}

QCoro::Task<> DmImageSender::send(QString path)
{
    QPointer self(this);
    if (_uploading || !_ctx.live()) {
        // Nothing leaves a conversation that is not live; the copy goes.
        if (!_uploading)
            QFile::remove(path);
        co_return;
    }
    // Set before the first wait, so a second send that starts during the upload sees it and
    // returns.
    _setUploading(true);
    try {
        const auto contentType = DmMediaRules::imageContentType(path);
        auto addressCall = _ctx.dm.getImageUploadUrl(_ctx.channelId, contentType);
        const auto address = co_await std::move(addressCall);
        if (!self || !_ctx.open)
            co_return;
        // Being signed out raises no error text. This path returns before the shared clean-up at
        // the end, so it resets the flag and removes the file itself.
        if (address.reason() == ApiError::Reason::SignedOut) {
            _setUploading(false);
            QFile::remove(path);
            co_return;
        }
        // The detail thrown here and below reaches the log only; the person sees the fixed
        // kSendFailed text.
        if (!address.isSuccess() || !address.data())
            throw std::runtime_error(address.errorMessage().value_or(u"Failed to get upload URL"_s).toStdString());
        const QUrl uploadUrl(address.data()->value(u"upload_url"_s).toString(), QUrl::StrictMode);
        const auto publicUrl = address.data()->value(u"public_url"_s).toString();
        // A presigned address that is not https gets no bytes.
        if (!DmMediaRules::isMediaAddress(uploadUrl) || publicUrl.isEmpty())
            throw std::runtime_error("the upload address is not a secure address");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the picture cannot be read");
        const auto bytes = file.readAll();
        file.close();
        // The header carries the same contentType that the upload address was requested for, so
        // both requests agree.
        auto putCall = RequestPipeline::sendOnce({"PUT", uploadUrl, {{u"Content-Type"_s, contentType}}, bytes});
        const auto put = co_await std::move(putCall);
        if (!self || !_ctx.open)
            co_return;
        if (!kOnlyOk.accepts(put.statusCode))
            throw std::runtime_error(u"Upload failed with status %1"_s.arg(put.statusCode).toStdString());
        // Decoding serves only to learn the size. A picture Qt cannot decode is already uploaded
        // by now, so it is still sent, with width and height 0.
        const auto image = QImage::fromData(bytes);
        if (image.isNull())
            qCInfo(lcDmConversation) << "Could not decode image dimensions";
        const qint64 width = image.isNull() ? 0 : image.width();
        const qint64 height = image.isNull() ? 0 : image.height();
        const auto content = StructuredMessage::writeImage(publicUrl, width, height, bytes.size());
        auto sendCall = _ctx.dm.sendMessage(_ctx.channelId, content);
        const auto sent = co_await std::move(sendCall);
        if (!self || !_ctx.open)
            co_return;
        if (!sent.isSuccess() || !sent.data())
            throw std::runtime_error(sent.errorMessage().value_or(u"the message was refused"_s).toStdString());
        // The message joins the thread before the scroll is requested, so the end scrolled to
        // includes it.
        _thread.append(*sent.data());
        Q_EMIT scrollToEndRequested();
        _ctx.services.productAnalytics().track(u"dm_image_sent"_s, {{u"contact_name"_s, _ctx.contactName},
                                                                    {u"size_bytes"_s, bytes.size()},
                                                                    {u"width"_s, width},
                                                                    {u"height"_s, height}});
    } catch (const std::exception &error) {
        qCWarning(lcDmConversation).noquote() << u"Error sending image: "_s + QString::fromUtf8(error.what());
        if (self && _ctx.open)
            Q_EMIT errorRaised(kSendFailed);
    }
    // The picked copy is ours: the person picks again after a failure.
    QFile::remove(path);
    if (self && _ctx.open)
        _setUploading(false);
}

// Signals only on a real change, so repeated calls with the same value are harmless.
void DmImageSender::_setUploading(bool uploading)
{
    if (_uploading == uploading)
        return;
    _uploading = uploading;
    Q_EMIT uploadingChanged();
}

} // namespace tovana
