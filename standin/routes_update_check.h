#pragma once

#include "standin_backend.h"

#include <QJsonObject>
#include <QString>

namespace tovana::standin {

// The version check: which client version is the latest, with its message
// and notes. No sign-in is needed to ask.
class UpdateCheckArea : public RouteArea
{
public:
    explicit UpdateCheckArea(StandinBackend &backend);

    QString latestVersion = QStringLiteral("1.0.0");
    QString minimumVersion = QStringLiteral("1.0.0");
    bool forceUpdate = false;
    QString updateMessage = QStringLiteral("A new version of Tovana is available.");
    QString releaseNotes = QStringLiteral("Bug fixes and improvements.");
    // The last body a client sent (tests read what arrived).
    QJsonObject lastRequest;

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin
