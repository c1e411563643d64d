#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "transport/stream_connection.h"

struct ssl_st;
struct ssl_ctx_st;

// A server's TLS side: its certificate and key, TLS 1.2 or later only.
// Shared by every connection of a running server; OpenSSL's context is
// safe to use from several threads once it is set up.
class TTLSServerContext {
public:
    // Reads a PEM certificate (with its chain) and its private key. None,
    // and `error` one line on why: a file that cannot be opened (the
    // system's reason), no certificate or key in it, or a key that does not
    // belong to the certificate.
    [[nodiscard]] static std::shared_ptr<TTLSServerContext> Load(const std::string& certificateFile,
                                                                 const std::string& keyFile, std::string& error);

    ~TTLSServerContext();
    TTLSServerContext(const TTLSServerContext&) = delete;
    TTLSServerContext& operator=(const TTLSServerContext&) = delete;

    [[nodiscard]] ssl_ctx_st* Native() const { return Context; }

private:
    explicit TTLSServerContext(ssl_ctx_st* context) : Context(context) {}

    ssl_ctx_st* Context;
};

// An accepted socket speaking TLS. The socket stays the caller's; this only
// speaks over its descriptor, without blocking, so every wait keeps to the
// time it is given.
class TTLSConnection final : public TStreamConnection {
public:
    TTLSConnection(TIPSocket& socket, std::shared_ptr<TTLSServerContext> context);
    ~TTLSConnection() override;

    // The server's side of the handshake, within `budgetMs`. False for a
    // client that speaks no TLS, an older version than 1.2, a handshake that
    // fails or stalls past the budget; the socket is then closed.
    [[nodiscard]] bool Handshake(uint32_t budgetMs);

    [[nodiscard]] bool IsOpen() const override;
    void Close() override;
    size_t ReceiveAvailable(void* buffer, size_t size, uint32_t timeoutMs) override;
    size_t Send(const void* buffer, size_t size, uint32_t timeoutMs) override;
    // Sends TLS's close notice before the socket's own shutdown.
    bool Shutdown(int how) override;

private:
    // Waits for what OpenSSL asked for after a call that returned `result`;
    // false when it cannot go on (an error, the peer gone, time up).
    [[nodiscard]] bool WaitToRetry(int result, uint32_t waitMs);

    TIPSocket& Socket;
    std::shared_ptr<TTLSServerContext> Context;
    ssl_st* Session = nullptr;
    bool Established = false;
};
