#pragma once

// A client connection made with the system's calls alone, so the tests do
// not lean on the socket class they exercise.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

class TRawClient {
public:
    // `from` is the loopback address to connect from (any of 127.0.0.0/8).
    explicit TRawClient(uint16_t port, const char* from = "127.0.0.1")
    {
        Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        const bool bound = Fd >= 0 && inet_pton(AF_INET, from, &source.sin_addr) == 1 &&
                           bind(Fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = bound && connect(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const int one = 1;
        if (Connected)
            setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~TRawClient()
    {
        if (Fd >= 0)
            close(Fd);
    }
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    [[nodiscard]] bool IsConnected() const { return Connected; }
    // For a test that polls many connections at once.
    [[nodiscard]] int Descriptor() const { return Fd; }

    // False once the peer has gone (reset or closed).
    bool Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t sent = send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    void ShutdownSending() { shutdown(Fd, SHUT_WR); }

    // One receive of at most `size` bytes; empty after `timeoutMs` of silence
    // or when the connection has ended.
    std::string ReadSome(size_t size, int timeoutMs = 5000)
    {
        pollfd fd{Fd, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0)
            return {};
        std::string received(size, '\0');
        const ssize_t got = recv(Fd, received.data(), size, 0);
        received.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return received;
    }

    // Everything until the server closes (or resets) the connection, or until
    // `timeoutMs` of silence. `closed` tells whether the connection ended.
    std::string ReadAll(int timeoutMs, bool* closed = nullptr)
    {
        std::string received;
        bool ended = false;
        for (;;) {
            pollfd fd{Fd, POLLIN, 0};
            if (poll(&fd, 1, timeoutMs) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = recv(Fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ended = true;
                break;
            }
            received.append(buffer, static_cast<size_t>(got));
        }
        if (closed != nullptr)
            *closed = ended;
        return received;
    }

private:
    int Fd = -1;
    bool Connected = false;
};
