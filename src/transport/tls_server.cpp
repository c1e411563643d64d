/*
 * Serves TLS on an accepted TCP socket through OpenSSL. TTLSServerContext::Load checks the
 * certificate and key files and builds one TLS 1.2-or-later context, which connections share
 * through a shared_ptr. Each TTLSConnection makes its session on the socket's descriptor through a
 * custom BIO whose reads and writes never block and never raise SIGPIPE. Handshake,
 * ReceiveAvailable and Send loop on OpenSSL calls, and when OpenSSL wants more I/O, WaitToRetry
 * waits on the socket within the time left. Until Handshake succeeds IsOpen is false, so reads,
 * sends and the close notice do nothing.
 */
#include "transport/tls_server.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include "common/tick.h"
#include "transport/system_error.h"
#include "transport/tipsocket.h"

namespace {

// OpenSSL's own socket BIO writes with write(), and a peer that has gone
// raises SIGPIPE, which ends the station. This one sends as TIPSocket does:
// MSG_NOSIGNAL, and never blocking.
int SocketBioWrite(BIO* bio, const char* data, int length)
{
    // Clearing the retry flags first means a retry is signalled only for this call's own outcome;
    // OpenSSL reads these flags to tell a would-block -1 from a broken transport.
    BIO_clear_retry_flags(bio);
    const ssize_t sent = send(BIO_get_fd(bio, nullptr), data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Only EAGAIN, EWOULDBLOCK and EINTR are marked retryable; any other failure leaves the flags
    // clear, and OpenSSL then treats the -1 as a transport error.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int SocketBioRead(BIO* bio, char* data, int length)
{
    BIO_clear_retry_flags(bio);
    // A 0 from recv means the peer closed; it is returned with no retry flag, so OpenSSL sees the
    // end of the stream.
    const ssize_t got = recv(BIO_get_fd(bio, nullptr), data, static_cast<size_t>(length), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

// The socket BIO's other controls (the descriptor, flush) as they are.
long SocketBioControl(BIO* bio, int command, long number, void* pointer)
{
    // Setting and getting the descriptor and flushing go to the stock socket BIO's control
    // function, so BIO_set_fd and BIO_get_fd work on these BIOs as on a socket BIO.
    return BIO_meth_get_ctrl(BIO_s_socket())(bio, command, number, pointer);
}

const BIO_METHOD* NoSignalSocketBio()
{
    // Made once, on the first call, through a thread-safe static; every later call returns the
    // same method.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                        "tarvik socket");
        BIO_meth_set_write(made, SocketBioWrite);
        BIO_meth_set_read(made, SocketBioRead);
        BIO_meth_set_ctrl(made, SocketBioControl);
        // Create and destroy are the socket BIO's, so the descriptor state and the BIO_NOCLOSE
        // rule are kept as OpenSSL keeps them.
        BIO_meth_set_create(made, BIO_meth_get_create(BIO_s_socket()));
        BIO_meth_set_destroy(made, BIO_meth_get_destroy(BIO_s_socket()));
        return made;
    }();
    return method;
}

// OpenSSL's reason for the last failure, or `fallback`.
std::string OpenSSLReason(const char* fallback)
{
    // The most recent queued error is taken, and the whole queue is then dropped so it cannot
    // colour later calls on this thread.
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    return reason != nullptr ? reason : fallback;
}

// The file opens for reading, or `error` says why not.
bool Readable(const std::string& fileName, const char* what, std::string& error)
{
    // An empty name gets its own message, that the setting is missing, before any attempt to open
    // it.
    if (fileName.empty()) {
        error = std::string("no ") + what + " file is set";
        return false;
    }
    // Opening the file here first puts the system's reason from errno into the message, for
    // example a missing file or a denied permission.
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) {
        error = std::string("cannot read the ") + what + " file " + fileName + ": " +
                GetSystemErrorText(errno, "error %i");
        return false;
    }
    // Only readability is checked: the file is closed at once, and OpenSSL opens it again below.
    std::fclose(file);
    return true;
}

} // namespace

std::shared_ptr<TTLSServerContext> TTLSServerContext::Load(const std::string& certificateFile,
                                                           const std::string& keyFile, std::string& error)
{
    if (!Readable(certificateFile, "certificate", error) || !Readable(keyFile, "key", error))
        return nullptr;
    // Errors left on this thread by earlier calls are dropped, so OpenSSLReason reports one from
    // this load.
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        error = "TLS cannot start: " + OpenSSLReason("no context");
        return nullptr;
    }
    // From here the wrapper owns the context, so each early return below frees it through the
    // destructor.
    std::shared_ptr<TTLSServerContext> made(new TTLSServerContext(context));
    // Clients that offer only TLS 1.0 or 1.1 fail the handshake.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    // With partial writes SSL_write may return after part of the buffer; Send adds up the counts
    // and loops until all is sent.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE);
    if (SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1) {
        error = "no certificate in " + certificateFile + " (" + OpenSSLReason("unreadable") + ")";
        return nullptr;
    }
    // The key is checked against the certificate as it is taken.
    const bool keyTaken = SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
    // A key that was read but does not match the certificate skips this branch, so the mismatch
    // gets its own message below; any other reason means the key itself could not be read.
    if (!keyTaken && ERR_GET_REASON(ERR_peek_last_error()) != X509_R_KEY_VALUES_MISMATCH) {
        error = "no private key in " + keyFile + " (" + OpenSSLReason("unreadable") + ")";
        return nullptr;
    }
    // Reached both when loading stopped on the mismatch and when a loaded key fails the explicit
    // check.
    if (!keyTaken || SSL_CTX_check_private_key(context) != 1) {
        error = "the key in " + keyFile + " does not belong to the certificate in " + certificateFile;
        // The message here is not OpenSSL's, so its queued errors are simply discarded.
        ERR_clear_error();
        return nullptr;
    }
    return made;
}

TTLSServerContext::~TTLSServerContext()
{
    SSL_CTX_free(Context);
}

TTLSConnection::TTLSConnection(TIPSocket& socket, std::shared_ptr<TTLSServerContext> context)
    : Socket(socket), Context(std::move(context))
{
    // Without a context or an open socket Session stays null, and Handshake then closes the socket
    // and returns false.
    if (!Context || !Socket.IsOpen())
        return;
    Session = SSL_new(Context->Native());
    BIO* bio = Session != nullptr ? BIO_new(NoSignalSocketBio()) : nullptr;
    if (bio == nullptr)
        return;
    // BIO_NOCLOSE leaves the descriptor to the TIPSocket, which the caller owns.
    BIO_set_fd(bio, Socket.NativeHandle(), BIO_NOCLOSE);
    // One BIO serves both directions; SSL_set_bio hands it to the session, so SSL_free in the
    // destructor frees it as well.
    SSL_set_bio(Session, bio, bio);
}

TTLSConnection::~TTLSConnection()
{
    SSL_free(Session);
    // OpenSSL keeps its errors per thread, and the thread serves the next connection.
    ERR_clear_error();
}

bool TTLSConnection::WaitToRetry(int result, uint32_t waitMs)
{
    // SSL_get_error needs the very result the call returned and the error queue as that call left
    // it, which is why callers clear the queue before each call.
    switch (SSL_get_error(Session, result)) {
    case SSL_ERROR_WANT_READ:
        // A zero wait means no time is left, so the retry is refused at once instead of waiting
        // without limit.
        return waitMs > 0 && Socket.WaitReadable(waitMs);
    case SSL_ERROR_WANT_WRITE:
        return waitMs > 0 && Socket.WaitWritable(waitMs);
    default:
        // Every other outcome, such as the peer's close notice, a system error or a protocol
        // error, ends the operation.
        ERR_clear_error();
        return false;
    }
}

bool TTLSConnection::Handshake(uint32_t budgetMs)
{
    if (Session == nullptr) {
        Socket.Close();
        return false;
    }
    // Ticks are unsigned 32-bit, so the elapsed time stays right across a wrap: a start of
    // 0xFFFFFF00 and a now of 0x100 give 0x200, 512 ms.
    const uint32_t start = GetTickCount();
    for (;;) {
        ERR_clear_error();
        // On a non-blocking BIO each SSL_accept resumes where the last stopped, returning a WANT
        // result until the client's next flight arrives.
        const int result = SSL_accept(Session);
        if (result == 1) {
            Established = true;
            return true;
        }
        const uint32_t elapsed = GetTickCount() - start;
        // The elapsed time is tested first, so the subtraction never wraps; with a 5000 ms budget
        // and 1200 ms gone, the wait is at most 3800 ms.
        if (elapsed >= budgetMs || !WaitToRetry(result, budgetMs - elapsed)) {
            Socket.Close();
            return false;
        }
    }
}

bool TTLSConnection::IsOpen() const
{
    // The socket may have been closed since the handshake by Close, a failed read or a send that
    // ran out of time.
    return Established && Socket.IsOpen();
}

void TTLSConnection::Close()
{
    // No close notice is sent here (Shutdown sends it); the session lives on until the destructor.
    Socket.Close();
}

size_t TTLSConnection::ReceiveAvailable(void* buffer, size_t size, uint32_t timeoutMs)
{
    if (size == 0 || !IsOpen())
        return 0;
    bool waited = false;
    for (;;) {
        ERR_clear_error();
        // SSL_read takes an int, so the length is capped at 1 << 30 bytes; larger buffers are
        // simply filled in part.
        const int got = SSL_read(Session, buffer, static_cast<int>(std::min<size_t>(size, 1U << 30)));
        if (got > 0)
            return static_cast<size_t>(got);
        const int reason = SSL_get_error(Session, got);
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
            // As on a plain socket, one wait only: what it brings may be part of a record.
            if (waited || !WaitToRetry(got, timeoutMs))
                return 0;
            // A second WANT result returns 0 with the connection still open, so the caller can
            // tell a quiet peer from a closed one.
            waited = true;
            continue;
        }
        // Any other result, including the peer's close notice, closes the socket, and IsOpen turns
        // false.
        ERR_clear_error();
        Socket.Close();
        return 0;
    }
}

