/*
 * Connects a TStation to an MQTT broker through a TMqttClient. Apply checks the settings, removes
 * any old client and builds a new one with its topics. Client events come in on the network
 * thread; HandOver queues them and DoHandedOverWork runs them on the bridge's thread. Each event
 * carries the Generation it was made under, so events from a replaced client are dropped. Incoming
 * commands are routed, checked against the announced devices, parsed and run on the station, and
 * refusals go to the error topic. Movements started over MQTT run under per-device single-shot
 * timers that send a stop when they expire, and line, position and discovery state are published
 * retained while connected.
 */
#include "mqtt/mqtt_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include "mqtt/mqtt_device_list.h"
#include "mqtt/mqtt_discovery.h"
#include "protocol/position_units.h"

namespace {

// The part of a refused message the error topic quotes back.
constexpr qsizetype kQuotedPayloadBytes = 200;

// Two decimals for publishing, e.g. 12.3456 becomes 1234.56, rounds to 1235 and comes back as
// 12.35.
double Rounded(double value)
{
    return std::round(value * 100.0) / 100.0;
}

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

TMqttBridge::TMqttBridge(TStation& station, QObject* parent) : QObject(parent), Station(station)
{
    // PublishLine does nothing while no topics exist, so this is harmless while the bridge is off.
    connect(&Station, &TStation::ConnectedChanged, this, [this](bool connected) {
        // A line that went down ends what the timers would stop.
        if (!connected)
            StopMovements(false);
        PublishLine();
    });
    // The axis and value are ignored: PublishPosition reads the device's whole known position from
    // the station.
    connect(&Station, &TStation::PositionReplied, this,
            [this](uint8_t id, TPositionAxis, uint16_t) { PublishPosition(id); });
}

TMqttBridge::~TMqttBridge()
{
    // StopClient sends the stops for MQTT movements and the "offline" farewell before the client
    // and topics go.
    StopClient();
}

void TMqttBridge::Apply(const TMqttSettings& settings, bool restart)
{
    const bool running = Client != nullptr;
    // Returns early only when no restart is asked, the enabled flag matches whether a client
    // exists, and either nothing runs or the settings equal the running ones. A failed start
    // leaves Client null, so applying the same enabled settings again tries once more.
    if (!restart && running == settings.Enabled && (!running || settings == Running))
        return;
    StopClient();
    // Kept even when Start refuses the settings; PublishState and PublishDiscovery read its
    // Discovery flag.
    Running = settings;
    if (settings.Enabled)
        Start(settings);
}

bool TMqttBridge::CheckSettings(const TMqttSettings& settings, TMqttClientConfig& config, std::string& station)
{
    // Each refusal logs one line, sets Off with the same reason and returns false, so callers can
    // return it directly.
    auto refuse = [this](const QString& why) {
        Station.LogLine(QStringLiteral("MQTT: %1; the bridge stays off.").arg(why));
        SetState(TState::Off, QStringLiteral("Off: %1.").arg(why));
        return false;
    };
    config.Host = Utf8(settings.Host.trimmed());
    if (config.Host.empty())
        return refuse(QStringLiteral("no broker host is set"));
    bool ok = false;
    // Trimmed, then it must be an integer from 1 to 65535: "0", "70000" and "abc" are all refused.
    config.Port = settings.Port.trimmed().toInt(&ok);
    if (!ok || config.Port < 1 || config.Port > 65535)
        return refuse(QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(settings.Port));
    if (!ValidTopicLevels(Utf8(settings.BaseTopic)))
        return refuse(QStringLiteral("the base topic \"%1\" cannot be used in topics").arg(settings.BaseTopic));
    // An empty name falls back to the host name made topic-safe, but a given name is used as is.
    // That is why it is checked below, including for '/', because it must be a single topic level.
    station = settings.StationName.isEmpty() ? TopicSafeName(Utf8(QSysInfo::machineHostName())) : Utf8(settings.StationName);
    if (!ValidTopicLevels(station) || station.find('/') != std::string::npos)
        return refuse(QStringLiteral("the station name \"%1\" cannot be one topic level").arg(QString::fromStdString(station)));
    std::string error;
    // Announced binary-searches this list, so it must be sorted. An empty result means the parser
    // failed, and its error text is quoted.
    Devices = ParseDeviceList(Utf8(settings.Devices), error);
    if (Devices.empty())
        return refuse(QStringLiteral("in the device list, %1").arg(QString::fromStdString(error)));
    // The client's certificate and key are only used when TLS is set up from the CA file, so
    // without a CA they would be dropped silently; refusing makes this visible.
    if (settings.CAFile.isEmpty() && (!settings.CertFile.isEmpty() || !settings.KeyFile.isEmpty()))
        return refuse(QStringLiteral("a client certificate needs the CA file for TLS"));
    config.User = Utf8(settings.User);
    config.Password = Utf8(settings.Password);
    config.CAFile = Utf8(settings.CAFile);
    config.CertFile = Utf8(settings.CertFile);
    config.KeyFile = Utf8(settings.KeyFile);
    return true;
}

void TMqttBridge::Start(const TMqttSettings& settings)
{
    TMqttClientConfig config;
    std::string station;
    if (!CheckSettings(settings, config, station))
        return;
    // StopClient has already reset Topics, so this builds the only one.
    Topics.emplace(Utf8(settings.BaseTopic), station);
    Host = config.Host;
    Port = config.Port;
    RawFramesAllowed = settings.RawFrames;
    // The new client's first failure is then logged.
    InOutage = false;
    // Unique per process: two stations of one name must not keep throwing
    // each other off the broker.
    config.ClientId = "tarvik-" + station + "-" + std::to_string(::getpid());
    // If the connection drops without Stop's farewell, the broker publishes "offline" here for us.
    config.WillTopic = Topics->Status();
    config.WillPayload = "offline";
    config.Subscriptions = Topics->Subscriptions();

    // Every event lambda captures this number. StopClient increments Generation, so work from an
    // old client still in the inbox is ignored when it runs.
    const unsigned generation = ++Generation;
    TMqttClient::TEvents events;
    // These run on the network loop's thread: they only queue the work for
    // the engine's thread, where the bridge lives.
    events.Connected = [this, generation] { HandOver([this, generation] { BrokerConnected(generation); }); };
    events.Failed = [this, generation](const std::string& reason, bool wasConnected, int retrySeconds) {
        HandOver([=, this, text = QString::fromStdString(reason)] {
            BrokerFailed(generation, text, wasConnected, retrySeconds);
        });
    };
    events.Message = [this, generation](const std::string& topic, const std::string& payload) {
        // The payload is copied into a QByteArray the queued work owns, independent of
        // libmosquitto's message.
        HandOver([this, generation, topic, bytes = QByteArray(payload.data(), static_cast<qsizetype>(payload.size()))] {
            MessageArrived(generation, topic, bytes);
        });
    };
    Client = std::make_unique<TMqttClient>(std::move(config), std::move(events));
    std::string error;
    // On failure the client and topics are both dropped so the bridge is fully off and TopicPrefix
    // is empty again.
    if (!Client->Start(error)) {
        Client.reset();
        Topics.reset();
        Station.LogLine(QStringLiteral("MQTT: %1; the bridge stays off.").arg(QString::fromStdString(error)));
        SetState(TState::Off, QStringLiteral("Off: %1.").arg(QString::fromStdString(error)));
        return;
    }
    SetState(TState::Connecting, QStringLiteral("Connecting to %1.").arg(Broker()));
}

void TMqttBridge::StopClient()
{
    if (!Client)
        return;
    // No timer will end these movements once the client is gone, so the stops go out first.
    StopMovements(true);
    // Read before SetState below changes it, so "disconnected" is logged only for a connection
    // that was up.
    const bool wasConnected = StateValue == TState::Connected;
    // Stop publishes the retained farewell and joins the loop thread, so no new events come after
    // this. The Generation increment then voids those already in the inbox.
    Client->Stop(Topics->Status(), "offline");
    Client.reset();
    ++Generation;
    if (wasConnected)
        Station.LogLine(QStringLiteral("MQTT: disconnected from %1.").arg(Broker()));
    Topics.reset();
    SetState(TState::Off, QStringLiteral("Off."));
}

void TMqttBridge::SetState(TState state, const QString& text)
{
    // A new text alone also emits, e.g. Retrying again with a longer retry delay.
    const bool changed = state != StateValue || text != StateTextValue;
    StateValue = state;
    StateTextValue = text;
    if (changed)
        emit StateChanged(state);
}

QString TMqttBridge::Broker() const
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(Host)).arg(Port);
}

