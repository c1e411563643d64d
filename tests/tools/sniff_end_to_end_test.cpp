/*
 * Runs the sniff program as a child process and checks what it prints and how it exits. Input
 * comes from a pseudo-terminal whose master end the test writes, from a capture file in a
 * temporary folder, or from standard input. Each frame, stray run or fault becomes one stdout
 * line, in text or JSON. Diagnostics and the closing summary go to stderr. Exit status is 0 at a
 * normal end or a signal, 1 when the port goes away and 2 for bad arguments or unopenable inputs.
 */
#include "support/bytes.h"
#include "support/pty_pair.h"
#include "support/spawned_process.h"
#include "support/temp_folder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The real tarvik-sniff binary, run as a child process on a real
// pseudo-terminal, a capture file and its standard input.

namespace {

// Upper bound in milliseconds for every wait on the child process.
constexpr int kWaitMs = 10000;

// A line that is not a JSON object is recorded as a failure, and an empty object is returned so
// that the following field checks fail instead of crashing.
QJsonObject Json(const std::string& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    EXPECT_TRUE(document.isObject()) << "not a JSON object: " << line;
    return document.object();
}

std::function<bool(const std::string&)> Contains(const std::string& text)
{
    return [text](const std::string& line) { return line.find(text) != std::string::npos; };
}

// The sniff binary's path is placed before the caller's arguments. A failed start is recorded and
// returned so that the caller can assert on it.
[[nodiscard]] bool StartSniff(TSpawnedProcess& sniff, const std::vector<std::string>& args)
{
    TSpawnedProcess::TOptions options;
    options.Args = {TARVIK_SNIFF_PATH};
    options.Args.insert(options.Args.end(), args.begin(), args.end());
    std::string error;
    const bool started = sniff.Start(options, error);
    EXPECT_TRUE(started) << error;
    return started;
}

// Reads the program's stderr until it holds `text`.
bool WaitForStderr(TSpawnedProcess& process, const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (process.Stderr(50).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return true;
}

// Turns hex text into raw bytes, for capture files and standard input.
std::string Binary(const std::string& hex)
{
    const auto bytes = Bytes(hex);
    return std::string(bytes.begin(), bytes.end());
}

// Each test gets its own child process handle and its own temporary folder.
class SniffEndToEndTest : public ::testing::Test {
protected:
    TSpawnedProcess Sniff;
    TTempFolder Dir;
};

// --help must exit 0 with a usage line first. Each bad case must exit 2, print a message prefixed
// with the program name to stderr, and print nothing to stdout.
TEST_F(SniffEndToEndTest, HelpAndBadArgumentsAndPortsThatCannotBeOpened)
{
    ASSERT_TRUE(StartSniff(Sniff, {"--help"}));
    const std::vector<std::string> help = Sniff.ReadRemainingLines(kWaitMs);
    EXPECT_EQ(Sniff.Wait(kWaitMs), 0);
    ASSERT_FALSE(help.empty());
    EXPECT_TRUE(help[0].starts_with("Usage: tarvik-sniff")) << help[0];

    struct TCase {
        std::vector<std::string> Args;
        std::string Message;
    };
    const TCase cases[] = {
        {{}, "choose what to read"},
        {{"--port", "/dev/ttyUSB0", "--baud", "fast"}, "--baud must be a rate"},
        {{"--stdin", "--colour"}, "unknown option '--colour'"},
        {{"--port", Dir.Path("no-such-port")}, "cannot open " + Dir.Path("no-such-port") + ": No such file"},
        {{"--port", "COMx"}, "'COMx' is not a serial port name"},
        {{"--port", Dir.Write("plain", "x")}, "cannot open " + Dir.Path("plain") + ": "},
        {{"--file", Dir.Path("missing.bin")}, "cannot open " + Dir.Path("missing.bin")},
        {{"--file", Dir.Path()}, "it is a folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        TSpawnedProcess bad;
        ASSERT_TRUE(StartSniff(bad, c.Args));
        const std::string err = bad.Stderr(kWaitMs);
        EXPECT_EQ(bad.Wait(kWaitMs), 2);
        EXPECT_TRUE(err.starts_with("tarvik-sniff: ")) << err;
        EXPECT_NE(err.find(c.Message), std::string::npos) << err;
        EXPECT_TRUE(bad.ReadRemainingLines(1000).empty()) << "nothing on standard output";
    }
}

// The input is a Pelco-D frame, two stray bytes, a Pelco-P query and a Pelco-D frame with a bad
// checksum. The invalid frame comes last, so once its line appears all four lines have been
// printed.
TEST_F(SniffEndToEndTest, ReadsAPseudoTerminalUntilSigterm)
{
    TPtyPair line;
    ASSERT_TRUE(StartSniff(Sniff, {"--port", line.SlavePath(), "--baud", "9600", "--json"}));
    ASSERT_TRUE(WaitForStderr(Sniff, "listening on " + line.SlavePath() + " at 9600 baud", kWaitMs))
        << Sniff.Stderr();

    line.WriteMaster(Bytes("FF 03 00 4B 30 39 B7 12 34 A0 02 00 51 00 00 AF 5C FF 01 00 02 20 00 24"));
    const std::optional<std::string> bad = Sniff.WaitForLine(Contains("\"valid\":false"), kWaitMs);
    ASSERT_TRUE(bad) << Sniff.TranscriptText();
    const std::vector<std::string>& lines = Sniff.StdoutLines();
    ASSERT_EQ(lines.size(), 4u) << Sniff.TranscriptText();
    EXPECT_EQ(Json(lines[0])["text"].toString(), "set pan position 123.45 deg");
    EXPECT_EQ(Json(lines[0])["id"].toInt(), 3);
    EXPECT_EQ(Json(lines[1])["type"].toString(), "stray");
    EXPECT_EQ(Json(lines[1])["bytes"].toString(), "12 34");
    EXPECT_EQ(Json(lines[2])["command"].toString(), "query_pan_position");
    EXPECT_EQ(Json(lines[2])["protocol"].toString(), "Pelco-P");
    EXPECT_EQ(Json(lines[3])["fault"].toString(), "bad checksum (24, expected 23)");
    EXPECT_TRUE(Json(lines[3])["time"].toString().contains(QRegularExpression(R"(T\d\d:\d\d:\d\d\.\d\d\d)")));

    // The summary counts two valid frames, one bad checksum and the two stray bytes.
    Sniff.Signal(SIGTERM);
    EXPECT_EQ(Sniff.Wait(kWaitMs), 0);
    EXPECT_NE(Sniff.Stderr(kWaitMs).find("summary: frames 2 (Pelco-D 1, Pelco-P 1), bad checksums 1, missing "
                                         "footers 0, stray bytes 2"),
              std::string::npos)
        << Sniff.Stderr();
}

// Auto mode starts probing at 2400 baud. The long probe time means the rate is settled by valid
// frames, not by the probe running out. Three 7-byte frames make the 21 bytes reported.
TEST_F(SniffEndToEndTest, AutoBaudSettlesOnTheFirstRateThatGivesValidFrames)
{
    TPtyPair line;
    ASSERT_TRUE(StartSniff(Sniff, {"--port", line.SlavePath(), "--baud", "auto", "--probe-seconds", "60"}));
    ASSERT_TRUE(WaitForStderr(Sniff, "trying 2400 baud on " + line.SlavePath(), kWaitMs)) << Sniff.Stderr();

    line.WriteMaster(Bytes("FF 01 00 07 00 05 0D FF 01 00 07 00 06 0E FF 01 00 07 00 07 0F"));
    ASSERT_TRUE(WaitForStderr(Sniff, "settled on 2400 baud: 3 valid frames in 21 bytes", kWaitMs)) << Sniff.Stderr();
    ASSERT_TRUE(Sniff.WaitForLine(Contains("go to preset 7"), kWaitMs)) << Sniff.TranscriptText();
    ASSERT_EQ(Sniff.StdoutLines().size(), 3u) << "the frames read while trying are shown";
    EXPECT_NE(Sniff.StdoutLines()[0].find("Pelco-D id 1: go to preset 5"), std::string::npos);

    // A frame sent after settling is read at the settled rate.
    line.WriteMaster(Bytes("FF 01 00 51 00 00 52"));
    ASSERT_TRUE(Sniff.WaitForLine(Contains("query pan position"), kWaitMs)) << "and it goes on reading at that rate";

    // SIGINT ends with status 0 just as SIGTERM does, and the summary counts all four frames.
    Sniff.Signal(SIGINT);
    EXPECT_EQ(Sniff.Wait(kWaitMs), 0);
    EXPECT_NE(Sniff.Stderr(kWaitMs).find("summary: frames 4 "), std::string::npos) << Sniff.Stderr();
}

TEST_F(SniffEndToEndTest, APortThatGoesAwayEndsWithStatusOne)
{
    TPtyPair line;
    ASSERT_TRUE(StartSniff(Sniff, {"--port", line.SlavePath()}));
    ASSERT_TRUE(WaitForStderr(Sniff, "listening on", kWaitMs)) << Sniff.Stderr();
    // The trailing "FF 01" is left unfinished so that closing the port must flush it as two stray
    // bytes.
    line.WriteMaster(Bytes("FF 01 00 07 00 05 0D FF 01"));
    ASSERT_TRUE(Sniff.WaitForLine(Contains("go to preset 5"), kWaitMs));
    line.CloseMaster();
    EXPECT_EQ(Sniff.Wait(kWaitMs), 1);
    const std::string err = Sniff.Stderr(kWaitMs);
    EXPECT_NE(err.find(line.SlavePath() + " went away"), std::string::npos) << err;
    EXPECT_NE(err.find("stray bytes 2"), std::string::npos) << "the unfinished frame is still shown: " << err;
    EXPECT_TRUE(Sniff.WaitForLine(Contains("FF 01                    stray bytes (2)"), kWaitMs));
}

// The capture holds one stray byte, a Pelco-D frame, a Pelco-P reply, a Pelco-P candidate with no
// footer and a bad checksum, and a trailing "FF 01". The summary's 3 stray bytes are that leading
// byte plus the final 2.
TEST_F(SniffEndToEndTest, ReadsACaptureFileToItsEnd)
{
    const std::string capture =
        Dir.Write("capture.bin", Binary("55 FF 01 00 07 00 05 0D A0 00 00 5D 80 00 AF D2 A0 00 00 07 00 05 00 0D FF 01"));
    ASSERT_TRUE(StartSniff(Sniff, {"--file", capture}));
    const std::vector<std::string> lines = Sniff.ReadRemainingLines(kWaitMs);
    EXPECT_EQ(Sniff.Wait(kWaitMs), 0);
    ASSERT_EQ(lines.size(), 5u) << Sniff.TranscriptText();
    EXPECT_NE(lines[0].find("55                       stray bytes (1)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Pelco-D id 1: go to preset 5"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Pelco-P id 1: zoom position reply 32768 (50.0%)"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("Pelco-P id 1: no Pelco-P footer (byte 6 is 00, not AF), bad checksum"),
              std::string::npos)
        << lines[3];
    EXPECT_NE(lines[4].find("FF 01                    stray bytes (2)"), std::string::npos) << lines[4];
    EXPECT_NE(Sniff.Stderr(kWaitMs).find("summary: frames 2 (Pelco-D 1, Pelco-P 1), bad checksums 1, missing "
                                         "footers 1, stray bytes 3"),
              std::string::npos)
        << Sniff.Stderr();
}

// "--stdin" and "--file -" must both read standard input. CloseStdin gives the end of input that
// lets the program finish and exit 0.
TEST_F(SniffEndToEndTest, ReadsStandardInputToItsEnd)
{
    const std::vector<std::string> sources[] = {{"--stdin", "--json"}, {"--file", "-", "--json"}};
    for (const auto& args : sources) {
        SCOPED_TRACE(args[0]);
        TSpawnedProcess sniff;
        ASSERT_TRUE(StartSniff(sniff, args));
        // WriteLine adds a line feed: one stray byte at the end.
        ASSERT_TRUE(sniff.WriteLine(Binary("FF 05 00 09 00 02 10 A0 04 00 23 00 01 AF 29")));
        sniff.CloseStdin();
        const std::vector<std::string> lines = sniff.ReadRemainingLines(kWaitMs);
        EXPECT_EQ(sniff.Wait(kWaitMs), 0);
        ASSERT_EQ(lines.size(), 3u) << sniff.TranscriptText();
        EXPECT_EQ(Json(lines[0])["text"].toString(), "set auxiliary 2");
        EXPECT_EQ(Json(lines[1])["text"].toString(), "run pattern 1");
        EXPECT_EQ(Json(lines[1])["id"].toInt(), 5);
        // The line feed added by WriteLine is reported as the single stray byte 0A.
        EXPECT_EQ(Json(lines[2])["bytes"].toString(), "0A");
        EXPECT_NE(sniff.Stderr(kWaitMs).find("summary: frames 2 "), std::string::npos);
    }
}

} // namespace
