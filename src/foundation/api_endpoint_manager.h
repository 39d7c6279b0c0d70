#pragma once

#include <QString>

#include <QCoroTask>

namespace tovana {

// The version of the AI-chat streaming endpoint ("v3", "v2", anything else
// means the unversioned path), kept under "api_endpoint_version".
class ApiEndpointManager
{
public:
    static ApiEndpointManager &instance();

    QCoro::Task<> init();
    QCoro::Task<> setVersion(QString version);
    [[nodiscard]] QString currentVersion() const { return _currentVersion; }

    void resetForTesting();

private:
    QString _currentVersion = QStringLiteral("v3");
    bool _hasStore = false;
};

} // namespace tovana
