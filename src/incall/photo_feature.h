#pragma once

#include "foundation/app_services.h"
#include "foundation/toast_hub.h"
#include "in_call_message.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class CallRoster;
class ClockTimer;
class InCallMessenger;

// A photo of the call, taken only with consent. One side asks, the others
// approve or decline; once approved, either side may start the shared
// three-second countdown, at whose end each side captures its own view.
// Consent is kept per person: an answer counts only from someone who was
// asked while the request was open, a countdown only from someone the
// consent was given with, and in a group room every person asked must agree.
class PhotoFeature : public QObject, public InCallMessageListener
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call screen makes the photo feature")
    Q_PROPERTY(bool photosApproved READ photosApproved NOTIFY changed)
    Q_PROPERTY(bool isRequestPending READ isRequestPending NOTIFY changed)
    Q_PROPERTY(bool hasIncomingRequest READ hasIncomingRequest NOTIFY changed)
    Q_PROPERTY(bool isCountdownActive READ isCountdownActive NOTIFY changed)
    Q_PROPERTY(int countdownValue READ countdownValue NOTIFY changed)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY changed)
    Q_PROPERTY(bool showPhotoTaken READ showPhotoTaken NOTIFY changed)
    // Where the last photo's copy on this computer went: its file and folder
    // (empty until one is saved).
    Q_PROPERTY(QString savedPhotoPath READ savedPhotoPath NOTIFY changed)
    Q_PROPERTY(QString savedPhotoFolder READ savedPhotoFolder NOTIFY changed)

public:
    static constexpr int kCountdownFrom = 3;
    static constexpr qint64 kFlashBeforeCaptureMs = 150;
    // Long enough to read where the photo went and to open it.
    static constexpr qint64 kSavedNoticeMs = 4000;
    // The brand line of the watermark.
    static inline const QString kBrandLine = QStringLiteral("tovana.dev");

    explicit PhotoFeature(AppServices &services, QObject *parent = nullptr);
    ~PhotoFeature() override;

    void setMessenger(InCallMessenger *messenger) { _messenger = messenger; }
    void setMounted(bool mounted) { _mounted = mounted; }
    // Who is in the call: everyone else (by the ids the meeting reports
    // senders with) is asked.
    void setRoster(CallRoster *roster);
    void setRoomId(const QString &roomId) { _roomId = roomId; }
    void setPartnerUserId(const QString &userId) { _partnerUserId = userId; }
    // The folder a copy of each photo is kept in; the pictures folder's
    // "Tovana" unless set.
    void setSaveFolder(const QString &folder) { _saveFolder = folder; }

    [[nodiscard]] bool photosApproved() const { return _photosApproved; }
    [[nodiscard]] bool isRequestPending() const { return _isRequestPending; }
    [[nodiscard]] bool hasIncomingRequest() const { return _hasIncomingRequest; }
    [[nodiscard]] bool isCountdownActive() const { return _isCountdownActive; }
    [[nodiscard]] int countdownValue() const { return _countdownValue; }
    [[nodiscard]] bool isCapturing() const { return _isCapturing; }
    [[nodiscard]] bool showPhotoTaken() const { return _showPhotoTaken; }
    [[nodiscard]] QString savedPhotoPath() const { return _savedPhotoPath; }
    [[nodiscard]] QString savedPhotoFolder() const;
    // Opens the folder of the last saved photo in the desktop's file manager.
    Q_INVOKABLE void openSavedPhotoFolder() const;

    Q_INVOKABLE void onPhotoButtonTap();
    Q_INVOKABLE void approvePhotoRequest();
    Q_INVOKABLE void denyPhotoRequest();
    // The view took (or failed to take) its picture: the flash ends, and a
    // picture is stamped, encoded and saved.
    Q_INVOKABLE void captureFinished(const QImage &capture = {});

    void handlePhotoRequest(const QString &senderId);
    void handlePhotoResponse(const QJsonObject &data, const QString &senderId);
    void handlePhotoCountdownReceived(const QString &senderId);
    void handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderId) override;
    void startPhotoCountdown();
    void dispose();

    // The picture with the brand line and the local date and time at its
    // lower right corner; sizes follow the picture's width.
    [[nodiscard]] static QImage addWatermark(const QImage &image, const QString &brand, const QDateTime &localTime);
    // "3/7/2025 9:05": no leading zeros but on the minute.
    [[nodiscard]] static QString watermarkDate(const QDateTime &localTime);

Q_SIGNALS:
    void changed();
    // The flash is up: the view grabs the video layer beneath it now.
    void captureRequested();

private:
    void _tick();
    void _triggerPhotoCapture();
    void _stopCountdown();
    QCoro::Task<> _uploadAndSavePhoto(QByteArray png);
    void _notify(const QString &text, ToastHub::Type type = ToastHub::Type::Info);
    [[nodiscard]] QString _keepLocalCopy(const QByteArray &png) const;
    [[nodiscard]] QStringList _otherIds() const;

    AppServices &_services;
    InCallMessenger *_messenger = nullptr;
    ClockTimer *_countdownTimer = nullptr;
    bool _mounted = true;
    QPointer<CallRoster> _roster;
    QString _roomId;
    QString _partnerUserId;
    QString _saveFolder;
    QString _savedPhotoPath;

    QSet<QString> _asked;        // whom the open request went to
    QSet<QString> _approvedBy;   // who approved it so far
    QString _incomingFrom;       // who asked us
    QSet<QString> _consentPeers; // with whom consent was given either way

    bool _photosApproved = false;
    bool _isRequestPending = false;
    bool _hasIncomingRequest = false;
    bool _isCountdownActive = false;
    int _countdownValue = kCountdownFrom;
    bool _isCapturing = false;
    bool _showPhotoTaken = false;
};

} // namespace tovana
