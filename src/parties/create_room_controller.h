#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace tovana {

class VideoChatApi;

// Behind the group creation page: the name's rules, one creation at a time,
// then the group's invite code and link to copy or share. The code is only
// shown (nothing joins by it); the link names the room on the public web
// app. Created groups are public and found by the group search.
class CreateRoomController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY isCreatingChanged)
    Q_PROPERTY(bool isCreated READ isCreated NOTIFY createdChanged)
    Q_PROPERTY(bool howItWorksOpen READ howItWorksOpen NOTIFY howItWorksOpenChanged)
    Q_PROPERTY(QString groupName READ groupName NOTIFY createdChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY createdChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY createdChanged)
    Q_PROPERTY(QString groupLink READ groupLink NOTIFY createdChanged)
    Q_PROPERTY(QString roomId READ roomId NOTIFY createdChanged)
    // "Learn more at <site>/setup".
    Q_PROPERTY(QString setupLinkText READ setupLinkText CONSTANT)

public:
    static constexpr int kMinNameLength = 3;
    static constexpr int kMaxNameLength = 50; // refused from here on

    explicit CreateRoomController(QObject *parent = nullptr);
    ~CreateRoomController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    [[nodiscard]] bool isCreating() const { return _isCreating; }
    [[nodiscard]] bool isCreated() const { return !_inviteCode.isEmpty(); }
    [[nodiscard]] bool howItWorksOpen() const { return _howItWorksOpen; }
    [[nodiscard]] QString groupName() const { return _groupName; }
    [[nodiscard]] QString avatarLetter() const;
    [[nodiscard]] QString inviteCode() const { return _inviteCode; }
    [[nodiscard]] QString groupLink() const { return _groupLink; }
    [[nodiscard]] QString roomId() const { return _roomId; }
    [[nodiscard]] QString setupLinkText() const;

    // Validates the typed name and creates the group (once at a time).
    Q_INVOKABLE void create(const QString &typedName);
    Q_INVOKABLE void toggleHowItWorks();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void share();
    Q_INVOKABLE void openSetupPage();
    // "Done" and the back arrow.
    Q_INVOKABLE void close();

    // Why a typed name is refused, or empty when it is taken.
    [[nodiscard]] static QString nameError(const QString &typedName);
    // The first eight characters of the room id, in upper case.
    [[nodiscard]] static QString inviteCodeFor(const QString &roomId);
    // <origin>/room/<room id as one segment>; empty when the id is no segment.
    [[nodiscard]] static QString groupLinkFor(const QString &origin, const QString &roomId);
    // The public web app's origin: https, no trailing slash.
    [[nodiscard]] static QString publicWebOrigin();
    [[nodiscard]] static QString shareText(const QString &name, const QString &link, const QString &code);
    [[nodiscard]] static QUrl setupUrl();

Q_SIGNALS:
    void servicesChanged();
    void isCreatingChanged();
    void createdChanged();
    void howItWorksOpenChanged();
    // A snack bar with the text: what went wrong, or (confirmed) what was done.
    void message(const QString &text);
    void confirmed(const QString &text);

private:
    QCoro::Task<> _create(QString name);
    void _setCreating(bool creating);

    QPointer<AppServices> _services;
    std::unique_ptr<VideoChatApi> _videoChatApi;
    bool _isCreating = false;
    bool _howItWorksOpen = false;
    QString _groupName;
    QString _inviteCode;
    QString _groupLink;
    QString _roomId;
};

} // namespace tovana
