#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/settings_path.h"
#include "window/https_dialog.h"
#include "gamepad/gamepad_bindings.h"
#include "gamepad/gamepad_mapper.h"
#include "gamepad/gamepad_reader.h"
#include "gui/controls.h"
#include "gui/desktop.h"
#include "mqtt/mqtt_bridge.h"
#include "protocol/custom_command.h"
#include "protocol/frame_builder.h"
#include "protocol/frame_decoder.h"
#include "protocol/receive_cutter.h"
#include "station/station.h"
#include "station/station_settings.h"
#include "transport/server_thread.h"
#include "transport/tcomsocket.h"
#include "transport/tipsocket.h"
#include "web/client_data.h"
#include "web/thread_list.h"

class TFormBusMonitor;
class TFormVideo;
class THTTPSDialog;
class TFormEditCustomCommand;
class TGamepadView;
class TIniFile;
class QAbstractButton;
class QTableWidget;
class QKeyEvent;
class QPainter;

// The station's one window. Its implementation is split by concern:
// lifecycle.cpp, layout.cpp, dispatch.cpp, log.cpp, links.cpp and the files
// the other sections name. Everything here runs on the GUI thread.
class TFormTarvik : public QWidget {
    Q_OBJECT
public:
    // `desktop` is the browser and message-box seam; none gives the real one.
    explicit TFormTarvik(std::shared_ptr<TDesktop> desktop = nullptr, QWidget* parent = nullptr);
    ~TFormTarvik() override;
    TFormTarvik(const TFormTarvik&) = delete;
    TFormTarvik& operator=(const TFormTarvik&) = delete;

    static constexpr int kClientWidth = 344;
    static constexpr int kBottomPagesHeight = 116;

    // ===== Lifecycle (lifecycle.cpp) =====
    void FormCreate();
    void TimerLoadSettingsTimer();
    // The session is ending (log-off, shut-down, SIGTERM/SIGINT/SIGHUP):
    // close without any question and tear down as usual.
    void WMQueryEndSession();
    void FormDestroy();

    [[nodiscard]] TDesktop& Desktop() const { return *DesktopServices; }
    // Whether the network layer started at creation, so the tear-down shuts
    // down only what it started.
    bool NetworkStarted = false;

    // ===== Layout (layout.cpp) =====
    // The client height is the Tag of the top page shown; the bottom pages
    // hide under the About tab. Kept in step with every top page change.
    void FitToTopPage();

    // ===== The station's engine, which this window shows and drives (station_view.cpp) =====
    // Declared before everything that refers to it, and so destroyed last.
    TStation Station;
    // The engine's client on an MQTT broker; goes before the engine.
    TMqttBridge Mqtt{Station};
    // Wires the engine's signals to the controls; part of the constructor's wiring.
    void BindStationHandlers();
    // The operator's options as the controls show them, handed to the engine.
    void PushOptions();
    // The controls brought in line with the engine, without running their handlers.
    void ShowConnected(bool connected);
    void ShowOptions(const TStationOptions& options);

    // ===== Command dispatch: every call goes to the engine's one send path =====
    bool SendCommand(uint8_t id, uint8_t code, uint8_t value) { return Station.SendCommand(id, code, value); }
    bool SendPanTilt(uint8_t id, int pan, int tilt) { return Station.SendPanTilt(id, pan, tilt); }
    [[nodiscard]] bool IsPelcoD() const { return Station.IsPelcoD(); }
    bool WriteToPort(const uint8_t* bytes, uint32_t count) { return Station.WriteToPort(bytes, count); }
    void LogHexLine(const char* prefix, const uint8_t* bytes, uint32_t count) { Station.LogHexLine(prefix, bytes, count); }
    void TimerCommandRepeaterTimer() { Station.TimerCommandRepeaterTimer(); }
    void SendOperatorStop(uint8_t id) { Station.SendOperatorStop(id); }
    void SendJoystickStop(uint8_t id) { Station.SendJoystickStop(id); }
    void ReportCommandNotSent() { Station.ReportCommandNotSent(); }