void TMqttBridge::BrokerConnected(unsigned generation)
{
    // Work queued by a client that has since been replaced.
    if (generation != Generation)
        return;
    InOutage = false;
    Station.LogLine(QStringLiteral("MQTT: connected to %1.").arg(Broker()));
    SetState(TState::Connected, QStringLiteral("Connected to %1.").arg(Broker()));
    // After SetState: Publish sends only in the Connected state.
    PublishState();
}

void TMqttBridge::BrokerFailed(unsigned generation, const QString& reason, bool wasConnected, int retrySeconds)
{
    if (generation != Generation)
        return;
    // Nobody can renew or stop these any more.
    StopMovements(true);
    // A run of failures is logged once until BrokerConnected clears InOutage, while the state text
    // still shows each reason and retry delay.
    if (!InOutage) {
        InOutage = true;
        Station.LogLine(wasConnected ? QStringLiteral("MQTT: lost the broker at %1: %2; trying again.")
                                           .arg(Broker(), reason)
                                     : QStringLiteral("MQTT: cannot connect to %1: %2; trying again.")
                                           .arg(Broker(), reason));
    }
    SetState(TState::Retrying,
             QStringLiteral("Not connected: %1. Next try in %2 s.").arg(reason).arg(retrySeconds));
}

void TMqttBridge::HandOver(std::function<void()> work)
{
    // Only the push that finds the inbox empty posts a call, and DoHandedOverWork takes the whole
    // inbox. Three events before the engine thread runs therefore cost one call, and a push after
    // the swap posts a new one.
    bool first = false;
    {
        const std::lock_guard lock(InboxLock);
        first = Inbox.empty();
        Inbox.push_back(std::move(work));
    }
    // One wake-up for however much waits.
    if (first)
        QMetaObject::invokeMethod(this, "DoHandedOverWork", Qt::QueuedConnection);
}

