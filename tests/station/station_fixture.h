#pragma once

// The engine on its own, a pseudo-terminal playing the positioner, and a
// record of every signal the engine gave since the test last looked.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "station/station.h"
#include "support/bytes.h"
#include "support/pty_pair.h"

// The signals in the order they came, as short texts: "log <line>",
// "messages", "connected 1", "warned", "written <hex> ok|failed",
// "frame <hex>", "chunk <hex>", "played <hex>", "playing 0|1",
// "recording 0|1", "macro list".
class TSignalRecorder {
public:
    explicit TSignalRecorder(TStation& station)
    {
        QObject::connect(&station, &TStation::LinesLogged, &station, [this](const QStringList& lines) {
            for (const QString& line : lines)
                Events.push_back("log " + line.toStdString());
        });
        QObject::connect(&station, &TStation::MessagesWanted, &station, [this] { Events.emplace_back("messages"); });
        QObject::connect(&station, &TStation::ConnectedChanged, &station,
                         [this](bool connected) { Events.push_back(connected ? "connected 1" : "connected 0"); });
        QObject::connect(&station, &TStation::DisconnectWarned, &station, [this] { Events.emplace_back("warned"); });
        QObject::connect(&station, &TStation::BytesWritten, &station, [this](std::span<const uint8_t> bytes, bool ok) {
            Events.push_back("written " + Hex(bytes) + (ok ? " ok" : " failed"));
        });
        QObject::connect(&station, &TStation::PieceReceived, &station, [this](const TReceivedPiece& piece) {
            const bool frame = piece.Kind == TReceivedPiece::TKind::Frame;
            Events.push_back((frame ? "frame " : "chunk ") + Hex(piece.Bytes));
        });
        QObject::connect(&station, &TStation::MacroStepPlayed, &station,
                         [this](std::span<const uint8_t> bytes) { Events.push_back("played " + Hex(bytes)); });
        QObject::connect(&station, &TStation::PlayingChanged, &station,
                         [this](bool playing) { Events.push_back(playing ? "playing 1" : "playing 0"); });
        QObject::connect(&station, &TStation::RecordingChanged, &station,
                         [this](bool recording) { Events.push_back(recording ? "recording 1" : "recording 0"); });
        QObject::connect(&station, &TStation::MacroListChanged, &station,
                         [this] { Events.emplace_back("macro list"); });
    }

    // The events whose text begins with `kind` and a blank, that part cut
    // off; "log" gives the log lines. Kinds without a blank are counted by Count.
    [[nodiscard]] std::vector<std::string> Of(const std::string& kind) const
    {
        std::vector<std::string> found;
        const std::string prefix = kind + " ";
        for (const std::string& event : Events)
            if (event.starts_with(prefix))
                found.push_back(event.substr(prefix.size()));
        return found;
    }
    [[nodiscard]] int Count(const std::string& event) const
    {
        return static_cast<int>(std::count(Events.begin(), Events.end(), event));
    }
    void Clear() { Events.clear(); }

    std::vector<std::string> Events;
};

class TStationTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Station->SetPlaying(false);
        Station->TimerCommandRepeater->stop();
    }

    // Connects to the pseudo-terminal at 9600 baud; the ticks are left to
    // the test (the data-reader timer is stopped) unless `ticking`.
    void ConnectSerial(bool ticking = false)
    {
        TLineSettings line;
        line.Kind = TLineKind::Serial;
        line.Port = QString::fromStdString(Pty.SlavePath());
        line.BaudRate = QStringLiteral("9600");
        Station->SetLineSettings(line);
        Station->SetConnected(true);
        ASSERT_TRUE(Station->SerialPort.IsOpen()) << ::testing::PrintToString(Recorder.Events);
        if (!ticking)
            Station->TimerDataReader->stop();
        Recorder.Clear();
    }

    void SetEcho(bool echo)
    {
        TStationOptions options = Station->Options();
        options.Echo = echo;
        Station->SetOptions(options);
    }

    // What waits for the next tick: in the kernel, or already in the reader.
    [[nodiscard]] size_t BytesWaiting() const
    {
        return Station->SerialPort.BytesWaiting() + Station->SerialReader.Available();
    }

    // The positioner sends; returns once the bytes wait for the tick.
    void DeviceSends(const std::vector<uint8_t>& bytes)
    {
        const size_t before = BytesWaiting();
        Pty.WriteMaster(bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return BytesWaiting() >= before + bytes.size(); }, 5000));
    }

    // The bytes the positioner received, as "FF 01 ..." text.
    [[nodiscard]] std::string Received(size_t count) const { return Hex(Pty.ReadMaster(count)); }
    // Whatever else arrives within a short while; "" when nothing does.
    [[nodiscard]] std::string NothingMore() const { return Hex(Pty.ReadMaster(256, 150)); }

    // `count` bytes from the positioner's end while the event loop runs the
    // engine's timers; fewer only when they never come.
    [[nodiscard]] std::string ReceivedWhileRunning(size_t count) const
    {
        std::vector<uint8_t> bytes;
        (void)QTest::qWaitFor(
            [&] {
                const std::vector<uint8_t> more = Pty.ReadMaster(count - bytes.size(), 0);
                bytes.insert(bytes.end(), more.begin(), more.end());
                return bytes.size() >= count;
            },
            10000);
        return Hex(bytes);
    }

    // Declared before the engine, which closes its port before the line goes.
    TPtyPair Pty;
    std::unique_ptr<TStation> Station = std::make_unique<TStation>();
    TSignalRecorder Recorder{*Station};
};