    // ===== Message log (log.cpp) =====
    // Appends one line through the engine, so the window's lines and the
    // engine's keep their order; 8-bit text goes in as Latin-1, byte for byte.
    void LogLine(const QString& line) { Station.LogLine(line); }
    void LogLine(const char* line) { LogLine(QString::fromLatin1(line)); }
    // The engine's lines, a tick's in one edit.
    void AddLogLines(const QStringList& lines);
    // The engine's batch, for the window's own runs of lines.
    class TLogBatch {
    public:
        explicit TLogBatch(TFormTarvik& form) : Batch(form.Station) {}

    private:
        TStation::TLogBatch Batch;
    };
    // Brings the messages page to the front without running its change
    // handler, and scrolls to the newest line.
    void ShowMessagesPage();
    void TimerMemoCleanerTimer();
    void PageControlBottomChange();

    // ===== About links (links.cpp) =====
    void OpenInBrowser(const QString& url);
    void LabelProducentWebsiteClick();
    void LabelCheckVersionClick();
    void LabelAboutWebsiteClick();

    // ===== Connection (connection.cpp) =====
    // Binds the connect box and the port settings; part of the constructor's wiring.
    void BindConnectionHandlers();
    // Runs on every change of the connect box's checked state, from the
    // operator or from code.
    void CheckBoxConnectClick();
    // The line's settings as the port settings tab shows them.
    [[nodiscard]] TLineSettings LineSettingsShown() const;
    void DisconnectWarning() { Station.DisconnectWarning(); }
    // The red flash the engine asks for when a connection fails or breaks.
    void FlashDisconnectWarning();
    void TimerDisconnectWarningColorRemoverTimer();
    void PageControlPortSettingsChange();
    void ComboBoxPortDropDown();
    // Where ComboBoxPortDropDown looks for ports; tests give fake trees.
    TSerialPortTree SerialPortTree;
    // The connect at start: shows the transport page of index `socketMode`
    // (0 serial, 1 TCP, anything else serial), then, where the connect box
    // may be used, sets it to `connected`, which connects as a click does.
    void RestoreConnection(int socketMode, bool connected);
    static void SetControlsEnabled(QWidget* control, bool enabled, bool recursive);

    // ===== Operator input (input.cpp) =====
    // Binds the controller tab's controls, the number edits' keys and the
    // window's key and wheel preview; part of the constructor's wiring.
    void BindInputHandlers();
    // The edit's number, written back so the edit shows what was used.
    int32_t ReadEditNumber(QLineEdit* edit, int32_t fallback);
    void SpeedButtonMouseDown(const QObject* sender);
    void SpeedButtonMouseUp();
    void ButtonPresetClick(const QObject* sender);
    void RadioButtonGotoPresetClick();
    void RadioButtonSetPresetClick();
    void RadioButtonClearPresetClick();
    void EditCustomPresetNChange();
    void ButtonChangeIDClick(const QAbstractButton* sender);
    // These three return true when the key is consumed.
    [[nodiscard]] bool EditKeyPress(const QKeyEvent& event);
    [[nodiscard]] bool EditKeyDown(QLineEdit* edit, int key);
    [[nodiscard]] bool EditKeyUp(int key);
    void PanelJoyButtonMouseDown(Qt::MouseButton button, QPoint screenPosition);
    void PanelJoyButtonMouseMove(QPoint screenPosition);
    void PanelJoyButtonMouseUp();
    void PaintBoxCrossPanePaint(TPaintBox* box, QPainter& painter);
    static void DrawCross(const TPaintBox* box, QPainter& painter);
    // One call per wheel notch; a positive delta is a turn away from the operator.
    void FormMouseWheel(int wheelDelta);
    // True when the key is one of the keyboard map's and the window acted on it.
    [[nodiscard]] bool FormKeyDown(const QKeyEvent& event);
    [[nodiscard]] bool FormKeyUp(const QKeyEvent& event);

    // The screen rectangle the pointer is held in while the knob is dragged.
    QRect JoystickConfinement;
    bool JoystickPointerHidden = false;

    // ===== Receive path and analyzer (receive.cpp, analyzer.cpp) =====
    // Binds the fader and the top page change; part of the constructor's wiring.
    void BindReceiveHandlers();
    void TimerDataReaderTimer() { Station.TimerDataReaderTimer(); }
    // What the engine's tick cut, shown in the analyzer.
    void ShowReceivedPiece(const TReceivedPiece& piece);
    void ReceivedFrame(std::span<const uint8_t> frame);
    void ReceivedOtherData(std::span<const uint8_t> chunk);
    [[nodiscard]] bool AnalyzerShowing() const;
    void ShowFrameAnalysis(const TFrameAnalysis& analysis);
    void HighlightPanel(TPanel* panel, bool lit);
    void ClearHighlights();
    void TimerAnalyzerButtonsDisablerTimer();
    void PageControlTopChange();

