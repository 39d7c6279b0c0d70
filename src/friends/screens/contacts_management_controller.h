#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// "Manage Contacts": the inbox's contact records sorted by name (character
// code order) with a search, and per contact favourite, message, video
// call, block and remove. Closes with {"action": "open_chat", "contact"}
// through the navigator's result, or with nothing.
//
// The list is the screen's own copy; a favourite is written into the record,
// which the inbox shares. A removal counts only when the backend answers
// true; a block goes to the backend and a refusal is reported. Actions that
// need a user id are off for a contact without one.
class ContactsManagementController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY changed REQUIRED)
    Q_PROPERTY(QVariantList contacts READ contacts WRITE setContacts NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY changed)
    Q_PROPERTY(bool removing READ removing NOTIFY changed)

public:
    explicit ContactsManagementController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantList contacts() const { return _contacts; }
    void setContacts(const QVariantList &contacts);
    // The rows shown: each contact with "hasId" added.
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] QString searchQuery() const { return _searchQuery; }
    [[nodiscard]] bool removing() const { return _removing; }

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void setSearchText(const QString &text);
    // Row actions, by the row's place in `rows`.
    Q_INVOKABLE void openChat(int row);
    Q_INVOKABLE void toggleFavorite(int row);
    Q_INVOKABLE void videoCall(int row);
    Q_INVOKABLE void block(int row);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void addContact();

    [[nodiscard]] static QString contactId(const QVariantMap &contact);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _remove(QVariantMap contact);
    QCoro::Task<> _block(QVariantMap contact);
    [[nodiscard]] QVariantMap _rowAt(int row) const;
    void _track(const QString &action, const QVariantMap &contact);
    void _drop(const QString &id);

    QPointer<AppServices> _services;
    QVariantList _contacts;
    QString _searchQuery;
    bool _removing = false;
    bool _opened = false;
};

} // namespace tovana
