/*
 * Sends the POST and waits for the response head, then either hands the reply to the base class
 * for reading or reports a failed start. The wait in connect() hangs on one signal, headSettled,
 * which settleHead() emits for a status line, a finished reply, the time limit, a close or
 * destruction. Because these share one signal, connect() works out afterwards which one it was:
 * closed first, then timed out, then no HTTP answer, then a refused status.
 */
#include "sse_client_with_body.h"

#include "foundation/api_error.h"
#include "foundation/log_redaction.h"
#include "foundation/network_failure.h"
#include "foundation/silence_timer.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroSignal>

Q_DECLARE_LOGGING_CATEGORY(lcSse)

using namespace Qt::StringLiterals;

namespace tovana {

SSEClientWithBody::SSEClientWithBody(QString url, HttpHeaders headers, QString body, DataHandler onData,
                                     ErrorHandler onError, DoneHandler onDone, PhaseHandler onPhase, QObject *parent)
    : SSEClient(std::move(url), std::move(headers), std::move(onData), std::move(onError), std::move(onDone),
                std::move(onPhase), parent)
    , _body(std::move(body))
{
    // close() during the wait must resume connect(), which would otherwise stay suspended.
    QObject::connect(this, &SSEClient::closed, this, &SSEClientWithBody::settleHead);
}

void SSEClientWithBody::settleHead()
{
    if (_headSignalled)
        return;
    _headSignalled = true;
    Q_EMIT headSettled();
}

SSEClientWithBody::~SSEClientWithBody()
{
    // A connect() still waiting for the head must not wait forever.
    _destroying = true;
    settleHead();
}

namespace {
// What a request that got no HTTP answer failed with.
StreamError transportFailure(const QNetworkReply &reply)
{
    // Kinds other than socket and protocol trouble fall under Client; the reply's own error text
    // goes along as the detail.
    switch (NetworkFailure::classify(reply, false)) {
    case NetworkFailure::Kind::Socket:
        return {StreamError::Code::Socket, reply.errorString()};
    case NetworkFailure::Kind::HttpProtocol:
        return {StreamError::Code::Protocol, reply.errorString()};
    default:
        return {StreamError::Code::Client, reply.errorString()};
    }
}
} // namespace

QCoro::Task<> SSEClientWithBody::connect()
{
    QPointer<SSEClientWithBody> self(this);
    qCDebug(lcSse).noquote() << u"🌊 SSEClientWithBody: Connecting to %1 (body %2 chars)"_s
                                    .arg(LogRedaction::url(QUrl(url())))
                                    .arg(_body.size());

    QNetworkRequest request{QUrl(url())};
    // The caller's headers go in first. setRawHeader() replaces a header of the same name, so the
    // Accept and Cache-Control set below win over the caller's.
    for (const auto &[name, value] : headers())
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QNetworkReply *reply = HttpTransport::networkManager().post(request, _body.toUtf8());
    adoptReply(reply);
    // Metadata can change before a status is known, so this waits for a valid one. The finished
    // signal settles without that test, which covers requests that fail with no answer.
    auto settleOnHead = [this, reply] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            settleHead();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, settleOnHead);
    QObject::connect(reply, &QNetworkReply::finished, this, &SSEClientWithBody::settleHead);
    // The silence limit runs from the request's start: a server that accepts
    // the connection and never answers must not keep the answer waiting.
    bool headTimedOut = false;
    // A child of the client, so it goes with the client if that is destroyed during the wait; the
    // code after the wait deletes it when the client still exists.
    auto *headLimit = new SilenceTimer(kInactivityTimeoutMs, this);
    QObject::connect(headLimit, &SilenceTimer::silent, this, [this, &headTimedOut] {
        headTimedOut = true;
        settleHead();
    });
    headLimit->restart();

    co_await qCoro(this, &SSEClientWithBody::headSettled);

    // The timer refers to this frame: it goes before the frame does.
    if (self)
        delete headLimit;
    // The order matters: _destroying and isClosed() may be read only once self is known to be
    // alive. The local reply is not touched on this path, since close() has scheduled its
    // deletion.
    if (!self || _destroying || isClosed())
        co_return; // the owner closed us: no report
    // Passing nullptr drops every connection from that signal to this client, so it must happen
    // before openStream() ties finished to pump().
    QObject::disconnect(reply, &QNetworkReply::metaDataChanged, this, nullptr);
    QObject::disconnect(reply, &QNetworkReply::finished, this, nullptr);

    if (headTimedOut) {
        qCWarning(lcSse).noquote() << u"🌊⏰ SSEClientWithBody: No response head within 45 seconds"_s;
        failStart({StreamError::Code::Silence});
        co_return;
    }

    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        failStart(transportFailure(*reply));
        co_return;
    }
    // Set before the check, so an error handler can read responseStatus() for a refusal as well. A
    // 503 is reported as Refused with status 503, and its body is not read.
    _responseStatus = status.toInt();
    qCDebug(lcSse).noquote() << u"🌊 SSEClientWithBody: Response status %1, content type %2"_s.arg(status.toInt())
                                    .arg(reply->header(QNetworkRequest::ContentTypeHeader).toString());
    if (!kOnlyOk.accepts(status.toInt())) {
        failStart({StreamError::Code::Refused, {}, status.toInt()});
        co_return;
    }
    openStream(reply);
}

} // namespace tovana