size_t TTLSConnection::Send(const void* buffer, size_t size, uint32_t timeoutMs)
{
    if (size == 0 || !IsOpen())
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const uint32_t start = GetTickCount();
    size_t total = 0;
    while (total < size) {
        ERR_clear_error();
        // After a WANT result total has not moved, so the retry passes the same pointer and
        // length, as OpenSSL expects of a resumed SSL_write.
        const int sent = SSL_write(Session, bytes + total, static_cast<int>(std::min<size_t>(size - total, 1U << 30)));
        if (sent > 0) {
            total += static_cast<size_t>(sent);
            continue;
        }
        const uint32_t elapsed = GetTickCount() - start;
        // On time up or an error the socket is closed and the count so far is returned: sending
        // 10,000 bytes of which 6,000 went gives 6,000 with IsOpen false.
        if (elapsed >= timeoutMs || !WaitToRetry(sent, timeoutMs - elapsed)) {
            Socket.Close();
            break;
        }
    }
    return total;
}

bool TTLSConnection::Shutdown(int how)
{
    if (IsOpen()) {
        // One try: the close notice is a courtesy, and the socket's own
        // shutdown follows whatever became of it.
        ERR_clear_error();
        (void)SSL_shutdown(Session);
        ERR_clear_error();
    }
    // The socket's shutdown runs even when the handshake never finished or the socket is already
    // closed.
    return Socket.Shutdown(how);
}