void TMqttBridge::DoHandedOverWork()
{
    std::deque<std::function<void()>> work;
    {
        const std::lock_guard lock(InboxLock);
        // Swapped out under the lock and run outside it, so the network thread is never blocked
        // while the work runs.
        work.swap(Inbox);
    }
    for (const std::function<void()>& item : work)
        item();
}

void TMqttBridge::MessageArrived(unsigned generation, const std::string& topic, const QByteArray& payload)
{
    // Topics is checked too, because Refuse dereferences it.
    if (generation != Generation || !Topics)
        return;
    const TMqttTopicRoute route = Topics->RouteOf(topic);
    switch (route.Route) {
    case TMqttRoute::HomeAssistant:
        // Home Assistant came back and has forgotten what it was told.
        if (payload == "online")
            PublishDiscovery();
        return;
    case TMqttRoute::Unknown: return;
    case TMqttRoute::BadDevice: Refuse(topic, payload, QStringLiteral("the device ID must be a number from 1 to 255")); return;
    default: break;
    }
    // Each check in turn (announced device, parse, raw allowed, line up) publishes one refusal on
    // failure, and nothing goes to the station.
    if (!Announced(route.DeviceID)) {
        Refuse(topic, payload, QStringLiteral("device %1 is not one this station announces").arg(route.DeviceID));
        return;
    }
    const TMqttParsed parsed = ParseMqttCommand(route.Route, payload);
    if (!parsed.Command) {
        Refuse(topic, payload, parsed.Error);
        return;
    }
    if (parsed.Command->Action == TMqttAction::Raw && !RawFramesAllowed) {
        Refuse(topic, payload, QStringLiteral("raw frames are not allowed on this station (MQTTRawFrames=0)"));
        return;
    }
    if (!Station.IsConnected()) {
        Refuse(topic, payload, QStringLiteral("the station's line is not connected"));
        return;
    }
    Execute(route.DeviceID, *parsed.Command);
}

