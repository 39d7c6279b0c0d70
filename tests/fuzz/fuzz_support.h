#pragma once

#include "manual_clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tovana::fuzz {

// Everything a target needs before its first input: an application object,
// silent logging, the in-memory secret store, private settings folders and a
// virtual clock, so an input never waits on real time and never touches the
// files of the person running it. Safe to call for every input.
void setUp();

// The shared virtual clock installed by setUp().
test::ManualClock &clock();

// Runs posted events and replies for at most `realMs` of real time, or until
// `done` turns true.
template<typename Done>
void runUntil(Done done, int realMs = 2000);
void processEventsFor(int realMs);

[[nodiscard]] inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A loopback HTTP/1.1 server that answers every request with the same bytes,
// status line and head included, then closes the connection. Lets a target
// drive a client that builds its own network manager.
class CannedHttpServer : public QObject
{
public:
    CannedHttpServer();
    void setResponse(QByteArray response) { _response = std::move(response); }
    [[nodiscard]] QString origin() const;
    [[nodiscard]] int served() const { return _served; }

private:
    QTcpServer _server;
    QByteArray _response;
    int _served = 0;
};

template<typename Done>
void runUntil(Done done, int realMs)
{
    QDeadlineTimer deadline(realMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    test::ManualClock::settle();
}

} // namespace tovana::fuzz
