#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class ClockTimer;

// The username screen: the typed name's classification, the availability
// check 500 ms after the last change (answers for older text dropped) and
// the change itself, which HandleChangeService carries out and keeps.
class UsernameChangeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString currentHandle READ currentHandle WRITE setCurrentHandle NOTIFY currentHandleChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // "idle", "sameAsCurrent", "tooShort", "checking", "available", "taken" or "error".
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY statusChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY isSubmittingChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)
public:
    enum class Status { Idle, SameAsCurrent, TooShort, Checking, Available, Taken, Error };
    Q_ENUM(Status)

    static constexpr qint64 kCheckDelayMs = 500;

    explicit UsernameChangeController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString currentHandle() const { return _currentHandle; }
    // Also fills the field, without classifying it.
    void setCurrentHandle(const QString &handle);

    [[nodiscard]] QString text() const { return _text; }
    [[nodiscard]] Status status() const { return _status; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString statusKind() const;
    [[nodiscard]] bool isSubmitting() const { return _isSubmitting; }
    [[nodiscard]] bool canConfirm() const { return _status == Status::Available && !_isSubmitting; }

    // The field's text changed; answers the text the field should hold (the
    // allowed characters, at most 30).
    Q_INVOKABLE QString edit(const QString &text);
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void servicesChanged();
    void currentHandleChanged();
    void textChanged();
    void statusChanged();
    void isSubmittingChanged();
    void canConfirmChanged();
    // The change went through; the screen closes with this handle.
    void changed(const QString &handle);

private:
    void _setStatus(Status status, const QString &message = {});
    void _setSubmitting(bool submitting);
    QCoro::Task<> _checkAvailability(QString name);
    QCoro::Task<> _confirmChange(QString name);

    QPointer<AppServices> _services;
    QString _currentHandle;
    QString _text;
    Status _status = Status::Idle;
    QString _statusMessage;
    bool _isSubmitting = false;
    ClockTimer *_debounceTimer = nullptr;
};

} // namespace tovana
