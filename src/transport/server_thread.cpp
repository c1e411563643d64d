#include "transport/server_thread.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "transport/system_error.h"

namespace {

// Pause after an accept that failed for want of descriptors or memory: the
// connection stays queued, so retrying at once would spin.
constexpr std::chrono::milliseconds kAcceptBackOff{50};

constexpr int kAcceptBatch = 64;

// While connections wait for places, the accept loop looks again this often.
constexpr uint32_t kWaitingRetryMs = 2;

bool IsResourceShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

TServerThread::TServerThread(TIPSocket& listenSocket, TClientCallback onClient, bool startNow,
                             std::shared_ptr<TClientData> data)
    : ListenSocket(listenSocket),
      OnClient(std::move(onClient)),
      Data(std::move(data)),
      Limiter(std::make_shared<TConnectionLimiter>(kMaxConnections, kMaxConnectionsPerAddress)),
      // As many threads as places: a connection given a place never waits
      // for a thread longer than another connection takes to close.
      Threads(std::make_shared<TThreadPool>(kMaxConnections, kIdleThreadTime))
{
    if (startNow)
        Start();
}

TServerThread::~TServerThread()
{
    Stop();
    // Idle connection threads end now; busy ones after their connection.
    Threads->Close();
}

bool TServerThread::Start()
{
    if (Handle.joinable())
        return false;
    Terminated = false;
    Wake.Reset();
    try {
        Handle = std::thread([this] { AcceptLoop(); });
    } catch (const std::system_error& error) {
        SetLastSystemError(error.code().value());
        return false;
    }
    return true;
}

bool TServerThread::Stop()
{
    if (!Handle.joinable())
        return false;
    Terminated = true;
    Wake.Signal();
    try {
        Handle.join();
    } catch (const std::system_error&) {
        // Only a join from the accept thread itself fails; let it run out.
        Handle.detach();
    }
    return true;
}

// Runs on the accept thread.
void TServerThread::AcceptLoop()
{
    // While the loop runs the listening socket is non-blocking, so an accept
    // after a readiness report cannot hang on a connection that went away
    // meanwhile and hold up Stop.
    ListenSocket.SetBlocking(false);
    while (!Terminated && ListenSocket.IsListening()) {
        try {
            const uint32_t waitMs = Waiting.empty() ? AcceptWaitMs.load() : kWaitingRetryMs;
            if (ListenSocket.WaitReadable(waitMs, Wake.Descriptor()))
                AcceptQueued();
            AdmitWaiting();
            WaitingNow = static_cast<int>(Waiting.size());
        } catch (...) {
            // A connection that could not be set up is closed by its owner's
            // destructor; the server goes on.
            std::this_thread::sleep_for(kAcceptBackOff);
        }
    }
    // Connections still waiting for a place are closed unanswered.
    Waiting.clear();
    WaitingNow = 0;
    ListenSocket.SetBlocking(true);
}

// Runs on the accept thread. Takes the connections already queued, so a
// burst costs one readiness wait instead of one per connection; the batch
// is bounded so that a stop request is still looked at.
void TServerThread::AcceptQueued()
{
    for (int taken = 0; taken < kAcceptBatch && !Terminated; ++taken) {
        std::unique_ptr<TIPSocket> client = ListenSocket.Accept();
        if (client == nullptr) {
            if (IsResourceShortage(GetLastSystemError()))
                std::this_thread::sleep_for(kAcceptBackOff);
            return;
        }
        Admit(std::move(client));
    }
}

// Runs on the accept thread. A new connection waits behind those of its
// address that already wait, so they are served in the order they came.
void TServerThread::Admit(std::unique_ptr<TIPSocket> socket)
{
    const uint32_t address = socket->PeerAddress();
    const int waitingFrom = WaitingFrom(address);
    if (waitingFrom == 0 && TryLaunch(socket))
        return;
    if (waitingFrom < kMaxConnectionsPerAddress && Waiting.size() < static_cast<size_t>(kMaxConnections))
        Waiting.push_back({std::move(socket), std::chrono::steady_clock::now() + std::chrono::milliseconds(PlaceWaitMs.load())});
    // Otherwise `socket` goes here, which closes the connection.
}

// Runs on the accept thread: serves the waiting connections that now find a
// place and closes those whose wait is over.
void TServerThread::AdmitWaiting()
{
    if (Waiting.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    for (auto waiting = Waiting.begin(); waiting != Waiting.end();) {
        if (TryLaunch(waiting->Socket) || now >= waiting->Until)
            waiting = Waiting.erase(waiting);
        else
            ++waiting;
    }
}

// Runs on the accept thread. False while the connection's address or the
// server has no free place; `socket` is then left as it was. Once a place is
// taken the connection is handed on (or closed when no thread can take it)
// and `socket` is empty.
bool TServerThread::TryLaunch(std::unique_ptr<TIPSocket>& socket)
{
    TConnectionSlot slot(Limiter, socket->PeerAddress());
    if (!slot.Held())
        return false;
    TClientThread::Launch(std::move(socket), OnClient, Data, std::move(slot), *Threads);
    return true;
}

int TServerThread::WaitingFrom(uint32_t address) const
{
    int count = 0;
    for (const TWaitingConnection& waiting : Waiting)
        count += waiting.Socket->PeerAddress() == address ? 1 : 0;
    return count;
}

bool TClientThread::Launch(std::unique_ptr<TIPSocket> socket, const TClientCallback& onClient,
                           std::shared_ptr<TClientData> data, TConnectionSlot slot, TThreadPool& threads)
{
    if (socket == nullptr)
        return false;
    // Any early return destroys `socket`, which closes the connection, and
    // `slot`, which gives the place back.
    try {
        // The task owns the object: it is destroyed when the task has run,
        // or unrun if no thread can take it.
        auto client = std::make_shared<TClientThread>(TPassKey{}, std::move(socket), onClient, std::move(data),
                                                      std::move(slot));
        return threads.Submit([client = std::move(client)] { client->Run(); });
    } catch (const std::system_error& error) {
        SetLastSystemError(error.code().value());
    } catch (...) {
        SetLastSystemError(ENOMEM);
    }
    return false;
}

TClientThread::TClientThread(TPassKey, std::unique_ptr<TIPSocket> socket, TClientCallback onClient,
                             std::shared_ptr<TClientData> data, TConnectionSlot slot)
    : Socket(std::move(socket)), Data(std::move(data)), OnClient(std::move(onClient)), Slot(std::move(slot))
{
}

TClientThread::~TClientThread()
{
    // The place goes before the connection closes: a client that reconnects
    // as soon as it sees the close must find it free.
    Slot.Release();
    Socket.reset();
    Data.reset();
    OnClient = nullptr;
}

// Runs on the connection thread.
void TClientThread::Run()
{
    try {
        if (OnClient)
            OnClient(*this);
    } catch (...) {
        // A failing handler still ends its connection normally below.
    }
    Slot.Release();
    Socket.reset();
}