void TMqttBridge::Execute(uint8_t id, const TMqttCommand& command)
{
    switch (command.Action) {
    case TMqttAction::Move:
        // Up is positive here; the frame's tilt is positive down.
        if (command.Zoom != 0)
            Station.SendCommand(id, command.Zoom > 0 ? cmdZoomTele : cmdZoomWide, 0);
        else
            Station.SendPanTilt(id, command.Pan, -command.Tilt);
        // Each Move or Lens restarts the device's timer: a stream of commands keeps the dome
        // moving, and silence for TimeToLiveMs ends it with a stop.
        StartMovement(id, command.TimeToLiveMs);
        return;
    case TMqttAction::Lens:
        Station.SendCommand(id, command.Code, 0);
        StartMovement(id, command.TimeToLiveMs);
        return;
    case TMqttAction::Stop:
        // Stop, Preset and Position drop the timer first, so a later EndMovement cannot stop what
        // they began.
        Movements.erase(id);
        SendStop(id);
        return;
    case TMqttAction::Preset:
        Movements.erase(id);
        Station.SendCommand(id, command.Code, command.Number);
        return;
    case TMqttAction::Position:
        Movements.erase(id);
        if (command.PanDegrees)
            Station.SendSetPosition(id, TPositionAxis::Pan, PanLineValue(*command.PanDegrees));
        if (command.TiltDegrees)
            Station.SendSetPosition(id, TPositionAxis::Tilt, TiltLineValue(*command.TiltDegrees));
        if (command.ZoomFraction)
            Station.SendSetPosition(id, TPositionAxis::Zoom, ZoomLineValue(*command.ZoomFraction));
        return;
    // The answer arrives later through PositionReplied, which publishes it.
    case TMqttAction::Query: (void)Station.QueryPosition(id); return;
    case TMqttAction::Raw: (void)Station.SendRaw(command.Bytes); return;
    }
}

void TMqttBridge::StartMovement(uint8_t id, int timeToLiveMs)
{
    // A new id gets an empty slot here. The timer is made once and reused, and start restarts a
    // running single-shot.
    std::unique_ptr<QTimer>& timer = Movements[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer.get(), &QTimer::timeout, this, [this, id] { EndMovement(id); });
    }
    timer->start(timeToLiveMs);
}

void TMqttBridge::EndMovement(uint8_t id)
{
    // Erasing deletes the timer whose signal runs this; it is only later.
    const auto found = Movements.find(id);
    if (found == Movements.end())
        return;
    found->second.release()->deleteLater();
    Movements.erase(found);
    // With the line down the entry is only dropped.
    if (Station.IsConnected())
        SendStop(id);
}

void TMqttBridge::StopMovements(bool sendStops)
{
    // The ids are collected first because clear destroys the timers. Callers are never inside a
    // timer's signal, so that is allowed here.
    std::vector<uint8_t> moving;
    for (const auto& [id, timer] : Movements)
        moving.push_back(id);
    Movements.clear();
    // With sendStops false or the line down, the movements are only forgotten.
    if (!sendStops || !Station.IsConnected())
        return;
    for (const uint8_t id : moving)
        SendStop(id);
}

