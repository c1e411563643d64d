#pragma once

// A remote host for the program under test to connect to, made with the
// system's calls alone: a listener on 127.0.0.1 and the connections it takes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// One accepted connection.
class TRawConnection {
public:
    explicit TRawConnection(int fd) : Fd(fd) {}
    ~TRawConnection()
    {
        if (Fd >= 0)
            close(Fd);
    }
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;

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

    // What arrives within `periodMs`, or until the connection ends. A peer
    // that never falls silent (a repeated movement) still lets it return.
    std::string ReadFor(int periodMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
        std::string received;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{Fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return received;
            char buffer[4096];
            const ssize_t got = recv(Fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return received;
            received.append(buffer, static_cast<size_t>(got));
        }
    }

    // Ends the connection with a reset (SO_LINGER of 0) rather than an
    // orderly close, as a host that crashes or drops the connection does.
    void Reset()
    {
        const linger abort{1, 0};
        setsockopt(Fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(std::exchange(Fd, -1));
    }

private:
    int Fd;
};

class TRawListener {
public:
    TRawListener()
    {
        Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        Listening = Fd >= 0 && bind(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    listen(Fd, 4) == 0 && getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        PortNumber = ntohs(address.sin_port);
    }
    ~TRawListener()
    {
        if (Fd >= 0)
            close(Fd);
    }
    TRawListener(const TRawListener&) = delete;
    TRawListener& operator=(const TRawListener&) = delete;

    [[nodiscard]] bool IsListening() const { return Listening; }
    [[nodiscard]] uint16_t Port() const { return PortNumber; }

    // The next connection; null when none comes within `timeoutMs`.
    [[nodiscard]] std::unique_ptr<TRawConnection> Accept(int timeoutMs)
    {
        pollfd ready{Fd, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0)
            return nullptr;
        const int connection = accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
        return connection < 0 ? nullptr : std::make_unique<TRawConnection>(connection);
    }

private:
    int Fd = -1;
    bool Listening = false;
    uint16_t PortNumber = 0;
};
