#pragma once

#include "foundation/http_transport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace tovana {

// One multipart form-data POST to the speech-to-text service's transcription
// endpoint. The limit covers the wait for the status and headers; reading
// the body has none of its own.
class SpeechToTextRequest
{
public:
    struct File
    {
        QString fieldName;
        QString fileName;
        QString contentType;
        QString path;     // streamed from disk when set
        QByteArray bytes; // otherwise these
    };

    static constexpr auto kPath = "/openai/v1/audio/transcriptions";

    [[nodiscard]] static QUrl endpoint();

    // Raises TimeoutException(timeoutMessage) when no headers arrive within
    // headerLimitMs, the transport failures of HttpTransport otherwise.
    static QCoro::Task<HttpResponse> post(HttpHeaders headers, QList<QPair<QString, QString>> fields, File file,
                                          qint64 headerLimitMs, QString timeoutMessage);

private:
    static QCoro::Task<HttpResponse> _postOnce(HttpHeaders headers, QList<QPair<QString, QString>> fields, File file,
                                               qint64 headerLimitMs, QString timeoutMessage);
};

} // namespace tovana
