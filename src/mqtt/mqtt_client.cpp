/*
 * Wraps one libmosquitto client. Start sets up the credentials, will and TLS, then starts a thread
 * running Run, which repeats Session (one connection attempt and its loop) and waits between
 * failures. The wait doubles from 1 s up to 60 s and resets after a connection that came up.
 * OnConnect on that thread reports through Accepted and RefusedReason, which Session reads after
 * each loop step. Stopping and IsConnected are shared with the caller's thread under Lock. Stop
 * sets Stopping, sends the farewell and disconnect, wakes any retry wait and joins the thread.
 */
#include "mqtt/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// libmosquitto wants this once per process before any client.
void InitLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ReasonOf(int result, int savedErrno)
{
    if (result == MOSQ_ERR_ERRNO)
        return std::strerror(savedErrno);
    if (result == MOSQ_ERR_TLS)
        return "the TLS handshake failed (is the broker's certificate signed by the CA file?)";
    if (result == MOSQ_ERR_EAI)
        return "the host name cannot be resolved";
    if (result == MOSQ_ERR_CONN_LOST || result == MOSQ_ERR_NO_CONN)
        return "the connection was closed";
    // Any other code gets the library's text plus its number, so it can still be looked up.
    return std::string(mosquitto_strerror(result)) + " (libmosquitto error " + std::to_string(result) + ")";
}

// MQTT 3.1.1 CONNACK codes: 4 (bad user name or password) and 5 (not authorised) read the same to
// the user.
std::string RefusalOf(int connack)
{
    switch (connack) {
    case 1: return "the broker refused the protocol version";
    case 2: return "the broker refused the client id";
    case 3: return "the broker is unavailable";
    case 4:
    case 5: return "the broker refused the user name or password (not authorised)";
    default: break;
    }
    return "the broker refused the connection (code " + std::to_string(connack) + ")";
}