    // The lit panels, in the order they were first lit; the panels belong
    // to their parent widgets, never to the list.
    struct TPanelReferences : TMyList<TPanel> {
        TPanelReferences() { OwnsItems = false; }
    };
    TPanelReferences HighlightedPanels;
    // The fader timer's interval, taken at its first tick.
    int FadeStep = 0;

    // ===== Macros (macros.cpp) =====
    // Binds the macro tab's controls and timers; part of the constructor's wiring.
    void BindMacroHandlers();
    void CheckBoxMacroRecordClick();
    void MacroListChange();
    void CheckBoxMacroPlayClick();
    // The controls of playback, as the engine plays or stops.
    void ShowMacroPlaying(bool playing);
    void TimerMacroPlayingTimer() { Station.TimerMacroPlayingTimer(); }
    void TimerMacroPlayingTimeTimer();
    // A step the engine played, shown in the analyzer.
    void ShowMacroStep(std::span<const uint8_t> bytes);
    [[nodiscard]] uint32_t MacroStepDelay(uint32_t index) const { return Station.MacroStepDelay(index); }
    [[nodiscard]] uint64_t MacroDuration() const { return Station.MacroDuration(); }
    void ShowMacroTime(uint64_t milliseconds);
    void ButtonMacroLoadClick();
    void ButtonMacroSaveClick();

    // The engine's steps, in recording order.
    const std::vector<std::string>& MacroList = Station.MacroList();

    // ===== Settings (settings.cpp) =====
    void LoadSettings();
    // Does nothing before LoadSettings has run: until then the controls hold
    // the form's values, not the operator's.
    void SaveSettings();
    // The engine's part of the settings as the controls show it.
    [[nodiscard]] TStationSettings StationSettingsShown() const;
    // The program's own place, unless a test binary set another for every
    // window it creates.
    [[nodiscard]] static TSettingsPlace DefaultSettingsPlace();
    static void SetDefaultSettingsPlace(const TSettingsPlace& place);

    // Where the settings file is looked for; may be set before the load tick.
    // Unset, it is DefaultSettingsPlace().
    std::optional<TSettingsPlace> SettingsPlace;
    bool SettingsLoaded = false;

    // ===== HTTP server (server.cpp) =====
    // Binds the server tab's controls; part of the constructor's wiring.
    void BindServerHandlers();
    void CheckBoxServerClick();
    // The controls for a server going on or off, then the engine's start or stop.
    void SetServerActive(bool active);
    void ShowServerControls(bool active);
    // The engine's server started, or stopped (a failed start among them).
    void ShowServerActive(bool active);
    void CheckBoxAuthenticateClick();
    void ComboBoxLocalAddressDropDown();
    // Whether the window may close; asks first while the server runs.
    [[nodiscard]] bool FormCloseQuery();
    void LabelPanelWWWClick();
    // The last step of every data-reader tick.
    void SendQueuedCommands() { Station.SendQueuedCommands(); }
    void LabelHTTPSClick();
    void HTTPSDialogAccepted();

    // The engine's web command queue and server, named as the handlers know them.
    const std::shared_ptr<TCommandQueue>& WebCommandQueue = Station.WebCommandQueue;
    std::unique_ptr<TIPSocket>& ServerSocket = Station.ServerSocket;
    std::unique_ptr<TServerThread>& ServerThread = Station.ServerThread;
    std::shared_ptr<TClientData>& ClientData = Station.ClientData;
    // Handed to the engine at each start.
    TWebSecuritySettings WebSecurity;
    // Made on first use.
    THTTPSDialog* HTTPSDialog = nullptr;

    // ===== Custom commands (custom_commands.cpp) =====
    // Binds the 17 custom command buttons; part of the constructor's wiring.
    void BindCustomCommandHandlers();
    void ButtonCustomCommandClick(const QObject* sender);
    void ButtonCustomPresetMouseDown(const QObject* sender, Qt::MouseButton mouseButton);

