/*
 * Runs the consent, countdown, capture and saving of a call photo as a set of flags that the view
 * follows through changed(). A tap first sends a request; once every person asked has approved,
 * the next tap starts the countdown. Its end raises captureRequested, and the view must answer
 * with captureFinished, which stamps and encodes the picture and starts the upload. Only after the
 * upload yields a photo id is a local copy written and the notice shown. Incoming messages are
 * ignored once dispose has cleared _mounted.
 */
#include "photo_feature.h"

#include "call/call_roster.h"
#include "chime_in_call_messenger.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "photo_upload_client.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPhoto, "tovana.incall.photo")

using namespace Qt::StringLiterals;

namespace tovana {

PhotoFeature::PhotoFeature(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
}

PhotoFeature::~PhotoFeature() = default;

void PhotoFeature::onPhotoButtonTap()
{
    // The button has two meanings: before approval it asks, after approval it starts the
    // countdown. Approval is not used up by a photo, so later taps go straight to a new countdown.
    if (_photosApproved) {
        if (_isCountdownActive)
            return;
        // The others are told before the local countdown starts; without a messenger it runs on
        // this side only.
        if (_messenger)
            detach(_messenger->sendPhotoCountdown(), lcPhoto());
        startPhotoCountdown();
        return;
    }
    if (_isRequestPending)
        return;
    const auto others = _otherIds();
    if (others.isEmpty() && _messenger)
        return; // nobody to ask yet
    // A snapshot of who is in the call now. Someone who joins later is not in it, so their answer
    // neither counts nor is waited for.
    _asked = QSet<QString>(others.begin(), others.end());
    _approvedBy.clear();
    _isRequestPending = true;
    Q_EMIT changed();
    if (_messenger)
        detach(_messenger->sendPhotoRequest(), lcPhoto());
    // A snack bar like the answer's, so the answer takes its place rather
    // than piling a second notice over the call's controls.
    _notify(u"Photo request sent to your match"_s, ToastHub::Type::Success);
}

void PhotoFeature::setRoster(CallRoster *roster)
{
    _roster = roster;
}

QStringList PhotoFeature::_otherIds() const
{
    return _roster ? _roster->remoteUserIds() : QStringList();
}

void PhotoFeature::approvePhotoRequest()
{
    if (!_hasIncomingRequest)
        return;
    _hasIncomingRequest = false;
    // Remembered in a group too: handlePhotoCountdownReceived needs it to accept the asker's
    // countdown. With three others in the call, _photosApproved stays false here, yet the asker
    // can still start the photo. With one other, or no roster, both sides may.
    _consentPeers.insert(_incomingFrom);
    // In a group the asker gathers everyone's consent; here only the asker
    // and this person agreed, so this side does not start photos itself.
    if (_otherIds().size() <= 1)
        _photosApproved = true;
    Q_EMIT changed();
    if (_messenger)
        detach(_messenger->sendPhotoResponse(true), lcPhoto());
}

void PhotoFeature::denyPhotoRequest()
{
    if (!_hasIncomingRequest)
        return;
    _hasIncomingRequest = false;
    // With the asker forgotten, this person's countdown can no longer pass on the strength of the
    // request just declined.
    _incomingFrom.clear();
    Q_EMIT changed();
    if (_messenger)
        detach(_messenger->sendPhotoResponse(false), lcPhoto());
}

void PhotoFeature::handlePhotoRequest(const QString &senderId)
{
    if (!_mounted || _photosApproved)
        return;
    _incomingFrom = senderId;
    _hasIncomingRequest = true;
    Q_EMIT changed();
}

void PhotoFeature::handlePhotoResponse(const QJsonObject &data, const QString &senderId)
{
    // Only an answer to an open request, from someone it asked, counts.
    if (!_mounted || !_isRequestPending || !_asked.contains(senderId))
        return;
    const QJsonValue approved = data.value(u"approved"_s);
    // A missing or non-boolean answer counts as a refusal. One refusal closes the request for the
    // whole group, and answers that arrive after it are dropped by the check above.
    if (!approved.isBool() || !approved.toBool()) {
        _isRequestPending = false;
        _asked.clear();
        _approvedBy.clear();
        _notify(u"Photo request declined"_s, ToastHub::Type::Warning);
        Q_EMIT changed();
        return;
    }
    _approvedBy.insert(senderId);
    // With a and b asked, a's approval gives {a}, which is not yet {a, b}, so the request stays
    // open; b's completes it. A repeated approval from a adds nothing to the set.
    if (_approvedBy != _asked)
        return;
    _isRequestPending = false;
    _photosApproved = true;
    _consentPeers.unite(_approvedBy);
    // Two camera icons can show (the photo button and the own camera's): say which.
    _notify(u"Photos approved! Tap the photo button below to take a photo."_s, ToastHub::Type::Success);
    Q_EMIT changed();
}

void PhotoFeature::handlePhotoCountdownReceived(const QString &senderId)
{
    if (!_mounted || !_consentPeers.contains(senderId))
        return;
    // Consent alone is not enough: unless photos are approved on this side, only the person whose
    // request was accepted may start. This is the case of a group member who agreed but did not
    // ask.
    if (!_photosApproved && senderId != _incomingFrom)
        return;
    startPhotoCountdown();
}

void PhotoFeature::handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderId)
{
    if (type == u"photoRequest"_s)
        handlePhotoRequest(senderId);
    else if (type == u"photoResponse"_s)
        handlePhotoResponse(data, senderId);
    else if (type == u"photoCountdown"_s)
        handlePhotoCountdownReceived(senderId);
}

