#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/custom_command.h"
#include "protocol/frame_builder.h"
#include "protocol/receive_cutter.h"
#include "station/line_reader.h"
#include "station/web_panel.h"
#include "transport/server_thread.h"
#include "transport/tcomsocket.h"
#include "transport/tipsocket.h"
#include "web/client_data.h"

// Serial or TCP: which transport the line uses.
enum class TLineKind : int { Serial = 0, TCP = 1 };

// Where the line goes, as the operator set it.
struct TLineSettings {
    TLineKind Kind = TLineKind::Serial;
    QString Port = QStringLiteral("COM1");
    QString BaudRate = QStringLiteral("2400"); // as the speed list shows it
    QString RemoteHost;
    QString RemotePort = QStringLiteral("8000");

    bool operator==(const TLineSettings&) const = default;
};

// What the operator chose that changes what goes on the line.
struct TStationOptions {
    int Protocol = 0; // 0 Pelco-D; any other value Pelco-P
    bool Echo = false;
    bool DoubleStop = true;
    bool MacroLoop = false;
    int32_t DeviceID = 1;
    int32_t Speed = 30;

    bool operator==(const TStationOptions&) const = default;
};

// Where a dome said it points, as its replies to the position queries
// carried it (see protocol/position_units.h); empty until a reply came.
struct TDomePosition {
    std::optional<uint16_t> Pan;
    std::optional<uint16_t> Tilt;
    std::optional<uint16_t> Zoom;
};

enum class TPositionAxis : uint8_t { Pan, Tilt, Zoom };

// The station's engine: the line, the one send path with its echo, macro
// recording and monitor rows, the repeater, the data-reader tick, the web
// command queue, macro playback and the custom commands. Every client (the
// window, the web panel, the gamepad, the bus monitor, the daemon) acts
// through these calls and learns what happened from the signals; no widget
// is known here. Everything runs on the thread that owns the object; the
// only exception is the line reader's own thread, which only fills its buffer.
class TStation : public QObject {
    Q_OBJECT
public:
    explicit TStation(QObject* parent = nullptr);
    ~TStation() override;
    TStation(const TStation&) = delete;
    TStation& operator=(const TStation&) = delete;

    static constexpr uint32_t kTCPSendTimeoutMs = 5000;
    static constexpr uint32_t kTCPConnectTimeoutMs = 5000;

    // ===== Options =====
    [[nodiscard]] const TStationOptions& Options() const { return OptionsValue; }
    void SetOptions(const TStationOptions& options);
    [[nodiscard]] bool IsPelcoD() const { return OptionsValue.Protocol == 0; }

    // ===== The line (station_line.cpp) =====
    [[nodiscard]] const TLineSettings& LineSettings() const { return LineSettingsValue; }
    // Takes effect at the next connect; the kind also picks where writes go
    // while nothing is connected.
    void SetLineSettings(const TLineSettings& settings);
    // Whether the station is meant to be connected: set from the first step
    // of a connect until the disconnect, as the window's connect box is.
    [[nodiscard]] bool IsConnected() const { return Connected; }
    // Connects (true) or disconnects (false), with the log's lines; a
    // connect that fails disconnects again and warns.
    void SetConnected(bool connected);
    // The line broke or a command could not be sent: disconnected, and the
    // clients told to warn the operator.
    void DisconnectWarning();

    // ===== The send path (send_path.cpp) =====
    bool SendCommand(uint8_t id, uint8_t code, uint8_t value);
    bool SendPanTilt(uint8_t id, int pan, int tilt);
    // Bytes as they are (a raw custom command, the monitor's query): neither
    // the repeater nor the last frame is touched; a failure is reported.
    bool SendRaw(std::span<const uint8_t> bytes);
    // Every write goes through here: echo and recording first, then the
    // line, then the monitor's row.
    bool WriteToPort(const uint8_t* bytes, uint32_t count);
    // The stop that ends an operator's movement, twice with "Double STOP".
    void SendOperatorStop(uint8_t id);
    // The same for the joystick, whose stop is a pan/tilt frame of speed 0.
    void SendJoystickStop(uint8_t id);
    void ReportCommandNotSent();
    void TimerCommandRepeaterTimer();
    // The device whose movement the repeater keeps going, if any.
    [[nodiscard]] std::optional<uint8_t> MovingDevice() const;