    // The program's editor dialog, handed over at start; made on first use
    // when none was.
    QPointer<TFormEditCustomCommand> FormEditCustomCommand;

    // ===== Gamepad (gamepad.cpp, gamepad_tab.cpp) =====
    // Starts SDL's controller support and the poll; part of the constructor's
    // wiring. Without SDL the station works on as it would without a gamepad.
    void BindGamepadHandlers();
    void TimerGamepadTimer();
    // One poll, with the stick's spacing reckoned at `nowMs`.
    void PollGamepad(uint32_t nowMs);
    // Devices plugged in or pulled out: the stop, the log, the list.
    void GamepadDevicesChanged(const TGamepadReader::TChanges& changes, const std::optional<TGamepadDevice>& before);
    // The device to drive with: the operator's choice while it is plugged
    // in, else the one in use, else the first one plugged in.
    void ChooseGamepad();
    // Stops what the device in use moves, then takes `device` (none: no device).
    void UseGamepad(const std::optional<TGamepadDevice>& device);
    void CarryOutGamepadCommand(const TGamepadCommand& command);
    void CarryOutGamepadCommands(const std::vector<TGamepadCommand>& commands);
    // The keys after "MacroLoop"; read and written by LoadSettings and SaveSettings.
    void LoadGamepadSettings(const TIniFile& ini);
    void SaveGamepadSettings(TIniFile& ini) const;
    // The kind of the device in use, whose bindings apply; a game controller when none is.
    [[nodiscard]] TGamepadKind GamepadKindInUse() const;

    // ===== The MQTT tab (mqtt_tab.cpp) =====
    void CreateMqttTab();
    void BindMqttHandlers();
    [[nodiscard]] TMqttSettings MqttSettingsShown() const;
    // Fills the tab; the bridge follows through the join box's handler.
    void ShowMqttSettings(const TMqttSettings& settings);
    void ButtonMqttTestClick();
    void ShowMqttState();

    // The Gamepad tab (gamepad_tab.cpp).
    void ComboBoxGamepadSelect(int index);
    void ButtonGamepadBindClick();
    void ButtonGamepadClearClick();
    void ButtonGamepadDefaultsClick();
    void ShowGamepadDevices();
    void ShowGamepadBindings();
    void ShowGamepadState();
    // While an action is being rebound: the control moved, if any, becomes its binding.
    void GamepadCaptureStep();
    void EndGamepadCapture(const QString& status);

    // The poll: short while the device in use is being handled, a little
    // longer once it has rested for a while (the wake-ups are most of what an
    // idle controller costs), long while no device is in use.
    static constexpr int kGamepadPollMs = 10;
    static constexpr int kGamepadRestPollMs = 16;
    static constexpr uint32_t kGamepadRestAfterMs = 2000;
    static constexpr int kGamepadIdlePollMs = 250;
    // The interval for the device in use, from how long it has rested.
    void PaceGamepadPoll(uint32_t now);
    // Polls run so far: a test waits on it to know a poll has seen a change
    // it made, instead of guessing how long that takes.
    uint64_t GamepadPolls = 0;

    // Not up when SDL failed to start.
    std::unique_ptr<TGamepadReader> GamepadReader;
    TGamepadMapper GamepadMapper;
    // One set for game controllers and one for plain joysticks, by TGamepadKind.
    std::array<TGamepadBindings, kGamepadKindCount> GamepadBindings{DefaultBindings(TGamepadKind::Controller),
                                                                    DefaultBindings(TGamepadKind::Joystick)};
    // The device the operator chose, by name; empty: the first plugged in.
    QString GamepadChosen;
    // The opened device's state at the last poll.
    std::optional<TGamepadSnapshot> GamepadState;
    // The state at the poll before, and when the state last changed.
    TGamepadSnapshot GamepadStateBefore;
    uint32_t GamepadChangedTick = 0;
    // The action being rebound and the state the capture started from.
    std::optional<TGamepadAction> GamepadCapturing;
    TGamepadSnapshot GamepadCaptureRest;

    // ===== Bus monitor (bus_monitor.cpp) =====
    // Makes the monitor window and feeds it from the send and receive paths;
    // part of the constructor's wiring.
    void CreateBusMonitor();
    void LabelBusMonitorClick();

    // The window owns it; hidden until the operator opens it.
    TFormBusMonitor* BusMonitor = nullptr;

