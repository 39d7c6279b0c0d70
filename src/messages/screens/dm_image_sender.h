#pragma once

#include "dm_conversation_context.h"

#include "platform/image_picker.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace tovana {

class DmThread;

// Pictures into the conversation: the permission for the source, one
// picture from the picker (at most 1200 px, quality 80), then the upload
// and the "__IMAGE__" message. Only a live conversation uploads; the token
// is taken before anything leaves. The picked copy is deleted whatever the
// outcome; a failed upload shows "Failed to send image" and nothing is sent.
class DmImageSender : public QObject
{
    Q_OBJECT
public:
    DmImageSender(DmConversationContext &context, DmThread &thread, QObject *parent = nullptr);

    void setPicker(ImagePicker *picker) { _picker = picker; }
    [[nodiscard]] ImagePicker *picker() const { return _picker; }
    [[nodiscard]] bool uploading() const { return _uploading; }

    QCoro::Task<> pick(ImageSource source);
    // Uploads and sends one picture file (the picked copy).
    QCoro::Task<> send(QString path);

    static constexpr ImagePickLimits kLimits{1200, 1200, 80};
    static inline const QString kPermissionDenied = QStringLiteral(
        "Permission denied. Please grant access in settings.");
    static inline const QString kPickFailed = QStringLiteral("Failed to pick image");
    static inline const QString kSendFailed = QStringLiteral("Failed to send image");

Q_SIGNALS:
    void uploadingChanged();
    void errorRaised(const QString &text);
    void scrollToEndRequested();

private:
    QCoro::Task<bool> _permitted(ImageSource source);
    void _setUploading(bool uploading);

    DmConversationContext &_ctx;
    DmThread &_thread;
    QPointer<ImagePicker> _picker;
    bool _uploading = false;
};

} // namespace tovana
