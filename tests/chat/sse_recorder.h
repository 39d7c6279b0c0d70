/*
 * Wires one stream client's callbacks to plain lists and a counter that a test reads afterwards.
 */
#pragma once

#include "chat/sse_client_with_body.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace tovana::test {

// Collects what one stream client reports.
struct SseRecorder
{
    QStringList data;
    QStringList errors;
    int done = 0;
    QList<QJsonObject> phases;
    bool raiseOnError = false;

    // A stream that ended exactly once gives 1, whichever way it ended.
    [[nodiscard]] int outcomes() const { return done + int(errors.size()); }

    // The callbacks capture this recorder, so it must outlive the client and stay where it is.
    std::unique_ptr<SSEClientWithBody> makeClient(const QString &url, const QString &body = QStringLiteral("{}"))
    {
        return std::make_unique<SSEClientWithBody>(
            url,
            HttpHeaders{{QStringLiteral("Authorization"), QStringLiteral("Bearer t")},
                        {QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
            body, [this](const QString &piece) { data.append(piece); },
            [this](const StreamError &error) {
                // Recorded before the throw, so the failure counts either way.
                errors.append(error.text());
                if (raiseOnError)
                    throw std::runtime_error("owner refused the failure");
            },
            [this] { ++done; }, [this](const QJsonObject &phase) { phases.append(phase); });
    }
};

} // namespace tovana::test
