#pragma once

#include <cstddef>
#include <cstdint>

class TIPSocket;

// What the web panel reads a request from and answers on: an accepted
// socket as it is, or the same socket speaking TLS. The calls mean what
// TIPSocket's calls of the same names mean.
class TStreamConnection {
public:
    TStreamConnection() = default;
    virtual ~TStreamConnection() = default;
    TStreamConnection(const TStreamConnection&) = delete;
    TStreamConnection& operator=(const TStreamConnection&) = delete;

    [[nodiscard]] virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Waits `timeoutMs` only when nothing has arrived yet; 0 after silence
    // (still open) or when the connection has ended (then closed).
    virtual size_t ReceiveAvailable(void* buffer, size_t size, uint32_t timeoutMs) = 0;
    virtual size_t Send(const void* buffer, size_t size, uint32_t timeoutMs) = 0;
    virtual bool Shutdown(int how) = 0;
};

// A plain connection: every call goes straight to the socket.
class TPlainConnection final : public TStreamConnection {
public:
    explicit TPlainConnection(TIPSocket& socket) : Socket(socket) {}

    [[nodiscard]] bool IsOpen() const override;
    void Close() override;
    size_t ReceiveAvailable(void* buffer, size_t size, uint32_t timeoutMs) override;
    size_t Send(const void* buffer, size_t size, uint32_t timeoutMs) override;
    bool Shutdown(int how) override;

private:
    TIPSocket& Socket;
};
