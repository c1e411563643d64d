// The MQTT tab: the bridge joins the broker from the settings file and from
// the Test button, and a command published by an outside client reaches the
// window's line.

#include <QTest>

#include "common/ini_file.h"
#include "station_fixture.h"
#include "support/mosquitto_broker.h"

namespace {

class MqttTabTest : public StationTest {
protected:
    [[nodiscard]] bool WaitForState(const char* text)
    {
        return QTest::qWaitFor([&] { return Form->LabelMqttState->text().contains(QLatin1String(text)); }, 20000);
    }

    // The line's bytes while the window's event loop runs.
    [[nodiscard]] std::string ReceivedWhileRunning(size_t count)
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

    TMosquittoBroker Broker;
};

TEST_F(MqttTabTest, JoinsFromTheSettingsFileAndDrivesTheWindowsLine)
{
    WriteFileText(IniPath(), "[Settings]\r\nMQTT=1\r\nMQTTHost=127.0.0.1\r\nMQTTPort=" + std::to_string(Broker.Port()) +
                                 "\r\nMQTTStation=desk\r\nMQTTDevices=1,4\r\n");
    Open();
    ASSERT_NO_FATAL_FAILURE(ConnectSerial());
    ASSERT_TRUE(WaitForState("Connected to 127.0.0.1:")) << Form->LabelMqttState->text().toStdString();
    EXPECT_TRUE(Form->CheckBoxMqtt->isChecked());
    EXPECT_EQ(Form->EditMqttDevices->text(), "1,4");

    ASSERT_TRUE(Broker.Publish("tarvik/desk/4/move", "right 20"));
    EXPECT_EQ(ReceivedWhileRunning(7), "FF 04 00 02 14 00 1A");
    ASSERT_TRUE(Broker.Publish("tarvik/desk/4/command", R"({"action":"preset","op":"goto","number":3})"));
    // The movement's repeats may come first; the preset ends it.
    std::string seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<uint8_t> more = Pty.ReadMaster(256, 0);
            if (!more.empty())
                seen += Hex(more) + " ";
            return seen.find("FF 04 00 07 00 03 0E") != std::string::npos;
        },
        10000))
        << seen;
    EXPECT_TRUE(Form->Memo->Lines().join('\n').contains("MQTT: connected to 127.0.0.1:"));

    Close();
    // Written back after the engine's older keys, in their order.
    const std::string text = ReadFileText(IniPath());
    const size_t https = text.find("ServerHTTPSKey=");
    const size_t mqtt = text.find("MQTT=1\r\nMQTTHost=127.0.0.1\r\nMQTTPort=");
    ASSERT_NE(mqtt, std::string::npos) << text;
    EXPECT_LT(https, mqtt);
    EXPECT_NE(text.find("MQTTStation=desk\r\nMQTTDevices=1,4\r\nMQTTDiscovery=0\r\nMQTTRawFrames=0\r\n"), std::string::npos)
        << text;
}

TEST_F(MqttTabTest, TheTestButtonJoinsWithWhatTheTabShows)
{
    Open();
    EXPECT_FALSE(Form->CheckBoxMqtt->isChecked());
    EXPECT_EQ(Form->LabelMqttState->text(), "Off.");
    Form->EditMqttHost->setText(QStringLiteral("127.0.0.1"));
    // Nothing listens on port 1: refused at once.
    Form->EditMqttPort->setText(QStringLiteral("1"));
    Form->EditMqttStation->setText(QStringLiteral("desk"));
    QTest::mouseClick(Form->ButtonMqttTest, Qt::LeftButton);
    EXPECT_TRUE(Form->CheckBoxMqtt->isChecked());
    ASSERT_TRUE(WaitForState("Not connected:")) << Form->LabelMqttState->text().toStdString();

    Form->EditMqttPort->setText(QString::number(Broker.Port()));
    QTest::mouseClick(Form->ButtonMqttTest, Qt::LeftButton);
    ASSERT_TRUE(WaitForState("Connected to 127.0.0.1:")) << Form->LabelMqttState->text().toStdString();
}

} // namespace
