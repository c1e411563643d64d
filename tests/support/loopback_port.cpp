#include "support/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace {

constexpr uint16_t kLowestPort = 10000;
constexpr int kAttempts = 200;

// Where the system takes the ports of outgoing connections from. A port
// handed out there can be taken by any test's client socket between the
// probe and the server's bind, and the bind then fails; below it, only a
// program that names the port can.
uint16_t EphemeralRangeStart()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned start = 0;
    if (!(range >> start) || start <= kLowestPort || start > 65535)
        return 32768;
    return static_cast<uint16_t>(start);
}

// 0 when the port cannot be bound; the port bound when `port` is 0.
uint16_t ProbePort(uint16_t port, int& error)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    const bool found = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    error = errno;
    if (probe >= 0)
        ::close(probe);
    return found ? ntohs(address.sin_port) : 0;
}

} // namespace

uint16_t FreeLoopbackPort()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    static const uint16_t rangeStart = EphemeralRangeStart();
    std::uniform_int_distribution<unsigned> pick(kLowestPort, rangeStart - 1U);
    int error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (const uint16_t port = ProbePort(static_cast<uint16_t>(pick(generator)), error))
            return port;
    }
    // A machine with that whole range taken still has the system's choice.
    if (const uint16_t port = ProbePort(0, error))
        return port;
    throw std::runtime_error("cannot find a free loopback port: " + std::string(std::strerror(error)));
}
