// MQTT: a command published to a broker, to its frame on the line of a
// tarvikd that joined that broker. First one daemon on a pseudo-terminal the
// bench reads itself: 100 messages a second, then a burst of 1,000, all at
// QoS 1. Then a site in miniature: many daemons, each on its own
// pseudo-terminal with its own tarvik-sim, one broker, commands spread over
// all of them; every frame must reach the right bus, and each daemon's
// memory is read at the start and the end.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "harness/arguments.h"
#include "harness/line_recorder.h"
#include "harness/mqtt_publisher.h"
#include "harness/process_stats.h"
#include "harness/report.h"
#include "harness/stats.h"
#include "protocol/frame_builder.h"
#include "support/mosquitto_broker.h"
#include "support/pty_pair.h"
#include "support/spawned_process.h"
#include "support/temp_folder.h"

namespace {

// Deadline for a daemon to join the broker or a simulator to make its line, and the base of
// PublishToFrame's wait for frames.
constexpr int kStartMs = 20000;
// Preset numbers cycle through 1 to this; the site phase keeps the last one for its warm-up
// command.
constexpr int kPresets = 250;

std::string PresetTopic(const std::string& station, int id)
{
    // E.g. station "bus3" and id 4 give "tarvik/bus3/4/preset/goto"; the payload carries the
    // preset number as text.
    return "tarvik/" + station + "/" + std::to_string(id) + "/preset/goto";
}

// The k-th message of a sequence names preset 1 to 250, in turn: the frames
// then tell the messages apart in order.
int PresetOf(long k)
{
    // k = 0 gives preset 1, k = 249 gives 250, and k = 250 wraps back to 1.
    return static_cast<int>(k % kPresets) + 1;
}

std::vector<uint8_t> PresetFrame(int id, int preset)
{
    TFrame frame{};
    // The preset goes in the byte that CommandFrame fills with the speed, and the device ID in the
    // last argument.
    BuildCommandFrame(frame, true, cmdPresetGoto, static_cast<uint8_t>(preset), static_cast<uint8_t>(id));
    return {frame.begin(), frame.begin() + kPelcoDFrameLength};
}

// tarvikd with its own settings file, on the line at `port`, on the broker.
class TDaemon {
public:
    TDaemon(const std::string& program, const std::string& port, uint16_t brokerPort, const std::string& station, int id)
    {
        // MQTTDevices names the one device ID this daemon serves, which matches the id in its
        // topics and frames.
        Folder.Write("tarvik.ini", "[Settings]\nPort=" + port + "\nPortSpeed=9600\nProtocol=0\nSocketMode=0\n"
                                   "Connected=1\nMQTT=1\nMQTTHost=127.0.0.1\nMQTTPort=" + std::to_string(brokerPort) +
                                   "\nMQTTStation=" + station + "\nMQTTDevices=" + std::to_string(id) + "\n");
        std::string error;
        // Started in its own folder: a path relative to ours would not hold there.
        const std::string absolute = std::filesystem::absolute(program).string();
        if (!Process.Start({{absolute, "--settings", Folder.Path("tarvik.ini")}, {}, Folder.Path(), SIGKILL}, error))
            throw std::runtime_error("tarvikd did not start: " + error);
    }
    ~TDaemon()
    {
        // Asks the daemon to end and waits up to 5 s, ignoring the result.
        Process.Signal(SIGTERM);
        (void)Process.Wait(5000);
    }
    TDaemon(const TDaemon&) = delete;
    TDaemon& operator=(const TDaemon&) = delete;

