#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The product-analytics platform as the analytics service uses it: start with
// a project token, identities, super properties, events and person
// properties. The desktop build sends nothing anywhere; the default sink only
// writes a debug line per event.
class AnalyticsSink
{
public:
    virtual ~AnalyticsSink() = default;

    // Raises std::exception when the platform cannot start.
    virtual QCoro::Task<> start(QString projectToken, bool trackAutomaticEvents, bool optOutTrackingByDefault) = 0;
    virtual void setLoggingEnabled(bool enabled) = 0;
    virtual void identify(const QString &distinctId) = 0;
    virtual void alias(const QString &alias, const QString &distinctId) = 0;
    virtual void reset() = 0;
    virtual void registerSuperProperties(const QVariantMap &properties) = 0;
    // Fire and forget.
    virtual void track(const QString &eventName, const QVariantMap &properties) = 0;
    virtual void peopleSet(const QString &name, const QVariant &value) = 0;
    virtual void peopleIncrement(const QString &name, double amount) = 0;

    // The current composition root's sink.
    static std::shared_ptr<AnalyticsSink> instance();
};

class LoggingAnalyticsSink final : public AnalyticsSink
{
public:
    QCoro::Task<> start(QString projectToken, bool trackAutomaticEvents, bool optOutTrackingByDefault) override;
    // The platform's own verbose logging; the one line per event stays.
    void setLoggingEnabled(bool) override {}
    void identify(const QString &) override {}
    void alias(const QString &, const QString &) override {}
    void reset() override {}
    void registerSuperProperties(const QVariantMap &) override {}
    void track(const QString &eventName, const QVariantMap &properties) override;
    void peopleSet(const QString &, const QVariant &) override {}
    void peopleIncrement(const QString &, double) override {}
};

// Keeps every call in order so tests can look at what reached the platform.
class RecordingAnalyticsSink final : public AnalyticsSink
{
public:
    struct Call
    {
        QString op;   // "identify", "alias", "reset", "register", "track", "set", "increment"
        QString name; // event name, distinct id, alias or property name
        QVariantMap properties;
        QVariant value; // the second id of alias, the value of set / increment
    };

    QCoro::Task<> start(QString projectToken, bool trackAutomaticEvents, bool optOutTrackingByDefault) override;
    void setLoggingEnabled(bool enabled) override { loggingEnabled = enabled; }
    void identify(const QString &distinctId) override;
    void alias(const QString &alias, const QString &distinctId) override;
    void reset() override;
    void registerSuperProperties(const QVariantMap &properties) override;
    void track(const QString &eventName, const QVariantMap &properties) override;
    void peopleSet(const QString &name, const QVariant &value) override;
    void peopleIncrement(const QString &name, double amount) override;

    [[nodiscard]] QList<Call> tracked() const;
    [[nodiscard]] QList<Call> callsOf(const QString &op) const;
    // The properties of every tracked event with this name, in order.
    [[nodiscard]] QList<QVariantMap> propertiesOf(const QString &eventName) const;
    // Every tracked event the product-analytics service reported under this
    // key (its "event_key" property), and their properties, in order.
    [[nodiscard]] QList<Call> eventsWithKey(const QString &eventKey) const;
    [[nodiscard]] QList<QVariantMap> propertiesWithKey(const QString &eventKey) const;

    bool startFails = false;
    int startCount = 0;
    QString startToken;
    bool startTrackAutomaticEvents = true;
    bool startOptedOut = true;
    bool loggingEnabled = true;
    QList<Call> calls;
};

} // namespace tovana
