#pragma once

#include "call/video_room.h"
#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace tovana {

class ClockTimer;
class RuntimePermissions;
class VideoChatApi;

// Behind the group search: searching as the person types (300 ms after the
// last change, never for blanks), the state the page shows (first visit,
// searching, results, none found), and joining a chosen group after the
// full check and the camera and microphone permissions. Only the answer to
// the query the field still holds is shown; an older one is dropped. Back
// from creating a group, the search runs again, so the new group shows.
class RoomBrowserController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY stateChanged)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY stateChanged)
    // "initial", "noResults", "results" or "empty" (a first search under way).
    Q_PROPERTY(QString body READ body NOTIFY stateChanged)
    // One map per group: roomId, name, avatarLetter, typeChip, membersText.
    Q_PROPERTY(QVariantList results READ results NOTIFY stateChanged)
    Q_PROPERTY(bool isJoining READ isJoining NOTIFY joiningChanged)

public:
    static constexpr qint64 kDebounceMs = 300;

    explicit RoomBrowserController(QObject *parent = nullptr);
    ~RoomBrowserController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    // The permissions asked before joining (the process's own by default).
    void setPermissions(RuntimePermissions *permissions) { _permissions = permissions; }

    [[nodiscard]] QString query() const { return _query; }
    [[nodiscard]] bool isSearching() const { return _isSearching; }
    [[nodiscard]] bool hasSearched() const { return _hasSearched; }
    [[nodiscard]] QString body() const;
    [[nodiscard]] QVariantList results() const;
    [[nodiscard]] const QList<VideoRoom> &rooms() const { return _rooms; }
    [[nodiscard]] bool isJoining() const { return _isJoining; }

    // The field's text changed.
    Q_INVOKABLE void setQuery(const QString &text);
    // The clear button: back to the first state, nothing sent.
    Q_INVOKABLE void clear() { setQuery(QString()); }
    Q_INVOKABLE void join(int index);
    Q_INVOKABLE void createGroup();
    Q_INVOKABLE void openSettings();

    // The chip a room type shows.
    [[nodiscard]] static QString typeChip(const QString &roomType);
    // Whether the group has no place left.
    [[nodiscard]] static bool isFull(const VideoRoom &room);
    // The letter of a group's round avatar.
    [[nodiscard]] static QString avatarLetter(const std::optional<QString> &name);

Q_SIGNALS:
    void servicesChanged();
    void queryChanged();
    void stateChanged();
    void joiningChanged();
    // A red snack bar with the text.
    void message(const QString &text);
    // Camera or microphone were refused: the page explains and offers the settings.
    void permissionsDialogRequested();

private:
    QCoro::Task<> _createGroup();
    QCoro::Task<> _search(QString query, int serial);
    QCoro::Task<> _join(VideoRoom room);
    VideoChatApi &_api();

    QPointer<AppServices> _services;
    RuntimePermissions *_permissions = nullptr;
    std::unique_ptr<VideoChatApi> _videoChatApi;
    ClockTimer *_debounce = nullptr;
    QString _query;
    QString _pendingQuery;
    // Counts every change of the field; an answer to an older one is dropped.
    int _serial = 0;
    QList<VideoRoom> _rooms;
    bool _isSearching = false;
    bool _hasSearched = false;
    bool _isJoining = false;
};

} // namespace tovana