    void WaitUntilJoined()
    {
        const auto deadline = TBenchClock::now() + std::chrono::milliseconds(kStartMs);
        // Polls the daemon's stderr every 10 ms for the line it writes on joining; after 20 s the
        // whole stderr goes into the error.
        while (Process.Stderr().find("MQTT: connected to") == std::string::npos) {
            if (TBenchClock::now() > deadline)
                throw std::runtime_error("tarvikd did not join the broker:\n" + Process.Stderr());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    [[nodiscard]] pid_t Pid() const { return Process.ProcessId(); }
    [[nodiscard]] std::string Log() { return Process.Stderr(); }

private:
    TTempFolder Folder;
    TSpawnedProcess Process;
};

// -1 when the status file or its VmRSS line cannot be read.
[[nodiscard]] long RssKiB(pid_t pid)
{
    return StatusKiB(pid, "VmRSS").value_or(-1);
}

// ---- One daemon, the bench on its line ----

// Publishes `count` commands, one every `intervalMs` (0: all at once), and
// returns each one's time from publishing to its frame; throws when a frame
// is missing or out of order.
std::vector<double> PublishToFrame(TMqttPublisher& publisher, TLineRecorder& line, long count, double intervalMs,
                                   long& lost)
{
    // Frames already on the line, from warm-up or an earlier phase, lie before this mark and are
    // skipped.
    const size_t mark = line.Size();
    std::vector<TBenchClock::time_point> sent(static_cast<size_t>(count));
    const auto start = TBenchClock::now();
    for (long k = 0; k < count; ++k) {
        // Sends are scheduled from the start, not from the previous send, so delays do not add up.
        // At 10 ms, message 3 is due at 30 ms; at 0, every due time has already passed.
        const auto due = start + std::chrono::microseconds(static_cast<long>(k * intervalMs * 1000));
        std::this_thread::sleep_until(due);
        // Taken just before Publish, so the latency includes queueing in libmosquitto, the broker
        // and the daemon.
        sent[static_cast<size_t>(k)] = TBenchClock::now();
        publisher.Publish(PresetTopic("bench", 1), std::to_string(PresetOf(k)));
    }
    (void)line.WaitForFrames(static_cast<size_t>(count), mark, kStartMs + static_cast<int>(count * 20));
    std::vector<double> latencies;
    long k = 0;
    for (const TLineRecorder::TFrame& frame : line.Frames(mark)) {
        // Frames beyond the count published are ignored.
        if (k == count)
            break;
        // Frames must arrive in publishing order, because message k is recognised only by its
        // preset PresetOf(k).
        if (frame.Bytes != PresetFrame(1, PresetOf(k)))
            throw std::runtime_error("frame " + std::to_string(k) + " is not the command published");
        latencies.push_back(MsBetween(sent[static_cast<size_t>(k)], frame.Time));
        ++k;
    }
    // Messages whose frames did not come within the wait.
    lost = count - k;
    return latencies;
}

void SingleDaemon(const TArguments& arguments, TReport& report, const TMosquittoBroker& broker)
{
    const long count = arguments.Number("messages", 1000, 10, 1000000);
    const long burst = arguments.Number("burst", 1000, 10, 100000);
    TPtyPair pty;
    TLineRecorder line(pty.MasterFd());
    // The recorder starts before the daemon, so nothing the daemon writes on opening the line is
    // missed.
    TDaemon daemon(arguments.Text("tarvikd"), pty.SlavePath(), broker.Port(), "bench", 1);
    daemon.WaitUntilJoined();
    TMqttPublisher publisher(broker.Port());
    // Until one arrives, the subscription may not be on yet.
    bool through = false;
    // Up to 50 tries of 500 ms each; each try waits only for a frame after its own mark.
    for (int attempt = 0; attempt < 50 && !through; ++attempt) {
        const size_t mark = line.Size();
        publisher.Publish(PresetTopic("bench", 1), "1");
        through = line.WaitFor(PresetFrame(1, 1), mark, 500).has_value();
    }
    if (!through)
        throw std::runtime_error("no command reached the line:\n" + daemon.Log());
    // A late answer to an earlier try lands before the measurement starts.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    report.Note("100 messages a second: " + std::to_string(count));
    long lost = 0;
    // A 10 ms spacing gives the 100 messages a second.
    const std::vector<double> paced = PublishToFrame(publisher, line, count, 10.0, lost);
    const TSummary pacedSummary = Summarize(paced);
    report.AddDistribution("Publish to frame, 100 msg/s, QoS 1", "ms", paced, 2, "p99 under 20 ms",
                           pacedSummary.Count > 0 && pacedSummary.P99 < 20);
    report.AddValue("Lost at 100 msg/s", std::to_string(lost) + " of " + std::to_string(count), "none", lost == 0);

    report.Note("burst: " + std::to_string(burst));
    // A pause between the phases, so the paced run's traffic settles before the burst.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Interval 0 queues the whole burst at once; `lost` is overwritten with the burst's figure.
    const std::vector<double> burst_ = PublishToFrame(publisher, line, burst, 0, lost);
    const TSummary burstSummary = Summarize(burst_);
    report.AddDistribution("Publish to frame, burst of " + std::to_string(burst) + ", QoS 1", "ms", burst_, 2,
                           "p99 under 20 ms", burstSummary.Count > 0 && burstSummary.P99 < 20);
    report.AddValue("Lost in the burst", std::to_string(lost) + " of " + std::to_string(burst), "none", lost == 0);
    // Counts acknowledgements from the warm-up, the paced run and the burst together.
    report.Note("broker acknowledged " + std::to_string(publisher.Acknowledged()) + " messages");
}

// ---- A site in miniature ----

// tarvik-sim on its own pseudo-terminal, its frame reports read as they come.
class TBus {
public:
    TBus(const std::string& simulator, const std::string& link)
    {
        std::string error;
        if (!Process.Start({{simulator, "--pty", "--link", link, "--json"}, {}, {}, SIGKILL}, error))
            throw std::runtime_error("tarvik-sim did not start: " + error);
        struct stat info{};
        const auto deadline = TBenchClock::now() + std::chrono::milliseconds(kStartMs);
        // The daemon is given `link` as its port, so construction waits until that path exists
        // before any daemon is started on it.
        while (::stat(link.c_str(), &info) != 0) {
            if (TBenchClock::now() > deadline)
                throw std::runtime_error("tarvik-sim made no line: " + Process.Stderr());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The reader starts only once the process runs and its line exists.
        Reader = std::thread([this] { Read(); });
    }
    ~TBus()
    {
        Stopping = true;
        // Read waits at most 200 ms per line and checks the flag between lines, so the join
        // returns within about that time; the simulator is killed only afterwards.
        Reader.join();
        Process.Kill();
    }
    TBus(const TBus&) = delete;
    TBus& operator=(const TBus&) = delete;

    struct TArrival {
        std::string Bytes; // "FF 01 ..."
        TBenchClock::time_point Time;
    };
    [[nodiscard]] std::vector<TArrival> Frames() const
    {
        // Returns a copy taken under the lock, so callers can scan it while the reader thread
        // keeps appending.
        std::lock_guard guard(Lock);
        return Arrivals;
    }

private:
    void Read()
    {
        while (!Stopping) {
            const std::optional<std::string> line = Process.ReadLine(200);
            if (!line) {
                // Also when its output ended: no spinning until the stop.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Stamped on reading, before any parsing, so the parsing adds nothing to the measured
            // latency.
            const auto now = TBenchClock::now();
            if (line->find("\"type\":\"frame\"") == std::string::npos)
                continue;
            const size_t at = line->find("\"bytes\":\"");
            if (at == std::string::npos)
                continue;
            // 9 is the length of "bytes":" with both quotes, so start points at the first hex
            // digit; the value runs to the next quote.
            const size_t start = at + 9;
            std::lock_guard guard(Lock);
            Arrivals.push_back({line->substr(start, line->find('"', start) - start), now});
        }
    }

    TSpawnedProcess Process;
    std::atomic<bool> Stopping{false};
    mutable std::mutex Lock;
    std::vector<TArrival> Arrivals;
    std::thread Reader; // last: joined before the rest goes
};

std::string HexOf(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        // Upper-case digits with a blank between bytes: {0xFF, 0x01} gives "FF 01", the form
        // TArrival holds.
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

void Site(const TArguments& arguments, TReport& report, const TMosquittoBroker& broker)
{
    const long daemons = arguments.Number("daemons", 20, 1, 200);
    const long seconds = arguments.Number("scale-seconds", 60, 1, 3600);
    const long rate = arguments.Number("scale-rate", 100, 1, 10000);
    // Holds the link paths of every bus; declared before the buses and daemons, so it outlives
    // them.
    TTempFolder lines;
    std::vector<std::unique_ptr<TBus>> buses;
    std::vector<std::unique_ptr<TDaemon>> stations;
    for (long d = 0; d < daemons; ++d) {
        const std::string link = lines.Path("bus" + std::to_string(d));
        // Bus d serves device ID d + 1 under station name "bus<d>", and its daemon opens the bus's
        // link.
        buses.push_back(std::make_unique<TBus>(arguments.Text("tarvik-sim"), link));
        // Each bus has its own device ID, so a frame on the wrong bus shows.
        stations.push_back(std::make_unique<TDaemon>(arguments.Text("tarvikd"), link, broker.Port(),
                                                     "bus" + std::to_string(d), static_cast<int>(d + 1)));
    }
    // All daemons are started before any is awaited, so their joins overlap.
    for (auto& station : stations)
        station->WaitUntilJoined();
    TMqttPublisher publisher(broker.Port());
    // Each one answers before the clock starts.
    for (long d = 0; d < daemons; ++d) {
        const int id = static_cast<int>(d + 1);
        // Preset 250 never occurs in the measured cycle of 1 to 249, so a warm-up frame that
        // arrives late cannot be taken for a measured one.
        const std::string expected = HexOf(PresetFrame(id, kPresets));
        bool through = false;
        for (int attempt = 0; attempt < 50 && !through; ++attempt) {
            publisher.Publish(PresetTopic("bus" + std::to_string(d), id), std::to_string(kPresets));
            // Each try publishes again, then scans everything this bus has reported so far.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const TBus::TArrival& arrival : buses[static_cast<size_t>(d)]->Frames())
                through = through || arrival.Bytes == expected;
        }
        if (!through)
            throw std::runtime_error("bus " + std::to_string(d) + " never got a command:\n" +
                                     stations[static_cast<size_t>(d)]->Log());
    }
    // Lets late warm-up frames arrive before the marks are taken, so they fall before them.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<size_t> marks;
    std::vector<long> rssStart;
    for (long d = 0; d < daemons; ++d) {
        // The count of this bus's arrivals so far; matching starts after this index.
        marks.push_back(buses[static_cast<size_t>(d)]->Frames().size());
        rssStart.push_back(RssKiB(stations[static_cast<size_t>(d)]->Pid()));
    }

    report.Note(std::to_string(daemons) + " daemons, " + std::to_string(rate) + " messages a second for " +
                std::to_string(seconds) + " s");
    // Message m goes to bus m % daemons; per bus the presets run 1 to 249 in turn.
    const long total = rate * seconds;
    std::vector<std::vector<TBenchClock::time_point>> sent(static_cast<size_t>(daemons));
    const auto start = TBenchClock::now();
    for (long m = 0; m < total; ++m) {
        // Scheduled from the start: at rate 100, message 5 is due 50 ms in. Each bus gets rate /
        // daemons messages a second, which is 5 with the defaults.
        std::this_thread::sleep_until(start + std::chrono::microseconds(m * 1000000 / rate));
        const long d = m % daemons;
        auto& times = sent[static_cast<size_t>(d)];
        // Each bus keeps its own count: its k-th message names preset k % 249 + 1.
        const int preset = static_cast<int>(times.size() % (kPresets - 1)) + 1;
        times.push_back(TBenchClock::now());
        publisher.Publish(PresetTopic("bus" + std::to_string(d), static_cast<int>(d + 1)), std::to_string(preset));
    }
    // Everything published had its chance once every bus has its count, or
    // after a generous wait.
    const auto deadline = TBenchClock::now() + std::chrono::seconds(30);
    auto allArrived = [&] {
        for (long d = 0; d < daemons; ++d)
            if (buses[static_cast<size_t>(d)]->Frames().size() < marks[static_cast<size_t>(d)] + sent[static_cast<size_t>(d)].size())
                return false;
        return true;
    };
    // Polls every 50 ms until every bus has as many arrivals past its mark as messages it was
    // sent, or 30 s have passed.
    while (!allArrived() && TBenchClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::vector<double> latencies;
    long wrong = 0;
    long missing = 0;
    long rssGrowthMax = 0;
    std::string rssText;
    for (long d = 0; d < daemons; ++d) {
        const auto arrivals = buses[static_cast<size_t>(d)]->Frames();
        const auto& times = sent[static_cast<size_t>(d)];
        const int id = static_cast<int>(d + 1);
        size_t k = 0;
        for (size_t a = marks[static_cast<size_t>(d)]; a < arrivals.size(); ++a) {
            // Matching is strictly in order. An arrival that is not the next expected frame counts
            // as wrong and k stays put, so foreign, duplicated and reordered frames all count in
            // `wrong`.
            if (k < times.size() && arrivals[a].Bytes == HexOf(PresetFrame(id, static_cast<int>(k % (kPresets - 1)) + 1))) {
                latencies.push_back(MsBetween(times[k], arrivals[a].Time));
                ++k;
            } else {
                ++wrong;
            }
        }
        // Messages sent to this bus that were never matched.
        missing += static_cast<long>(times.size() - k);
        const long rssEnd = RssKiB(stations[static_cast<size_t>(d)]->Pid());
        // The largest growth over all daemons; an unreadable RSS counts as -1 at either end.
        rssGrowthMax = std::max(rssGrowthMax, rssEnd - rssStart[static_cast<size_t>(d)]);
        rssText += (rssText.empty() ? "" : ", ") + std::to_string(rssStart[static_cast<size_t>(d)]) + "->" +
                   std::to_string(rssEnd);
    }
    report.Note("RSS per daemon, KiB, start->end: " + rssText);
    const TSummary summary = Summarize(latencies);
    report.AddDistribution(std::to_string(daemons) + " tarvikd, " + std::to_string(rate) +
                               " msg/s spread over them: publish to frame (as tarvik-sim reports it)",
                           "ms", latencies, 2, "p99 under 50 ms", summary.Count > 0 && summary.P99 < 50);
    report.AddValue("Frames on the wrong bus or out of order / missing",
                    std::to_string(wrong) + " / " + std::to_string(missing) + " of " + std::to_string(total), "none",
                    wrong == 0 && missing == 0);
    const auto [smallest, largest] = std::minmax_element(rssStart.begin(), rssStart.end());
    // Counts as flat when no daemon grew by 1,024 KiB or more.
    report.AddValue("Daemon RSS at start (KiB), largest growth by the end",
                    std::to_string(*smallest) + " to " + std::to_string(*largest) + ", +" +
                        std::to_string(rssGrowthMax) + " KiB",
                    "flat", rssGrowthMax < 1024);
}

int Mqtt(const TArguments& arguments)
{
    // The report's name defaults to "mqtt".
    TReport report(arguments.Text("raw"), arguments.Text("name", "mqtt"));
    // One broker serves both phases and lives until the report is written.
    TMosquittoBroker broker;
    SingleDaemon(arguments, report, broker);
    // With --daemons 0, only the single-daemon phase runs.
    if (arguments.Number("daemons", 20, 0, 200) > 0)
        Site(arguments, report, broker);
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBench("mqtt_bench", Mqtt, argc, argv);
}