void PhotoFeature::startPhotoCountdown()
{
    // A local tap and a received countdown can overlap; the first one wins and the running count
    // is not restarted.
    if (_isCountdownActive)
        return;
    _isCountdownActive = true;
    _countdownValue = kCountdownFrom;
    Q_EMIT changed();
    _stopCountdown();
    _countdownTimer = _services.clock().createTimer(this);
    _countdownTimer->setSingleShot(false);
    connect(_countdownTimer, &ClockTimer::timeout, this, &PhotoFeature::_tick);
    _countdownTimer->start(1000);
}

void PhotoFeature::_tick()
{
    if (!_mounted) {
        _stopCountdown();
        return;
    }
    --_countdownValue;
    Q_EMIT changed();
    // Starting from 3, the ticks give 2, 1 and 0, so the capture begins three seconds after the
    // start. The timer stops first, or it would go on ticking during the capture.
    if (_countdownValue < 1) {
        _stopCountdown();
        _triggerPhotoCapture();
    }
}

void PhotoFeature::_triggerPhotoCapture()
{
    _isCapturing = true;
    Q_EMIT changed();
    // The view gets 150 ms to put up the flash before it is asked for the picture. The shot is
    // bound to this object.
    _services.clock().singleShot(kFlashBeforeCaptureMs, this, [this] {
        if (_mounted)
            Q_EMIT captureRequested();
    });
}

void PhotoFeature::captureFinished(const QImage &capture)
{
    // Only the first report of a running capture counts. The countdown flag is cleared nowhere
    // else, so the view has to report failures too, with a null image; otherwise no new countdown
    // could start.
    if (!_isCapturing)
        return;
    _isCapturing = false;
    _isCountdownActive = false;
    Q_EMIT changed();
    if (capture.isNull()) {
        qCWarning(lcPhoto).noquote() << u"📸 PhotoFeature: Failed to capture photo"_s;
        return;
    }
    QImage stamped = addWatermark(capture, kBrandLine, _services.clock().now().toLocalTime());
    // If stamping yields no image, the plain capture is saved instead.
    if (stamped.isNull())
        stamped = capture;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    stamped.save(&buffer, "PNG");
    detach(_uploadAndSavePhoto(png), lcPhoto());
}

QCoro::Task<> PhotoFeature::_uploadAndSavePhoto(QByteArray png)
{
    // The object may be deleted while the upload is awaited, so the pointer is checked before any
    // member is used again. The room id is a local copy for the same reason.
    QPointer<PhotoFeature> self(this);
    const QString roomId = _roomId.isEmpty() ? QStringLiteral("mock-room") : _roomId;
    // Signed out (no stored token): nothing is sent and nothing shows.
    const auto photoId = co_await PhotoUploadClient::uploadAndSave(png, roomId, _partnerUserId);
    if (!self || !photoId)
        co_return;
    _services.productAnalytics().track(QStringLiteral("consensual_photo_taken"),
                                       {{QStringLiteral("room_id"), roomId}, {QStringLiteral("photo_id"), *photoId}});
    // After dispose the finished upload is still counted in the analytics, but no copy is written
    // and no notice appears.
    if (!_mounted)
        co_return;
    _savedPhotoPath = _keepLocalCopy(png);
    _showPhotoTaken = true;
    Q_EMIT changed();
    _services.clock().singleShot(kSavedNoticeMs, this, [this] {
        if (!_mounted)
            return;
        _showPhotoTaken = false;
        Q_EMIT changed();
    });
}

