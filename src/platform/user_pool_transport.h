#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <QCoroTask>

class QNetworkAccessManager;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcIdentity)

// The identity service's two kinds of request over HTTPS, each with the
// client's time limit and answer size cap, redirects refused: an operation of
// the user-pool JSON API, and a form posted to the hosted page's token
// endpoint. A refusal raises the service's own exception; a service that was
// never heard or an answer that cannot be read raises
// IdentityTransportException.
class UserPoolTransport
{
public:
    explicit UserPoolTransport(QUrl endpoint);
    ~UserPoolTransport();
    UserPoolTransport(const UserPoolTransport &) = delete;
    UserPoolTransport &operator=(const UserPoolTransport &) = delete;

    QCoro::Task<QJsonObject> call(QString operation, QJsonObject body);
    QCoro::Task<QJsonObject> postForm(QUrl url, QByteArray form);
    // Raises IdentityTransportException for an answer of this status whose
    // body is not the service's JSON.
    [[noreturn]] static void unreadable(const QString &operation, int status);

private:
    QNetworkAccessManager &network();

    QUrl _endpoint;
    QNetworkAccessManager *_network = nullptr;
};

} // namespace tovana
