#include "port_hold.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovana::standin {

PortHold::PortHold(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Bound without address reuse: a server that asks for reuse (as Qt's
    // do) cannot share the port then. A connection the closed server
    // ended itself may still wait out its time on the port; then the port
    // cannot be held, and is left as it is.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    _fd = fd;
}

PortHold::~PortHold()
{
    if (_fd >= 0)
        ::close(_fd);
}

} // namespace tovana::standin
