/*
 * Runs a real mosquitto broker as a child process for one test. The constructor picks a free
 * loopback port, writes a configuration into the broker's temporary folder (a password file filled
 * by mosquitto_passwd, a certificate when TLS is asked for), then starts the broker and waits
 * until the port accepts connections. TMqttWatcher runs mosquitto_sub with the broker's
 * ClientArgs(), proves its subscriptions are live by waiting for a probe message to come back, and
 * then gathers the lines it prints. Poll() filters out the probe lines, and PayloadsOn() and
 * Clear() both work from Poll().
 */
#include "support/mosquitto_broker.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/loopback_port.h"
#include "support/test_certificate.h"
#include "support/wait_until.h"

namespace {

bool Accepts(uint16_t port)
{
    // One connect attempt with no retry; WaitUntil supplies the repeating.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0)
        ::close(probe);
    return connected;
}

int RunToEnd(const std::vector<std::string>& args)
{
    TSpawnedProcess process;
    std::string error;
    // -1 when the program cannot be started at all; otherwise whatever Wait gives after up to 20
    // seconds, and only 0 counts as success to the callers.
    if (!process.Start({args, {}, {}, SIGKILL}, error))
        return -1;
    return process.Wait(20000);
}

} // namespace

TMosquittoBroker::TMosquittoBroker(TBrokerOptions options) : Options(std::move(options))
{
    // The port has to be known before the configuration names it, and the configuration has to be
    // written before the process starts.
    PortValue = FreeLoopbackPort();
    WriteConfig();
    StartProcess();
}

void TMosquittoBroker::WriteConfig()
{
    // The listener binds to loopback only, and with persistence off nothing retained outlives a
    // Restart.
    std::string config = "listener " + std::to_string(PortValue) + " 127.0.0.1\npersistence false\n";
    // Run as root, mosquitto would become the user "mosquitto", who cannot
    // read the test's key and password files.
    if (const passwd* user = ::getpwuid(::geteuid()))
        config += std::string("user ") + user->pw_name + "\n";
    if (Options.Users.empty()) {
        config += "allow_anonymous true\n";
    } else {
        // An empty password file is created first; mosquitto_passwd -b then adds each user to it.
        const std::string passwords = Folder.Write("passwords", "");
        for (const std::string& pair : Options.Users) {
            const size_t colon = pair.find(':');
            // The split is at the first colon, so "u:a:b" gives user "u" and password "a:b".
            if (RunToEnd({"/usr/bin/mosquitto_passwd", "-b", passwords, pair.substr(0, colon), pair.substr(colon + 1)}) != 0)
                throw std::runtime_error("mosquitto_passwd failed");
        }
        config += "allow_anonymous false\npassword_file " + passwords + "\n";
    }
    if (Options.TLS) {
        if (!MakeTestCertificate(Folder.Path("broker.crt"), Folder.Path("broker.key")))
            throw std::runtime_error("openssl could not make the broker's certificate");
        // The broker's own certificate is also the CA file that clients are given.
        config += "cafile " + CAFile() + "\ncertfile " + Folder.Path("broker.crt") + "\nkeyfile " +
                  Folder.Path("broker.key") + "\n";
    }
    Folder.Write("mosquitto.conf", config);
}

void TMosquittoBroker::StartProcess()
{
    std::string error;
    if (!Process.Start({{"/usr/sbin/mosquitto", "-c", Folder.Path("mosquitto.conf")}, {}, {}, SIGKILL}, error))
        throw std::runtime_error("mosquitto could not start: " + error);
    // Waits up to 20 seconds, then throws with the tail of the broker's stderr.
    if (!WaitUntil([this] { return Accepts(PortValue); }, std::chrono::seconds(20)))
        throw std::runtime_error("mosquitto does not listen: " + Process.Stderr(100));
}

void TMosquittoBroker::Kill()
{
    Process.Kill();
}

void TMosquittoBroker::Restart()
{
    // PortValue and the configuration stay as they are, so the broker comes back on the same port.
    Process.Kill();
    StartProcess();
}

