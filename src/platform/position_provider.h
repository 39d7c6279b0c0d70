#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace tovana {

struct GeoPosition
{
    double latitude = 0;
    double longitude = 0;
};

// No position could be had (the source failed or gave up).
class PositionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The device's own position. Checking never asks the person; asking happens
// at most once per provider.
class PositionProvider : public QObject
{
    Q_OBJECT
public:
    enum class Access {
        Granted,
        Denied,        // refused this time (or not asked yet)
        DeniedForever, // refused for good
        Unavailable,   // no position source on this machine
    };
    Q_ENUM(Access)

    using QObject::QObject;

    [[nodiscard]] virtual Access checkAccess() = 0;
    virtual QCoro::Task<Access> requestAccess() = 0;
    // One current position at high accuracy; raises PositionError.
    virtual QCoro::Task<GeoPosition> currentPosition() = 0;
};

// The desktop's position through Qt Positioning (geoclue2 on Linux). Qt 6.4
// has no permission API: a source that reports an access error counts as
// refused for good, and no source at all is Unavailable.
class QtPositionProvider final : public PositionProvider
{
    Q_OBJECT
public:
    explicit QtPositionProvider(QObject *parent = nullptr);
    ~QtPositionProvider() override;

    [[nodiscard]] Access checkAccess() override;
    QCoro::Task<Access> requestAccess() override;
    QCoro::Task<GeoPosition> currentPosition() override;

private:
    QObject *_source = nullptr; // the Qt source, made on first use
    bool _triedSource = false;
    bool _accessRefused = false;
    bool _asked = false;
    QObject *source();
};

// A provider for tests: the access it reports, what asking turns it into,
// and the position (or failure) it gives, answered when the test says so.
class FakePositionProvider final : public PositionProvider
{
    Q_OBJECT
public:
    using PositionProvider::PositionProvider;

    Access access = Access::Granted;
    Access accessAfterAsking = Access::Granted;
    int requests = 0;
    int positionRequests = 0;

    [[nodiscard]] Access checkAccess() override { return access; }
    QCoro::Task<Access> requestAccess() override;
    QCoro::Task<GeoPosition> currentPosition() override;

    // Settles the waiting position requests.
    void givePosition(double latitude, double longitude);
    void failPosition(const QString &message = QStringLiteral("no fix"));

Q_SIGNALS:
    void settled();

private:
    std::optional<GeoPosition> _position;
    QString _failure;
    int _generation = 0;
};

} // namespace tovana
