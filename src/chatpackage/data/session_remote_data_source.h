#pragma once

#include "session_dto.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tovana::chatpackage {

// The bearer token of the moment; asked anew for every request.
using TokenSource = std::function<QString()>;

class SessionRemoteDataSource
{
public:
    virtual ~SessionRemoteDataSource() = default;
    // Raises on any failure (transport, status, body).
    virtual QCoro::Task<SessionDTO> createDailySession(QString userId) = 0;
};

class SessionRemoteDataSourceImpl : public SessionRemoteDataSource
{
public:
    SessionRemoteDataSourceImpl(QString baseUrl, TokenSource tokenSource);
    QCoro::Task<SessionDTO> createDailySession(QString userId) override;

    [[nodiscard]] const QString &baseUrl() const { return _baseUrl; }

private:
    QString _baseUrl;
    TokenSource _tokenSource;
};

} // namespace tovana::chatpackage