const char* OrNull(const std::string& text)
{
    // An empty string becomes null so libmosquitto treats the option as unset, e.g. no password or
    // no client certificate.
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

TMqttClient::TMqttClient(TMqttClientConfig config, TEvents events)
    : Config(std::move(config)), Events(std::move(events))
{
    InitLibraryOnce();
}

TMqttClient::~TMqttClient()
{
    Stop();
    if (Client != nullptr)
        mosquitto_destroy(Client);
}

bool TMqttClient::Start(std::string& error)
{
    // Clean session, with `this` as user data so the static callbacks find their object.
    Client = mosquitto_new(Config.ClientId.c_str(), true, this);
    if (Client == nullptr) {
        error = "the MQTT client could not be made";
        return false;
    }
    // Writes are then left to the loop's thread, which a publish wakes.
    mosquitto_threaded_set(Client, true);
    mosquitto_connect_callback_set(Client, &TMqttClient::OnConnect);
    mosquitto_message_callback_set(Client, &TMqttClient::OnMessage);
    // The password is only passed along with a user name.
    if (!Config.User.empty() && mosquitto_username_pw_set(Client, Config.User.c_str(), OrNull(Config.Password)) != 0) {
        error = "the user name is not accepted";
        return false;
    }
    if (!Config.WillTopic.empty() &&
        mosquitto_will_set(Client, Config.WillTopic.c_str(), static_cast<int>(Config.WillPayload.size()),
                           Config.WillPayload.data(), 1, true) != MOSQ_ERR_SUCCESS) {
        error = "the last will is not accepted";
        return false;
    }
    if (!Config.CAFile.empty()) {
        const int result = mosquitto_tls_set(Client, Config.CAFile.c_str(), nullptr, OrNull(Config.CertFile),
                                             OrNull(Config.KeyFile), nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            error = "the TLS files cannot be used (" + std::string(mosquitto_strerror(result)) + ")";
            return false;
        }
    }
    // The thread starts only after all setup succeeded. On an earlier failure the destructor's
    // Stop returns at once (no thread) and the client is destroyed.
    Loop = std::thread([this] { Run(); });
    return true;
}

void TMqttClient::Publish(const std::string& topic, const std::string& payload, bool retain, int qos)
{
    // Called from the station's thread; libmosquitto locks its own queue.
    (void)mosquitto_publish(Client, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                            retain);
}

void TMqttClient::Stop(const std::string& topic, const std::string& payload)
{
    // Without a running thread this does nothing, so a second call (the destructor's after the
    // bridge's) is harmless.
    if (!Loop.joinable())
        return;
    {
        std::lock_guard guard(Lock);
        Stopping = true;
        // The farewell (QoS 0) and the disconnect are only sent to a connected broker, under the
        // same lock Session checks.
        if (IsConnected) {
            if (!topic.empty())
                Publish(topic, payload, true, 0);
            mosquitto_disconnect(Client);
        }
    }
    Wake.notify_all();
    Loop.join();
}

void TMqttClient::Run()
{
    int retrySeconds = kFirstRetrySeconds;
    while (true) {
        bool connected = false;
        const std::string reason = Session(connected);
        {
            std::lock_guard guard(Lock);
            // Cleared and checked under one lock: a stop during the session ends Run without a
            // Failed event.
            IsConnected = false;
            if (Stopping)
                return;
        }
        // After a connection that was up the wait starts over at 1 s; failed attempts alone wait
        // 1, 2, 4 s and so on.
        if (connected)
            retrySeconds = kFirstRetrySeconds;
        if (Events.Failed)
            Events.Failed(reason, connected, retrySeconds);
        if (!WaitToRetry(retrySeconds))
            return;
        // E.g. 32 doubles to 64 and is capped at 60.
        retrySeconds = std::min(retrySeconds * 2, kLastRetrySeconds);
    }
}

std::string TMqttClient::Session(bool& connected)
{
    Accepted = false;
    RefusedReason.clear();
    // Cleared so a stale errno is not reported for MOSQ_ERR_ERRNO.
    errno = 0;
    int result = mosquitto_connect_async(Client, Config.Host.c_str(), Config.Port, Config.KeepAliveSeconds);
    if (result != MOSQ_ERR_SUCCESS)
        return ReasonOf(result, errno);
    // After Stop's disconnect the loop still writes the farewell and the
    // DISCONNECT, then reports the closed socket.
    using Clock = std::chrono::steady_clock;
    Clock::time_point flushDeadline = Clock::time_point::max();
    // libmosquitto watches the keep-alive only once connected; a peer that
    // takes the connection and never answers would hold it forever.
    const Clock::time_point answerDeadline = Clock::now() + std::chrono::seconds(Config.KeepAliveSeconds);
    while (true) {
        errno = 0;
        // A 500 ms timeout lets the loop check Stopping and the deadlines twice a second.
        result = mosquitto_loop(Client, 500, 1);
        const int savedErrno = errno;
        // Fired once per session, after OnConnect set Accepted inside mosquitto_loop. IsConnected
        // stays false if Stop already came, so Stop will not publish on it.
        if (Accepted && !connected) {
            connected = true;
            {
                std::lock_guard guard(Lock);
                IsConnected = !Stopping;
            }
            if (Events.Connected)
                Events.Connected();
        }
        if (result != MOSQ_ERR_SUCCESS)
            return RefusedReason.empty() ? ReasonOf(result, savedErrno) : RefusedReason;
        if (!connected && Clock::now() > answerDeadline) {
            mosquitto_disconnect(Client);
            return "the broker did not answer within " + std::to_string(Config.KeepAliveSeconds) + " s";
        }
        std::lock_guard guard(Lock);
        // Once Stopping is seen, the farewell and DISCONNECT get one second to go out, then the
        // session ends even if the socket is still open.
        if (Stopping) {
            if (flushDeadline == Clock::time_point::max())
                flushDeadline = Clock::now() + std::chrono::seconds(1);
            else if (Clock::now() > flushDeadline)
                return "stopped";
        }
    }
}

bool TMqttClient::WaitToRetry(int seconds)
{
    std::unique_lock guard(Lock);
    // The predicate returns true when Stopping is set, so a stop gives false and a plain timeout
    // gives true.
    return !Wake.wait_for(guard, std::chrono::seconds(seconds), [this] { return Stopping; });
}

void TMqttClient::OnConnect(mosquitto* client, void* self, int result)
{
    // The loop's thread.
    auto* owner = static_cast<TMqttClient*>(self);
    // The refusal is only recorded here; the loop's following error is then reported with it.
    if (result != 0) {
        owner->RefusedReason = RefusalOf(result);
        return;
    }
    // Each connection subscribes again (QoS 1) before Accepted is set, so Connected is told after
    // the subscriptions are queued.
    for (const std::string& filter : owner->Config.Subscriptions)
        (void)mosquitto_subscribe(client, nullptr, filter.c_str(), 1);
    owner->Accepted = true;
}

void TMqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    // The loop's thread.
    auto* owner = static_cast<TMqttClient*>(self);
    if (!owner->Events.Message || message->topic == nullptr)
        return;
    std::string payload;
    // A null or empty payload arrives as an empty string.
    if (message->payload != nullptr && message->payloadlen > 0)
        payload.assign(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen));
    owner->Events.Message(message->topic, payload);
}