    // ===== Positions (station_position.cpp) =====
    // The three position queries to `id`, through the send path; the
    // replies come with a later tick. The repeater is left as it was.
    bool QueryPosition(uint8_t id);
    // Sends `id` to a pan, tilt or zoom position (line units); this ends a
    // movement the repeater keeps going.
    bool SendSetPosition(uint8_t id, TPositionAxis axis, uint16_t value);
    // What the replies said last, per device ID.
    [[nodiscard]] TDomePosition KnownPosition(uint8_t id) const;

    // ===== The data-reader tick (receive_tick.cpp) =====
    void TimerDataReaderTimer();
    // The last step of every tick.
    void SendQueuedCommands();

    // ===== The web panel (web_panel.cpp) =====
    // The name the server gives itself and the page it serves; set once,
    // before a server starts.
    void SetWebPage(std::string serverName);
    [[nodiscard]] const std::string& ServerName() const { return ServerNameValue; }
    [[nodiscard]] const std::string& Page() const { return PageValue; }
    [[nodiscard]] const TWebSecuritySettings& WebSecurity() const { return WebSecurityValue; }
    // Takes effect at the next start.
    void SetWebSecurity(const TWebSecuritySettings& security) { WebSecurityValue = security; }
    [[nodiscard]] bool WebPanelActive() const { return ServerThread != nullptr; }
    // Starts (or restarts) the server with `settings`, or stops it, with the
    // log's lines. A start that fails says why and stops again.
    void SetWebPanelActive(bool active, const TWebPanelSettings& settings);
    // Where the running server listens.
    [[nodiscard]] bool WebPanelEndpoint(TIPEndpoint& endpoint) const;
    // What the connection threads had to say, into the log.
    void LogWebNotices();

    // ===== Custom commands =====
    [[nodiscard]] std::array<TCustomCommand, kCustomCommandCount>& CustomCommands() { return CustomCommandList; }
    // Raw bytes as they are, or a preset command for device `id`; nothing
    // while disconnected.
    void SendCustomCommand(int index, uint8_t id);

    // ===== Macros (station_macros.cpp) =====
    [[nodiscard]] const std::vector<std::string>& MacroList() const { return MacroSteps; }
    void SetMacroList(std::vector<std::string> steps);
    [[nodiscard]] bool IsRecording() const { return Recording; }
    // Starting clears the list; every write then becomes a step.
    void SetRecording(bool recording);
    [[nodiscard]] bool IsPlaying() const { return Playing; }
    void SetPlaying(bool playing);
    void TimerMacroPlayingTimer();
    // At least 1 ms, whatever the step's text.
    [[nodiscard]] uint32_t MacroStepDelay(uint32_t index) const;
    // 64 bits: a hand-edited file may add up to more than 32 bits of milliseconds.
    [[nodiscard]] uint64_t MacroDuration() const;
    // From the first step of the recording to the last one.
    [[nodiscard]] uint32_t RecordedSpan() const { return MacroLastStepTick - MacroStartTick; }
    // Since playback (or its current round) began.
    [[nodiscard]] uint32_t PlayedFor() const;

    // ===== The log (station_log.cpp) =====
    void LogLine(const QString& line);
    void LogLine(const char* line) { LogLine(QString::fromLatin1(line)); }
    void LogHexLine(const char* prefix, const uint8_t* bytes, uint32_t count);
    // While one lives, the lines logged are handed out in one LinesLogged
    // when the outermost ends: a tick may echo thousands of frames.
    class TLogBatch {
    public:
        explicit TLogBatch(TStation& station);
        ~TLogBatch();
        TLogBatch(const TLogBatch&) = delete;
        TLogBatch& operator=(const TLogBatch&) = delete;

    private:
        TStation& Station;
    };
    void FlushLog();
    // The lines a batch keeps at most; older ones would be dropped by any log.
    void SetPendingLineLimit(int limit) { PendingLineLimit = limit; }

    // The web command queue for the whole run, shared with every server's snapshot.
    const std::shared_ptr<TCommandQueue> WebCommandQueue = std::make_shared<TCommandQueue>();

    // ===== State a test or a client may look at =====
    TCOMSocket SerialPort;
    TIPSocket TCPClientSocket;
    // Fills from the serial port as bytes arrive, between two ticks.
    TLineReader SerialReader{SerialPort};
    TFrame LastFrame{};
    uint32_t LastFrameLength = 0;
    uint32_t MacroStepIndex = 0;

