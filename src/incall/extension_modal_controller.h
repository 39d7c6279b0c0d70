#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class ClockTimer;

// The lengths a call can be extended by, in their fixed order; analytics
// carry the value's name.
class ArcadeExtensionKind
{
    Q_GADGET
public:
    enum Value { fifteenMinutes, thirtyMinutes, unlimited };
    Q_ENUM(Value)

    static QString name(Value value);
    static QString label(Value value);
    // The success view's line for a chosen extension.
    static QString successLine(Value value);
};
using ArcadeExtension = ArcadeExtensionKind::Value;

// Behind the "Keep Talking?" sheet: a 70-second countdown, the option and the
// cover-both choice, a confirmation and a short success state. The sheet
// changes nothing in the call; it tells its caller what was chosen
// (extendChosen) or that it ran out or was left (timedOut), once, after it
// closed. A sheet closed by its caller (dispose) reports nothing more.
class ExtensionModalController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(int secondsRemaining READ secondsRemaining NOTIFY secondsRemainingChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY secondsRemainingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY secondsRemainingChanged)
    Q_PROPERTY(bool isUrgent READ isUrgent NOTIFY secondsRemainingChanged)
    Q_PROPERTY(int selectedOption READ selectedOption NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY selectionChanged)
    Q_PROPERTY(QString successLine READ successLine NOTIFY selectionChanged)
    Q_PROPERTY(bool coverBoth READ coverBoth NOTIFY coverBothChanged)
    // "offer", "confirm" or "success".
    Q_PROPERTY(QString view READ view NOTIFY viewChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    // The sheet offers fifteen minutes and unlimited; thirty stays for callers.
    Q_PROPERTY(QVariantList offeredOptions READ offeredOptions CONSTANT)

public:
    static constexpr int kTimeoutSeconds = 70;
    static constexpr int kUrgentSeconds = 20;
    static constexpr qint64 kSuccessMs = 800;

    explicit ExtensionModalController(QObject *parent = nullptr);
    ~ExtensionModalController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    [[nodiscard]] int secondsRemaining() const { return _secondsRemaining; }
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] double progress() const { return double(_secondsRemaining) / kTimeoutSeconds; }
    [[nodiscard]] bool isUrgent() const { return _secondsRemaining <= kUrgentSeconds; }
    // -1 while nothing is selected.
    [[nodiscard]] int selectedOption() const { return _selected; }
    [[nodiscard]] QString selectedLabel() const;
    [[nodiscard]] QString successLine() const;
    [[nodiscard]] bool coverBoth() const { return _coverBoth; }
    [[nodiscard]] QString view() const;
    [[nodiscard]] bool isOpen() const { return _open; }
    [[nodiscard]] static QVariantList offeredOptions()
    {
        return {int(ArcadeExtension::fifteenMinutes), int(ArcadeExtension::unlimited)};
    }
    Q_INVOKABLE static QString optionLabel(int option) { return ArcadeExtensionKind::label(ArcadeExtension(option)); }

    // Opens the sheet: the countdown starts and the offer is reported.
    Q_INVOKABLE void open(int extensionCount, bool wasExtended, bool isPrivateRoom = false);
    Q_INVOKABLE void selectOption(int option);
    Q_INVOKABLE void toggleCoverBoth();
    Q_INVOKABLE void back();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void endAndNextMatch();
    // The caller removed the sheet: nothing more is reported.
    Q_INVOKABLE void dispose();

Q_SIGNALS:
    void servicesChanged();
    void secondsRemainingChanged();
    void selectionChanged();
    void coverBothChanged();
    void viewChanged();
    void isOpenChanged();
    void extendChosen(int option, bool coverBoth);
    void timedOut();

private:
    void _tick();
    void _handleTimeout();
    void _close();
    void _stopCountdown();
    void _setSelected(int option);
    void _track(const QString &event, const QVariantMap &properties);

    QPointer<AppServices> _services;
    ClockTimer *_countdown = nullptr;
    ClockTimer *_successTimer = nullptr;
    int _secondsRemaining = kTimeoutSeconds;
    int _selected = -1;
    bool _coverBoth = false;
    bool _confirmShown = false;
    bool _successShown = false;
    bool _open = false;
    int _extensionCount = 0;
};

} // namespace tovana
