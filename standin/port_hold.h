#pragma once

#include <QtGlobal>

namespace tovana::standin {

// Keeps a loopback port taken while the server that had it is closed:
// nothing listens on it, so a connection is refused, as from a backend
// that is down, and no other program can be given the port meanwhile (a
// client still trying the old address would otherwise reach a stranger's
// server). Holds nothing when the port cannot be bound.
class PortHold
{
public:
    explicit PortHold(quint16 port);
    ~PortHold();
    PortHold(const PortHold &) = delete;
    PortHold &operator=(const PortHold &) = delete;

    [[nodiscard]] bool holds() const { return _fd >= 0; }

private:
    int _fd = -1;
};

} // namespace tovana::standin
