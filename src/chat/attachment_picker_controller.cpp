/*
 * Builds the attachment sheet's option list and turns taps into signals, leaving the actual
 * picking to whoever listens. One camera flag drives both sides: it decides whether the camera
 * card is listed and whether a camera tap is honoured.
 */
#include "attachment_picker_controller.h"

#include "platform/haptics.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace tovana {

AttachmentPickerController::AttachmentPickerController(QObject *parent)
    : QObject(parent)
{
}

QVariantList AttachmentPickerController::optionsFor(bool withCamera)
{
    QVariantList options;
    options.append(QVariantMap{{u"key"_s, u"library"_s}, {u"label"_s, u"Library"_s}, {u"icon"_s, u"photo_library"_s}});
    if (withCamera)
        options.append(QVariantMap{{u"key"_s, u"camera"_s}, {u"label"_s, u"Camera"_s}, {u"icon"_s, u"camera"_s}});
    return options;
}

QStringList AttachmentPickerController::imageNameFilters()
{
    return {u"Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"_s};
}

QString AttachmentPickerController::localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void AttachmentPickerController::setCameraOffered(bool offered)
{
    if (_cameraOffered == offered)
        return;
    _cameraOffered = offered;
    Q_EMIT changed();
}

// The camera key is checked against the flag again here, so a tap that arrives after the offer was
// withdrawn does nothing. Unknown keys are ignored too, without a haptic.
void AttachmentPickerController::choose(const QString &key)
{
    if (key == u"library"_s) {
        Haptics::light();
        Q_EMIT libraryChosen();
    } else if (key == u"camera"_s && _cameraOffered) {
        Haptics::light();
        Q_EMIT cameraChosen();
    }
}

void AttachmentPickerController::tapClose()
{
    Haptics::light();
    Q_EMIT closeRequested();
}

} // namespace tovana