void TMqttBridge::SendStop(uint8_t id)
{
    const std::optional<uint8_t> repeated = Station.MovingDevice();
    // The repeater moves nothing or this very device: the operator's stop path handles it.
    if (!repeated || *repeated == id) {
        Station.SendOperatorStop(id);
        return;
    }
    // The repeater keeps another device going (the operator's, say): this
    // device's stop goes out as it is and leaves that movement alone.
    const bool pelcoD = Station.IsPelcoD();
    // A plain stop frame for this device, sent raw, and sent a second time only if the first send
    // succeeded and DoubleStop is on.
    TFrame frame{};
    BuildCommandFrame(frame, pelcoD, cmdStop, 0, id);
    const std::span<const uint8_t> bytes(frame.data(), FrameLength(pelcoD));
    if (Station.SendRaw(bytes) && Station.Options().DoubleStop)
        (void)Station.SendRaw(bytes);
}

void TMqttBridge::Refuse(const std::string& topic, const QByteArray& payload, const QString& reason)
{
    // At most 200 bytes of the payload are quoted, e.g. a 250-byte payload gives its first 200 and
    // truncated true.
    const QJsonObject answer{{QStringLiteral("error"), reason},
                             {QStringLiteral("topic"), QString::fromStdString(topic)},
                             {QStringLiteral("payload"), QString::fromUtf8(payload.left(kQuotedPayloadBytes))},
                             {QStringLiteral("truncated"), payload.size() > kQuotedPayloadBytes}};
    // Not retained, and like every publish dropped unless connected.
    Publish(Topics->Error(), QJsonDocument(answer).toJson(QJsonDocument::Compact), false);
}

void TMqttBridge::PublishState()
{
    // Retained "online" replaces the will's "offline".
    Publish(Topics->Status(), "online", true);
    PublishLine();
    for (const uint8_t id : Devices)
        PublishPosition(id);
    if (Running.Discovery)
        PublishDiscovery();
}

void TMqttBridge::PublishLine()
{
    if (!Topics)
        return;
    const TLineSettings& line = Station.LineSettings();
    // TCP lines report "host:port", other lines their port name.
    const QString port = line.Kind == TLineKind::TCP ? line.RemoteHost + QLatin1Char(':') + line.RemotePort : line.Port;
    const QJsonObject state{{QStringLiteral("connected"), Station.IsConnected()}, {QStringLiteral("port"), port}};
    Publish(Topics->Line(), QJsonDocument(state).toJson(QJsonDocument::Compact), true);
}

void TMqttBridge::PublishPosition(uint8_t id)
{
    if (!Topics || !Announced(id))
        return;
    const TDomePosition known = Station.KnownPosition(id);
    // With nothing known nothing is published, so the retained value already on the broker stays.
    if (!known.Pan && !known.Tilt && !known.Zoom)
        return;
    QJsonObject position;
    if (known.Pan)
        position.insert(QStringLiteral("pan"), Rounded(PanDegreesFromLine(*known.Pan)));
    if (known.Tilt)
        position.insert(QStringLiteral("tilt"), Rounded(TiltDegreesFromLine(*known.Tilt)));
    if (known.Zoom)
        position.insert(QStringLiteral("zoom"), Rounded(ZoomFractionFromLine(*known.Zoom) * 100.0));
    Publish(Topics->Position(id), QJsonDocument(position).toJson(QJsonDocument::Compact), true);
}

void TMqttBridge::PublishDiscovery()
{
    if (!Running.Discovery || !Topics)
        return;
    for (const uint8_t id : Devices) {
        const TDiscoveryMessage message = DiscoveryMessage(*Topics, id);
        Publish(message.Topic, message.Payload, true);
    }
}

void TMqttBridge::Publish(const std::string& topic, const QByteArray& payload, bool retain)
{
    // Anything published while Connecting or Retrying is lost. PublishState sends the retained set
    // again on each connection.
    if (Client && StateValue == TState::Connected)
        Client->Publish(topic, payload.toStdString(), retain);
}

bool TMqttBridge::Announced(uint8_t id) const
{
    // Requires Devices sorted ascending.
    return std::binary_search(Devices.begin(), Devices.end(), id);
}