    // ===== Video (video_window.cpp) =====
    // Makes the video window, a client of the engine; part of the
    // constructor's wiring.
    void CreateVideoWindow();
    void LabelVideoClick();
    // The window owns it; hidden until the operator opens it.
    TFormVideo* VideoWindow = nullptr;

    // ===== State record, in the order its fields are set up and torn down =====
    // The engine's, named as the handlers know them.
    TCOMSocket& SerialPort = Station.SerialPort;
    TIPSocket& TCPClientSocket = Station.TCPClientSocket;
    TFrame& LastFrame = Station.LastFrame;
    uint32_t& LastFrameLength = Station.LastFrameLength;
    uint32_t& MacroStepIndex = Station.MacroStepIndex;
    std::array<TCustomCommand, kCustomCommandCount>& CustomCommands = Station.CustomCommands();
    bool JoystickDragging = false;
    QPoint JoystickOrigin;
    uint8_t PresetCommandCode = cmdPresetGoto;
    std::array<TButton*, 15> PresetButtons{};
    std::array<TButton*, kCustomCommandCount> CustomCommandButtons{};
    std::array<TButton*, 10> ChangeIDButtons{};
    std::array<TPanel*, 10> AnalyzerIDPanels{};
    std::array<QString, kCustomCommandCount> DefaultCommandCaptions;
    std::array<int32_t, kCustomCommandCount> DefaultPresetNumbers{};
    uint32_t JoystickLastSendTick = 0;
    QString MacroFileName;

    // ===== Controls, named as the window's handlers know them =====
    TPanel* PanelMain = nullptr;
    TPageControl* PageControlTop = nullptr;
    QWidget* TabSheetPTZDriver = nullptr;
    QWidget* TabSheetPelcoAnalyzer = nullptr;
    QWidget* TabSheetAbout = nullptr;
    TPageControl* PageControlBottom = nullptr;
    QWidget* TabSheetMessages = nullptr;
    QWidget* TabSheetSettings = nullptr;
    QWidget* TabSheetMacros = nullptr;
    QWidget* TabSheetServer = nullptr;

    // Controller tab
    QGroupBox* GroupBoxMainDriver = nullptr;
    TSpeedButton* SpeedButtonZoomOut = nullptr;
    TSpeedButton* SpeedButtonZoomIn = nullptr;
    TSpeedButton* SpeedButtonLeftUp = nullptr;
    TSpeedButton* SpeedButtonUp = nullptr;
    TSpeedButton* SpeedButtonRightUp = nullptr;
    TSpeedButton* SpeedButtonFocusNear = nullptr;
    TSpeedButton* SpeedButtonFocusFar = nullptr;
    TSpeedButton* SpeedButtonLeft = nullptr;
    TSpeedButton* SpeedButtonStop = nullptr;
    TSpeedButton* SpeedButtonRight = nullptr;
    TSpeedButton* SpeedButtonIrisClose = nullptr;
    TSpeedButton* SpeedButtonIrisOpen = nullptr;
    TSpeedButton* SpeedButtonLeftDown = nullptr;
    TSpeedButton* SpeedButtonDown = nullptr;
    TSpeedButton* SpeedButtonRightDown = nullptr;
    QLabel* LabelPresets = nullptr;
    QLineEdit* EditCustomPresetN = nullptr;
    TButton* ButtonCustomPresetN = nullptr;
    QRadioButton* RadioButtonGotoPreset = nullptr;
    QRadioButton* RadioButtonSetPreset = nullptr;
    QRadioButton* RadioButtonClearPreset = nullptr;
    QLabel* LabelID = nullptr;
    QLineEdit* EditID = nullptr;
    QLabel* LabelSpeed = nullptr;
    QLineEdit* EditSpeed = nullptr;
    TPanel* PanelJoyPane = nullptr;
    TPaintBox* PaintBoxJoyPane = nullptr;
    TPanel* PanelJoyButton = nullptr;
    TCheckBox* CheckBoxConnect = nullptr;
    // Opens the video window; on the title's line, where the analyzer tab
    // has the bus monitor's link.
    TLabel* LabelVideo = nullptr;