QString PhotoFeature::_keepLocalCopy(const QByteArray &png) const
{
    QString folder = _saveFolder;
    if (folder.isEmpty()) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (pictures.isEmpty())
            return {};
        folder = pictures + u"/Tovana"_s;
    }
    if (!QDir().mkpath(folder)) {
        qCWarning(lcPhoto).noquote() << u"📸 PhotoFeature: cannot make"_s << folder;
        return {};
    }
    // Dots separate the time parts because Windows does not allow colons in file names.
    const QString stamp = _services.clock().now().toLocalTime().toString(u"yyyy-MM-dd HH.mm.ss"_s);
    QString path = u"%1/Tovana photo %2.png"_s.arg(folder, stamp);
    // Two photos within the same second would share a name: the second becomes "... (2).png", the
    // third "... (3).png".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = u"%1/Tovana photo %2 (%3).png"_s.arg(folder, stamp).arg(n);
    QFile file(path);
    // A short write counts as a failure as well, and the partial file is removed so that no broken
    // picture stays behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        qCWarning(lcPhoto).noquote() << u"📸 PhotoFeature: cannot write"_s << path;
        file.remove();
        return {};
    }
    return path;
}

QString PhotoFeature::savedPhotoFolder() const
{
    if (_savedPhotoPath.isEmpty())
        return {};
    return QDir::toNativeSeparators(QFileInfo(_savedPhotoPath).absolutePath());
}

void PhotoFeature::openSavedPhotoFolder() const
{
    if (!_savedPhotoPath.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(_savedPhotoPath).absolutePath()));
}

void PhotoFeature::dispose()
{
    _stopCountdown();
    _mounted = false;
    _messenger = nullptr;
}

void PhotoFeature::_stopCountdown()
{
    if (!_countdownTimer)
        return;
    _countdownTimer->stop();
    // _tick calls this from within the timer's own timeout signal, so the timer must not be
    // deleted on the spot.
    _countdownTimer->deleteLater();
    _countdownTimer = nullptr;
}

void PhotoFeature::_notify(const QString &text, ToastHub::Type type)
{
    _services.toastHub().showSnackBar(text, type);
}

QString PhotoFeature::watermarkDate(const QDateTime &localTime)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    return u"%1/%2/%3 %4:%5"_s.arg(d.month()).arg(d.day()).arg(d.year()).arg(t.hour()).arg(t.minute(), 2, 10,
                                                                                           QLatin1Char('0'));
}

QImage PhotoFeature::addWatermark(const QImage &image, const QString &brand, const QDateTime &localTime)
{
    if (image.isNull())
        return {};
    const int w = image.width();
    const int h = image.height();
    // Painting needs a format QPainter can draw on. The caller's image stays as it was, since
    // QImage detaches shared data on writing.
    QImage canvas = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QFont brandFont;
    // A picture 1280 wide gets a brand line of 38 pixels and a date of 26. The lower bound of 1 is
    // there because a font's pixel size must be above zero.
    brandFont.setPixelSize(qMax(1, qRound(0.03 * w)));
    brandFont.setWeight(QFont::DemiBold);
    const QFontMetrics brandMetrics(brandFont);
    const QSize brandSize(brandMetrics.horizontalAdvance(brand), brandMetrics.height());

    QFont dateFont;
    dateFont.setPixelSize(qMax(1, qRound(0.02 * w)));
    const QFontMetrics dateMetrics(dateFont);
    const QString date = watermarkDate(localTime);
    const QSize dateSize(dateMetrics.horizontalAdvance(date), dateMetrics.height());

    painter.setFont(brandFont);
    painter.setPen(QColor(255, 255, 255, qRound(0.6 * 255)));
    painter.drawText(QRect(QPoint(w - brandSize.width() - 20, h - brandSize.height() - 20), brandSize),
                     Qt::AlignLeft | Qt::AlignTop, brand);
    painter.setFont(dateFont);
    painter.setPen(QColor(255, 255, 255, qRound(0.5 * 255)));
    // The date ends 28 pixels plus the brand's height above the bottom edge and the brand starts
    // at 20 plus its height, which leaves a gap of 8 between them.
    painter.drawText(
        QRect(QPoint(w - dateSize.width() - 20, h - brandSize.height() - dateSize.height() - 28), dateSize),
        Qt::AlignLeft | Qt::AlignTop, date);
    painter.end();
    return canvas;
}

} // namespace tovana
