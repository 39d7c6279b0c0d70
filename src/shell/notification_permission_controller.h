#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The one-time invitation to turn notifications on. Enabling asks for the
// permission (refused on the desktop, which opens the denied dialog);
// skipping records the choice; both end on the home container alone.
class NotificationPermissionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool fromOnboarding READ fromOnboarding WRITE setFromOnboarding NOTIFY fromOnboardingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool showPreview READ showPreview NOTIFY showPreviewChanged)
public:
    static constexpr qint64 kPreviewDelayMs = 1500;
    static constexpr qint64 kPreviewShownMs = 4000;

    explicit NotificationPermissionController(QObject *parent = nullptr);

    Q_INVOKABLE void start();
    Q_INVOKABLE void enableNotifications();
    Q_INVOKABLE void skipNotifications();
    // "OK" of the denied dialog.
    Q_INVOKABLE void acknowledgeDenied();
    Q_INVOKABLE QString text(const QString &key) const;

    [[nodiscard]] bool fromOnboarding() const { return _fromOnboarding; }
    void setFromOnboarding(bool value);
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool showPreview() const { return _showPreview; }

    QCoro::Task<> runEnable();
    QCoro::Task<> runSkip();
    QCoro::Task<> navigateToMainScreen();

Q_SIGNALS:
    void fromOnboardingChanged();
    void isLoadingChanged();
    void showPreviewChanged();
    void permissionDenied();
    void notificationsEnabled(const QString &message);
    void enableFailed(const QString &message);

private:
    void _setLoading(bool loading);
    void _track(const QString &event, QVariantMap properties = {});
    QCoro::Task<> _sendPreferences(QVariantMap preferences);

    bool _fromOnboarding = false;
    bool _isLoading = false;
    bool _showPreview = true;
    bool _started = false;
};

} // namespace tovana
