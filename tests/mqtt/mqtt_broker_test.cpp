// The broker's side of things: it vanishes and comes back, it speaks TLS,
// it refuses a password.

#include "mqtt/bridge_fixture.h"

namespace {

TEST_F(TBridgeTest, ABrokerThatDiesStopsTheMovementAndOnItsReturnAllIsRestored)
{
    StartBroker();
    ASSERT_NO_FATAL_FAILURE(StartStation(Settings()));
    // The third field is the time to live in seconds, so on its own this movement would run for 10
    // s.
    ASSERT_TRUE(Publish("2/move", "left 20 10"));
    EXPECT_EQ(Received(7), "FF 02 00 04 14 00 1A");

    // Ten seconds to live: only the lost connection can explain a stop now.
    Broker->Kill();
    const std::string twoStops = "FF 02 00 00 00 00 02 FF 02 00 00 00 00 02";
    EXPECT_TRUE(ReceivedUntil(twoStops, 8000).ends_with(twoStops));
    EXPECT_TRUE(WaitForLog("MQTT: lost the broker at 127.0.0.1:"));
    // While the broker is gone, the bridge keeps retrying rather than switching off.
    EXPECT_EQ(Bridge->State(), TMqttBridge::TState::Retrying);

    // A fresh broker knows nothing: the station subscribes again and
    // republishes what it keeps retained, within its back-off.
    Broker->Restart();
    // Two "connected to" lines: the one from StartStation and the reconnection. The 30 s wait
    // leaves room for the back-off between tries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogCount("MQTT: connected to") == 2; }, 30000));
    TMqttWatcher watcher(*Broker, {std::string(kPrefix) + "status", std::string(kPrefix) + "line"});
    EXPECT_EQ(WaitForPayloads(watcher, std::string(kPrefix) + "status", 1), std::vector<std::string>{"online"});
    EXPECT_EQ(WaitForPayloads(watcher, std::string(kPrefix) + "line", 1).size(), 1u);
    ASSERT_TRUE(Publish("2/preset/goto", "5"));
    EXPECT_EQ(Received(7), "FF 02 00 07 00 05 0E");
    // One line for the whole outage, however many tries it took.
    EXPECT_EQ(LogCount("MQTT: lost the broker"), 1);
    // Failed tries during the outage add no "cannot connect" line either.
    EXPECT_EQ(LogCount("MQTT: cannot connect"), 0);
}

TEST_F(TBridgeTest, TLSWithTheTestCA)
{
    TBrokerOptions options;
    options.TLS = true;
    StartBroker(options);
    TMqttSettings settings = Settings();
    // The broker's own CA file from CAFile(). StartStation then requires the "connected to" log
    // line.
    settings.CAFile = QString::fromStdString(Broker->CAFile());
    ASSERT_NO_FATAL_FAILURE(StartStation(settings));
    ASSERT_TRUE(Publish("1/preset/goto", "5"));
    EXPECT_EQ(Received(7), "FF 01 00 07 00 05 0D");
}

TEST_F(TBridgeTest, TLSWithoutTheCAIsNoConnection)
{
    TBrokerOptions options;
    options.TLS = true;
    StartBroker(options);
    // Applies the settings directly rather than through StartStation, which would assert a
    // connection that must not happen here.
    Bridge->Apply(Settings());
    ASSERT_TRUE(WaitForLog("MQTT: cannot connect to 127.0.0.1:")) << Log.join('\n').toStdString();
    EXPECT_EQ(LogCount("MQTT: connected"), 0);
}

TEST_F(TBridgeTest, WrongCredentialsAreRefusedWithAClearLineOnce)
{
    TBrokerOptions options;
    // Users are given as "name:password"; the bridge below sends the wrong password.
    options.Users = {"operator:right-one"};
    StartBroker(options);
    TMqttSettings settings = Settings();
    settings.User = QStringLiteral("operator");
    settings.Password = QStringLiteral("wrong-one");
    Bridge->Apply(settings);
    ASSERT_TRUE(WaitForLog("MQTT: cannot connect to 127.0.0.1:")) << Log.join('\n').toStdString();
    EXPECT_EQ(LogCount("refused the user name or password"), 1) << Log.join('\n').toStdString();
    // The second try failed too (its wait doubled), and said nothing more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bridge->StateText().contains("Next try in 2 s"); }, 20000))
        << Bridge->StateText().toStdString();
    // After both failed tries, the log still holds a single MQTT line: the first refusal.
    EXPECT_EQ(LogCount("MQTT:"), 1) << Log.join('\n').toStdString();

    settings.Password = QStringLiteral("right-one");
    // StartStation applies the corrected password and waits for the connection; this time it also
    // connects the line.
    ASSERT_NO_FATAL_FAILURE(StartStation(settings));
    ASSERT_TRUE(Publish("1/preset/goto", "2"));
    EXPECT_EQ(Received(7), "FF 01 00 07 00 02 0A");
}

TEST_F(TBridgeTest, SettingsThatCannotWorkAreSaidInOneLine)
{
    StartBroker();
    // Each case breaks one setting of an otherwise working set.
    const struct {
        void (*Change)(TMqttSettings&);
        const char* Line;
    } cases[] = {
        {[](TMqttSettings& s) { s.Host.clear(); }, "MQTT: no broker host is set; the bridge stays off."},
        {[](TMqttSettings& s) { s.Port = "0"; }, "MQTT: the port \"0\" is not a number from 1 to 65535; the bridge stays off."},
        {[](TMqttSettings& s) { s.BaseTopic = "a/#"; }, "MQTT: the base topic \"a/#\" cannot be used in topics; the bridge stays off."},
        {[](TMqttSettings& s) { s.StationName = "a/b"; }, "MQTT: the station name \"a/b\" cannot be one topic level; the bridge stays off."},
        {[](TMqttSettings& s) { s.Devices = "1,x"; },
         "MQTT: in the device list, \"x\" is not a device ID from 1 to 255 or a range of them; the bridge stays off."},
        {[](TMqttSettings& s) { s.CAFile = "/nonexistent/ca.pem"; }, "MQTT: the TLS files cannot be used"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so exactly one log line is checked per broken setting.
        Log.clear();
        TMqttSettings settings = Settings();
        c.Change(settings);
        Bridge->Apply(settings);
        ASSERT_EQ(Log.size(), 1) << c.Line;
        // A prefix check, since the TLS case gives only the start of its line.
        EXPECT_TRUE(Log[0].startsWith(c.Line)) << Log[0].toStdString();
        // Each refusal leaves the bridge Off rather than retrying.
        EXPECT_EQ(Bridge->State(), TMqttBridge::TState::Off);
    }
}

} // namespace
