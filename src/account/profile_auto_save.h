#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;
class ClockTimer;

// What one save writes: the editor's values at the moment the save starts.
struct ProfileValues
{
    QString firstName;
    QString lastName;
    QString bio;
    QStringList interests;
    std::optional<QString> profileImageUrl;
};

// The status line under the editor. SavedLocally: kept on this device only
// (there is nothing to send it with); Pending: the backend did not take it
// yet and it is sent again until it does.
enum class SaveStatus { Idle, Saving, Saved, SavedLocally, Pending };

// The editor's auto-save: 1500 ms after the last change it writes the
// profile to the settings and sends the names and the bio to the backend.
// Saves run one at a time; a change during a save is saved after it, with
// the latest values. A change the backend did not take is kept as a
// PendingProfileChange and sent again every kRetryMs. The object outlives its
// editor: release() saves a waiting change at once and lets the saves in
// flight finish (and a kept change reach the backend), then it goes.
class ProfileAutoSave : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDelayMs = 1500;
    static constexpr qint64 kRetryMs = 30'000;

    // No parent: the editor holds it and hands it back with release().
    explicit ProfileAutoSave(AppServices &services);

    // The values the next save writes; no save is scheduled by this.
    void setValues(const ProfileValues &values) { _values = values; }
    [[nodiscard]] const ProfileValues &values() const { return _values; }
    // (Re)starts the 1500 ms wait.
    void schedule();
    // The editor opened with a change kept from before: show it as waiting
    // and keep sending it.
    void resumePending();
    [[nodiscard]] bool isPending() const;
    [[nodiscard]] SaveStatus status() const { return _status; }

    // The editor closes: a waiting change is saved now; the object deletes
    // itself once nothing is left to send.
    void release();

Q_SIGNALS:
    void statusChanged(tovana::SaveStatus status);

private:
    void _start();
    QCoro::Task<> _run();
    QCoro::Task<> _retry();
    // One save of these values.
    QCoro::Task<SaveStatus> _save(ProfileValues values);
    void _setStatus(SaveStatus status);
    void _finishIfReleased();

    AppServices &_services;
    bool _servicesGone = false;
    ClockTimer *_timer = nullptr;
    ClockTimer *_retryTimer = nullptr;
    ProfileValues _values;
    SaveStatus _status = SaveStatus::Idle;
    bool _running = false;
    bool _again = false;
    bool _released = false;
};

} // namespace tovana
