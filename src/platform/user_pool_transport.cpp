#include "user_pool_transport.h"

#include "clock.h"
#include "http_status.h"
#include "identity_client.h"
#include "network_manager.h"
#include "user_pool_identity_client.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcIdentity, "tovana.platform.identity")

UserPoolTransport::UserPoolTransport(QUrl endpoint)
    : _endpoint(std::move(endpoint))
{
}

UserPoolTransport::~UserPoolTransport()
{
    delete _network;
}

QNetworkAccessManager &UserPoolTransport::network()
{
    // The identity service never redirects: a 3xx is answered as a failure
    // rather than followed with a password or tokens in the body.
    if (!_network)
        _network = createNetworkManager(RedirectRule::None);
    return *_network;
}

namespace {

using ReplyHolder = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)>;

ReplyHolder hold(QNetworkReply *reply)
{
    return ReplyHolder(reply, [](QNetworkReply *r) { r->deleteLater(); });
}

// Ends a reply that outgrows kMaxAnswerBytes while it is still arriving, so
// a runaway body is never buffered whole; the flag tells the reader why the
// reply ended.
std::shared_ptr<bool> limitAnswerSize(QNetworkReply *reply)
{
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        if (*tooLarge)
            return;
        if (received > UserPoolIdentityClient::kMaxAnswerBytes || total > UserPoolIdentityClient::kMaxAnswerBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    return tooLarge;
}

// The finished reply's status and JSON object. No status means the service
// was never heard (connection refused, time-out); an answer that is not one
// JSON object, or a body cut off by a transport error, cannot be read.
struct ReadAnswer
{
    int status = 0;
    std::optional<QJsonObject> json; // empty when the body is not a JSON object
};

ReadAnswer readAnswer(QNetworkReply *reply, bool tooLarge, const QString &operation)
{
    using Kind = IdentityTransportException::Kind;
    if (tooLarge) {
        qCWarning(lcIdentity) << "[Identity]" << operation << "answer exceeds"
                              << UserPoolIdentityClient::kMaxAnswerBytes << "bytes; refused";
        throw IdentityTransportException(Kind::Unreadable, u"The identity service's answer is too large"_s);
    }
    ReadAnswer read;
    read.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (read.status == 0) {
        qCWarning(lcIdentity) << "[Identity]" << operation << "failed without an answer:" << reply->error();
        throw IdentityTransportException(Kind::Unreachable, u"Network error: "_s + reply->errorString());
    }
    const auto body = reply->readAll();
    // A failure status sets an error of its own; only a 2xx whose transfer
    // failed is a cut-off body.
    const bool ok = isSuccessStatus(read.status);
    if (ok && reply->error() != QNetworkReply::NoError) {
        qCWarning(lcIdentity) << "[Identity]" << operation << "answer broke off:" << reply->error();
        throw IdentityTransportException(Kind::Unreadable, u"The identity service's answer broke off"_s);
    }
    QJsonParseError parseError{};
    const auto document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject())
        read.json = document.object();
    return read;
}

} // namespace

void UserPoolTransport::unreadable(const QString &operation, int status)
{
    qCWarning(lcIdentity) << "[Identity]" << operation << "answered" << status << "with a body that is not its JSON";
    throw IdentityTransportException(IdentityTransportException::Kind::Unreadable,
                                     u"The identity service's answer could not be read (HTTP %1)"_s.arg(status));
}

QCoro::Task<QJsonObject> UserPoolTransport::call(QString operation, QJsonObject body)
{
    QNetworkRequest request(_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    request.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService." + operation.toLatin1());
    const auto payload = QJsonDocument(body).toJson(QJsonDocument::Compact);

    const auto reply = hold(network().post(request, payload));
    QNetworkReply *raw = reply.get();
    const auto tooLarge = limitAnswerSize(raw);
    Clock::instance().singleShot(UserPoolIdentityClient::kRequestTimeoutMs, raw, [raw] { raw->abort(); });
    co_await raw;

    const auto answer = readAnswer(raw, *tooLarge, operation);
    if (isSuccessStatus(answer.status)) {
        if (!answer.json)
            unreadable(operation, answer.status);
        co_return *answer.json;
    }

    const auto json = answer.json.value_or(QJsonObject());
    auto type = json.value(u"__type"_s).toString();
    type = type.mid(type.lastIndexOf(u'#') + 1);
    if (type.isEmpty())
        unreadable(operation, answer.status);
    const auto message = json.value(u"message"_s).toString(json.value(u"Message"_s).toString());
    qCDebug(lcIdentity) << "[Identity]" << operation << "refused:" << answer.status << type;
    IdentityServiceException::raise(type, message);
}

QCoro::Task<QJsonObject> UserPoolTransport::postForm(QUrl url, QByteArray form)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const auto reply = hold(network().post(request, form));
    QNetworkReply *raw = reply.get();
    const auto tooLarge = limitAnswerSize(raw);
    Clock::instance().singleShot(UserPoolIdentityClient::kRequestTimeoutMs, raw, [raw] { raw->abort(); });
    co_await raw;

    const QString operation = u"token exchange"_s;
    const auto answer = readAnswer(raw, *tooLarge, operation);
    if (isSuccessStatus(answer.status)) {
        if (!answer.json)
            unreadable(operation, answer.status);
        co_return *answer.json;
    }
    const auto error = answer.json.value_or(QJsonObject()).value(u"error"_s).toString();
    if (error.isEmpty())
        unreadable(operation, answer.status);
    throw AuthException(u"Hosted sign-in failed: "_s + error);
}

} // namespace tovana