    QTimer* const TimerDataReader;
    QTimer* const TimerCommandRepeater;
    QTimer* const TimerMacroPlaying;
    QTimer* const TimerWebNotices;

    // The running server; the accept thread polls the socket, so it is
    // declared after it and stopped first.
    std::unique_ptr<TIPSocket> ServerSocket;
    std::unique_ptr<TServerThread> ServerThread;
    // The snapshot the running (or last) server was started with; a start
    // makes a new one and nothing changes one afterwards.
    std::shared_ptr<TClientData> ClientData;
    // Kept across restarts: a restart must not forgive a guesser.
    const std::shared_ptr<TLoginGuard> WebLogins = std::make_shared<TLoginGuard>();
    const std::shared_ptr<TNoticeQueue> WebNotices = std::make_shared<TNoticeQueue>(kNoticeQueueCapacity);
    // "index.html" in the current folder replaced the built-in page.
    bool PageFromFile = false;
    // Why an "index.html" that is there could not replace it (an errno value), or 0.
    int PageFileError = 0;

signals:
    // Lines for the log, in order.
    void LinesLogged(const QStringList& lines);
    // Something went wrong that the operator should see in the log now.
    void MessagesWanted();
    void ConnectedChanged(bool connected);
    // The web panel started (it listens at `endpoint`) or stopped.
    void WebPanelChanged(bool active);
    // The red flash of the connect box.
    void DisconnectWarned();
    void OptionsChanged(const TStationOptions& options);
    // Each write, with whether all of it went out. The bytes are valid only
    // during the call: listeners connect directly.
    void BytesWritten(std::span<const uint8_t> bytes, bool written);
    // Each frame and unrecognised chunk the tick cut, in order; valid only
    // during the call.
    void PieceReceived(const TReceivedPiece& piece);
    // A macro step written during playback; valid only during the call.
    void MacroStepPlayed(std::span<const uint8_t> bytes);
    void MacroListChanged();
    // A valid reply to a position query from device `id` (line units).
    void PositionReplied(uint8_t id, TPositionAxis axis, uint16_t value);
    void RecordingChanged(bool recording);
    void PlayingChanged(bool playing);

private:
    // station_line.cpp
    void ConnectSerialPort();
    void ConnectTCPPort();
    void RemoteHostClosed();
    void SerialDeviceGone();
    void RequestMessages();

    // send_path.cpp
    bool SendFrame(const TFrame& frame, bool pelcoD, bool keepsMoving);
    void RecordMacroStep(const uint8_t* bytes, uint32_t count);

    // receive_tick.cpp
    bool ReadSerialPort();
    bool ReadTCPPort();
    void StartReceiving(TReceiveCutter::TLine line);
    void TakeReceived(size_t count, bool lineDrained);
    void WaitForSerialFrameTail(uint32_t tickStart);
    void WaitForTCPFrameTail(uint32_t tickStart);
    void CutWhatIsLeft();
    void HandOutReceived();

    // station_position.cpp
    void TakePositionReply(const TReceivedPiece& piece);

    // station_macros.cpp
    void PlayMacroStep(uint32_t index);

    // web_panel.cpp
    [[nodiscard]] bool StartWebPanel(const TWebPanelSettings& settings);

    std::string ServerNameValue;
    std::string PageValue;
    TWebSecuritySettings WebSecurityValue;
    TStationOptions OptionsValue;
    TLineSettings LineSettingsValue;
    // The settings of the connection that is up, which a change waits behind.
    TLineSettings ConnectedLine;
    bool Connected = false;

    std::array<uint8_t, 4096> ReceiveBuffer{};
    TReceiveCutter ReceiveCutter{TReceiveCutter::TLine::Serial};
    std::vector<TReceivedPiece> ReceivedPieces;

    std::array<TCustomCommand, kCustomCommandCount> CustomCommandList;
    std::array<TDomePosition, 256> KnownPositions{};

    std::vector<std::string> MacroSteps;
    bool Recording = false;
    bool Playing = false;
    uint32_t MacroStartTick = 0;
    uint32_t MacroLastStepTick = 0;

    int LogBatchDepth = 0;
    QStringList PendingLogLines;
    int PendingLineLimit = 0;
};
