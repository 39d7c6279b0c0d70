#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The attribution-analytics platform as the app uses it: start it with an
// app token, then track event tokens with text callback parameters. The
// desktop build sends nothing anywhere; the default sink only logs.
class AttributionSink
{
public:
    using CallbackParameters = QList<QPair<QString, QString>>;

    virtual ~AttributionSink() = default;

    // Raises std::exception when the platform cannot start.
    virtual QCoro::Task<> start(QString appToken, QString environment, QString logLevel) = 0;
    virtual void trackEvent(const QString &eventToken, const CallbackParameters &parameters) = 0;

    static std::shared_ptr<AttributionSink> instance();
    // nullptr restores the logging sink.
    static void setInstance(std::shared_ptr<AttributionSink> sink);
};

class LoggingAttributionSink final : public AttributionSink
{
public:
    QCoro::Task<> start(QString appToken, QString environment, QString logLevel) override;
    void trackEvent(const QString &eventToken, const CallbackParameters &parameters) override;
};

// Keeps every call so tests can look at what reached the platform.
class RecordingAttributionSink final : public AttributionSink
{
public:
    struct Event
    {
        QString token;
        CallbackParameters parameters;
    };

    QCoro::Task<> start(QString appToken, QString environment, QString logLevel) override;
    void trackEvent(const QString &eventToken, const CallbackParameters &parameters) override;

    bool startFails = false;
    int startCount = 0;
    QString appToken;
    QString environment;
    QString logLevel;
    QList<Event> events;
};

} // namespace tovana