    // Analyzer tab
    QGroupBox* GroupBoxMainAnalyzer = nullptr;
    TPanel* PanelAnalyzerPane = nullptr;
    TPaintBox* PaintBoxAnalyzerPane = nullptr;
    TPanel* PanelAnalyzerButton = nullptr;
    TPanel* PanelAnalyzerZoomOut = nullptr;
    TPanel* PanelAnalyzerZoomIn = nullptr;
    TPanel* PanelAnalyzerLeftUp = nullptr;
    TPanel* PanelAnalyzerUp = nullptr;
    TPanel* PanelAnalyzerRightUp = nullptr;
    TPanel* PanelAnalyzerFocusNear = nullptr;
    TPanel* PanelAnalyzerFocusFar = nullptr;
    TPanel* PanelAnalyzerLeft = nullptr;
    TPanel* PanelAnalyzerStop = nullptr;
    TPanel* PanelAnalyzerRight = nullptr;
    TPanel* PanelAnalyzerIrisClose = nullptr;
    TPanel* PanelAnalyzerIrisOpen = nullptr;
    TPanel* PanelAnalyzerLeftDown = nullptr;
    TPanel* PanelAnalyzerDown = nullptr;
    TPanel* PanelAnalyzerRightDown = nullptr;
    QLabel* ImageAnalyzerZoomOut = nullptr;
    QLabel* ImageZoomIn = nullptr;
    QLabel* ImageLeftUp = nullptr;
    QLabel* ImageUp = nullptr;
    QLabel* ImageRightUp = nullptr;
    QLabel* ImageFocusNear = nullptr;
    QLabel* ImageFocusFar = nullptr;
    QLabel* ImageLeft = nullptr;
    QLabel* ImageStop = nullptr;
    QLabel* ImageRight = nullptr;
    QLabel* ImageIrisClose = nullptr;
    QLabel* ImageIrisOpen = nullptr;
    QLabel* ImageLeftDown = nullptr;
    QLabel* ImageDown = nullptr;
    QLabel* ImageRightDown = nullptr;
    TPanel* PanelAnalyzerPreset = nullptr;
    QLabel* LabelAnalyzerPreset = nullptr;
    QLabel* LabelAnalyzerPresetNo = nullptr;
    TPanel* PanelAnalyzerPresetGoto = nullptr;
    TPanel* PanelAnalyzerPresetSet = nullptr;
    TPanel* PanelAnalyzerPresetClear = nullptr;
    TPanel* PanelAnalyzerDeviceID = nullptr;
    QLabel* LabelAnalyzerID = nullptr;
    QLabel* LabelAnalyzerIDNo = nullptr;
    TPanel* PanelFramePelcoD = nullptr;
    TPanel* PanelFramePelcoP = nullptr;
    TPanel* PanelFrameNotRecognized = nullptr;
    // Opens the bus monitor; on the title's line, in the gap before the ID panels.
    TLabel* LabelBusMonitor = nullptr;

    // About tab
    TPanel* PanelAbout = nullptr;
    QLabel* LabelAboutTitle = nullptr;
    QLabel* ImageAboutLogoMorwen = nullptr;
    TLabel* LabelProducentWebsite = nullptr;
    QLabel* LabelCMorwenYear = nullptr;
    TLabel* LabelCheckVersion = nullptr;
    TLabel* LabelAboutWebsite = nullptr;

    // Gamepad tab
    QWidget* TabSheetGamepad = nullptr;

    // MQTT tab (mqtt_tab.cpp)
    QWidget* TabSheetMqtt = nullptr;
    TCheckBox* CheckBoxMqtt = nullptr;
    QLineEdit* EditMqttHost = nullptr;
    QLineEdit* EditMqttPort = nullptr;
    QLineEdit* EditMqttUser = nullptr;
    QLineEdit* EditMqttPass = nullptr;
    QLineEdit* EditMqttCAFile = nullptr;
    QLineEdit* EditMqttCertFile = nullptr;
    QLineEdit* EditMqttKeyFile = nullptr;
    QLineEdit* EditMqttBaseTopic = nullptr;
    QLineEdit* EditMqttStation = nullptr;
    QLineEdit* EditMqttDevices = nullptr;
    TCheckBox* CheckBoxMqttDiscovery = nullptr;
    TCheckBox* CheckBoxMqttRawFrames = nullptr;
    TButton* ButtonMqttTest = nullptr;
    QLabel* LabelMqttState = nullptr;
    QLabel* LabelGamepad = nullptr;
    TComboBox* ComboBoxGamepad = nullptr;
    TGamepadView* PaintBoxGamepadState = nullptr;
    QTableWidget* TableGamepadBindings = nullptr;
    TButton* ButtonGamepadBind = nullptr;
    TButton* ButtonGamepadClear = nullptr;
    TButton* ButtonGamepadDefaults = nullptr;
    QLabel* LabelGamepadStatus = nullptr;