std::vector<std::string> TMosquittoBroker::ClientArgs() const
{
    std::vector<std::string> args{"-h", "127.0.0.1", "-p", std::to_string(PortValue)};
    if (Options.TLS)
        args.insert(args.end(), {"--cafile", CAFile()});
    if (!Options.Users.empty()) {
        const std::string& pair = Options.Users.front();
        const size_t colon = pair.find(':');
        args.insert(args.end(), {"-u", pair.substr(0, colon), "-P", pair.substr(colon + 1)});
    }
    return args;
}

bool TMosquittoBroker::Publish(const std::string& topic, const std::string& payload, bool retain) const
{
    std::vector<std::string> args{"/usr/bin/mosquitto_pub"};
    const std::vector<std::string> reach = ClientArgs();
    args.insert(args.end(), reach.begin(), reach.end());
    args.insert(args.end(), {"-q", "1", "-t", topic});
    if (retain)
        args.emplace_back("-r");
    // Beyond 4096 bytes the payload goes through a file; an empty payload is sent with -n as a
    // zero-length message rather than as an empty -m.
    if (payload.size() > 4096)
        args.insert(args.end(), {"-f", Folder.Write("payload", payload)});
    else if (payload.empty())
        args.emplace_back("-n");
    else
        args.insert(args.end(), {"-m", payload});
    return RunToEnd(args) == 0;
}

TMqttWatcher::TMqttWatcher(const TMosquittoBroker& broker, const std::vector<std::string>& filters)
{
    // The probe topic is unique to this process and broker port, so watchers of other tests on the
    // same machine never see each other's probes.
    Probe = "probe/" + std::to_string(::getpid()) + "/" + std::to_string(broker.Port());
    const std::string& probe = Probe;
    std::vector<std::string> args{"/usr/bin/mosquitto_sub"};
    const std::vector<std::string> reach = broker.ClientArgs();
    args.insert(args.end(), reach.begin(), reach.end());
    args.insert(args.end(), {"-v", "-q", "1", "-t", probe});
    for (const std::string& filter : filters)
        args.insert(args.end(), {"-t", filter});
    std::string error;
    if (!Process.Start({args, {}, {}, SIGKILL}, error))
        throw std::runtime_error("mosquitto_sub could not start: " + error);
    // Published until seen: the subscription may not be on at the first.
    bool seen = false;
    // Up to 50 rounds of publishing and then waiting 200 ms for the line; the watcher throws if
    // the probe never comes back.
    for (int attempt = 0; attempt < 50 && !seen; ++attempt) {
        (void)broker.Publish(probe, "ready");
        // With -v, mosquitto_sub prints each message as "topic payload", so the probe comes back
        // as its topic followed by " ready".
        seen = Process.WaitForLine([&](const std::string& line) { return line == probe + " ready"; }, 200).has_value();
    }
    if (!seen)
        throw std::runtime_error("mosquitto_sub never saw its probe: " + Process.Stderr(100));
}

const std::vector<std::string>& TMqttWatcher::Poll()
{
    // A zero timeout reads only what is already there and never blocks.
    while (Process.ReadLine(0)) {
    }
    // Everything read, also what the probe's wait read past, minus the probes.
    const std::vector<std::string>& all = Process.StdoutLines();
    // Seen marks how far the stdout lines have been filtered, so each line is looked at once and
    // Lines only grows.
    for (; Seen < all.size(); ++Seen)
        if (!all[Seen].starts_with(Probe + " "))
            Lines.push_back(all[Seen]);
    return Lines;
}

std::vector<std::string> TMqttWatcher::PayloadsOn(const std::string& topic)
{
    std::vector<std::string> payloads;
    // The trailing space keeps topic "a/b" from matching lines for "a/bc".
    const std::string prefix = topic + " ";
    for (const std::string& line : Poll())
        if (line.starts_with(prefix))
            payloads.push_back(line.substr(prefix.size()));
    return payloads;
}

void TMqttWatcher::Clear()
{
    // Polling first moves Seen past every line already received, so clearing drops those lines for
    // good instead of letting them come back at the next Poll.
    Poll();
    Lines.clear();
}
