#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "transport/connection_limiter.h"
#include "transport/thread_pool.h"
#include "transport/tipsocket.h"
#include "transport/wake_event.h"

// What the server shares with its connections. Defined by the web panel;
// this layer only passes it along.
struct TClientData;
class TClientThread;

using TClientCallback = std::function<void(TClientThread&)>;

// The accept thread: waits on a listening socket and hands each connection
// to a TClientThread of its own.
class TServerThread {
public:
    // Connections being served at once, in all and from one client address.
    static constexpr int kMaxConnections = 256;
    static constexpr int kMaxConnectionsPerAddress = 32;
    // A connection beyond either cap waits PlaceWaitMs (this, unless set) for
    // a place before it is closed: a client that reconnects as soon as it has
    // read its answer can come before its last connection has given its
    // place back. As many may wait as are served; any more are closed at once.
    static constexpr uint32_t kPlaceWaitMs = 1000;
    // A connection thread that finds no new connection for this long ends.
    static constexpr std::chrono::milliseconds kIdleThreadTime{5000};

    TServerThread(TIPSocket& listenSocket, TClientCallback onClient, bool startNow, std::shared_ptr<TClientData> data);
    ~TServerThread();
    TServerThread(const TServerThread&) = delete;
    TServerThread& operator=(const TServerThread&) = delete;

    bool Start();
    // Sets Terminated and waits for the accept loop to end. The loop's wait is
    // woken at once; at the latest it ends within one AcceptWaitMs.
    bool Stop();

    // Connections being served now, this server's and those it left running.
    // Any thread; takes the limiter's lock.
    [[nodiscard]] int ConnectionCount() const { return Limiter->Count(); }
    // Connections waiting for a place now. Any thread.
    [[nodiscard]] int WaitingCount() const { return WaitingNow; }

    std::atomic<uint32_t> AcceptWaitMs{1000};
    // Read as each connection starts to wait.
    std::atomic<uint32_t> PlaceWaitMs{kPlaceWaitMs};

private:
    struct TWaitingConnection {
        std::unique_ptr<TIPSocket> Socket;
        std::chrono::steady_clock::time_point Until;
    };

    void AcceptLoop();
    void AcceptQueued();
    void Admit(std::unique_ptr<TIPSocket> socket);
    void AdmitWaiting();
    [[nodiscard]] bool TryLaunch(std::unique_ptr<TIPSocket>& socket);
    [[nodiscard]] int WaitingFrom(uint32_t address) const;

    TIPSocket& ListenSocket;
    // Declared before Handle: the accept thread uses them until Stop joins.
    TWakeEvent Wake;
    std::deque<TWaitingConnection> Waiting; // oldest first
    std::atomic<int> WaitingNow{0};          // Waiting's size, for other threads
    std::thread Handle;
    std::atomic<bool> Terminated{false};
    TClientCallback OnClient;
    std::shared_ptr<TClientData> Data;
    std::shared_ptr<TConnectionLimiter> Limiter;
    std::shared_ptr<TThreadPool> Threads;
};

// One accepted connection on a thread of its own while it is served: the
// thread runs the callback, closes the connection and destroys the object.
// Threads are reused from one connection to the next.
class TClientThread {
    struct TPassKey {
        explicit TPassKey() = default;
    };

public:
    // Hands the connection, with the place it holds, to a thread of
    // `threads`; when no thread can take it the connection is closed and
    // `false` returned.
    static bool Launch(std::unique_ptr<TIPSocket> socket, const TClientCallback& onClient,
                       std::shared_ptr<TClientData> data, TConnectionSlot slot, TThreadPool& threads);

    // Only Launch can make one (the key is private to this class).
    TClientThread(TPassKey, std::unique_ptr<TIPSocket> socket, TClientCallback onClient,
                  std::shared_ptr<TClientData> data, TConnectionSlot slot);
    ~TClientThread();
    TClientThread(const TClientThread&) = delete;
    TClientThread& operator=(const TClientThread&) = delete;

    std::unique_ptr<TIPSocket> Socket;
    std::shared_ptr<TClientData> Data; // shared, so it outlives the window that made it

private:
    void Run();

    TClientCallback OnClient;
    TConnectionSlot Slot;
};
