#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class AppServices;
class DeviceContactsProvider;

// The friends screen's suggestions from the person's contact book: consent,
// the book read, its numbers normalised and sent in one lookup, the matches
// shown with "Add". Numbers leave the device only after the person agreed,
// only in that one request, and are never logged.
class ContactSuggestions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the friends screen's controller")
    // Rows: "userId", "name", "handle", "avatar", "initial", "sent".
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    // The provider is the desktop's vCard file unless a test hands one in.
    ContactSuggestions(AppServices &services, QObject *parent = nullptr);
    ~ContactSuggestions() override;

    void setProvider(DeviceContactsProvider *provider);

    [[nodiscard]] QVariantList suggestions() const;
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] bool permissionDenied() const { return _permissionDenied; }
    [[nodiscard]] bool loaded() const { return _loaded; }
    [[nodiscard]] const QList<QJsonObject> &matches() const { return _matches; }

    // The contact step; `mayAsk` false answers from an earlier choice only.
    QCoro::Task<> load(bool mayAsk = false);
    // The "Allow" button.
    Q_INVOKABLE void allow();
    Q_INVOKABLE void sendRequest(const QString &userId);
    // The view's answers to fileRequested.
    Q_INVOKABLE void filePicked(const QUrl &file);
    Q_INVOKABLE void pickCancelled();

signals:
    void changed();
    // The desktop's contact book is a file the person picks in the view.
    void fileRequested();

private:
    QCoro::Task<> _allow();
    QCoro::Task<> _send(QString userId);
    void _finish();

    AppServices &_services;
    QPointer<DeviceContactsProvider> _provider;
    DeviceContactsProvider *_ownProvider = nullptr;
    QList<QJsonObject> _matches;
    QSet<QString> _sentIds;
    bool _loading = false;
    bool _permissionDenied = false;
    bool _loaded = false;
};

} // namespace tovana