    // Messages tab
    TMemo* Memo = nullptr;

    // Port settings tab
    QLabel* LabelProtocol = nullptr;
    TComboBox* ComboBoxProtocol = nullptr;
    TCheckBox* CheckBoxShowCmd = nullptr;
    TCheckBox* CheckBoxDoubleStopCmd = nullptr;
    TPageControl* PageControlPortSettings = nullptr;
    QWidget* TabSheetPortSettingsSerial = nullptr;
    QWidget* TabSheetPortSettingsTCP = nullptr;
    QLabel* LabelPort = nullptr;
    TComboBox* ComboBoxPort = nullptr;
    QLabel* LabelBaudrate = nullptr;
    TComboBox* ComboBoxSpeed = nullptr;
    QLabel* LabelRemoteHost = nullptr;
    QLineEdit* EditRemoteHost = nullptr;
    QLabel* LabelRemotePort = nullptr;
    QLineEdit* EditRemotePort = nullptr;

    // Macros tab
    TCheckBox* CheckBoxMacroPlay = nullptr;
    TCheckBox* CheckBoxMacroLoop = nullptr;
    TCheckBox* CheckBoxMacroRecord = nullptr;
    TButton* ButtonMacroLoad = nullptr;
    TButton* ButtonMacroSave = nullptr;
    QLabel* LabelMacroLengthLabel = nullptr;
    QLabel* LabelMacroLength = nullptr;
    QLabel* LabelMacroLengthTimeLabel = nullptr;
    QLabel* LabelMacroLengthTime = nullptr;
    QLabel* LabelMacroPosLabel = nullptr;
    QProgressBar* ProgressBarMacroPos = nullptr;

    // HTTP server tab
    QLabel* LabelLocalAddress = nullptr;
    TComboBox* ComboBoxLocalAddress = nullptr;
    QLabel* LabelLocalPort = nullptr;
    QLineEdit* EditLocalPort = nullptr;
    TCheckBox* CheckBoxServer = nullptr;
    TCheckBox* CheckBoxAuthenticate = nullptr;
    TLabel* LabelPanelWWW = nullptr;
    QLabel* LabelAuthUser = nullptr;
    QLineEdit* EditAuthUser = nullptr;
    QLabel* LabelAuthPass = nullptr;
    QLineEdit* EditAuthPass = nullptr;
    // Opens the HTTPS dialog; right of "Active", whose text is short.
    TLabel* LabelHTTPS = nullptr;

    // Timers
    QTimer* TimerLoadSettings = nullptr;
    // The engine's.
    QTimer* const TimerDataReader = Station.TimerDataReader;
    QTimer* const TimerCommandRepeater = Station.TimerCommandRepeater;
    QTimer* TimerMemoCleaner = nullptr;
    QTimer* TimerAnalyzerButtonsDisabler = nullptr;
    QTimer* const TimerMacroPlaying = Station.TimerMacroPlaying;
    QTimer* TimerMacroPlayingTime = nullptr;
    QTimer* TimerDisconnectWarningColorRemover = nullptr;
    QTimer* TimerGamepad = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // FormCloseQuery (server.cpp).
    void closeEvent(QCloseEvent* event) override;

private:
    // layout.cpp
    void CreateControls();
    void CreateDriverTab();
    void CreateAnalyzerTab();
    void CreateAboutTab();
    void CreateMessagesTab();
    void CreatePortSettingsTab();
    void CreateMacrosTab();
    void CreateServerTab();
    void CreateTimers();
    void BindHandlers();
    // gamepad_tab.cpp: the fourth top page, after About.
    void CreateGamepadTab();
    void AlignMainPanel();

    // macros.cpp
    // Play, loop and save are offered exactly when there are steps.
    void EnableMacroUse();
    [[nodiscard]] TDesktop::TFileDialogOptions MacroFileDialogOptions() const;

    std::shared_ptr<TDesktop> DesktopServices;
};
