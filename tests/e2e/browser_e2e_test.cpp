#include "station_harness.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <filesystem>

// The control page in a real browser: Debian's Chromium driven by
// playwright-core (browser_driver.mjs) against the tarvik binary, with
// tarvik-sim checking what reaches the line after each click.

namespace {

using namespace e2e;

constexpr const char* kChromium = "/usr/bin/chromium";
// Starting Chromium on a busy two-core machine takes seconds.
constexpr int kBrowserMs = 30000;

// browser_driver.mjs: one JSON request a line in, one JSON answer a line out.
class TBrowser {
public:
    [[nodiscard]] bool Start(std::string& error)
    {
        const std::string driver = std::string(TARVIK_E2E_DIR) + "/browser_driver.mjs";
        // A test killed by CTest sends the driver SIGTERM, on which
        // playwright closes the browser it started.
        if (!Process.Start({{TARVIK_NODE, driver}, {}, TARVIK_E2E_DIR, SIGTERM}, error))
            return false;
        const std::optional<QJsonObject> ready = Answer(kBrowserMs);
        if (!ready || !(*ready)["ready"].toBool()) {
            error = "the browser did not start:\n" + Diagnostics();
            return false;
        }
        return true;
    }

    // Sends one request; its answer, or an object with "ok" false.
    QJsonObject Do(const QJsonObject& request)
    {
        const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
        if (!Process.WriteLine(line.toStdString()))
            return {{"ok", false}, {"error", "the driver is gone"}};
        const std::optional<QJsonObject> answer = Answer(kBrowserMs);
        return answer ? *answer : QJsonObject{{"ok", false}, {"error", "no answer in time"}};
    }

    // Closes the browser the orderly way; the destructor kills what is left.
    int Quit()
    {
        [[maybe_unused]] const bool sent = Process.WriteLine(R"({"do":"quit"})");
        Process.CloseStdin();
        return Process.Wait(kBrowserMs);
    }

    std::string Diagnostics() { return Process.TranscriptText() + Process.Stderr(); }

private:
    std::optional<QJsonObject> Answer(int timeoutMs)
    {
        const std::optional<std::string> line = Process.ReadLine(timeoutMs);
        if (!line)
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*line));
        return document.isObject() ? std::optional(document.object()) : std::nullopt;
    }

    TSpawnedProcess Process;
};

// A station behind the password "operator" / "dome-7", connected to a
// simulator over TCP, its panel on a free loopback port, and a browser.
class ControlPageInChromium : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kChromium))
            << kChromium << " is missing: scripts/install-deps.sh installs the chromium package";
        ASSERT_TRUE(std::filesystem::exists(std::string(TARVIK_E2E_DIR) + "/node_modules/playwright-core/package.json"))
            << "playwright-core is not installed in tests/e2e: scripts/install-deps.sh runs npm ci there";
        std::string error;
        ASSERT_TRUE(Simulator.StartTcp(error)) << error;
        HttpPort = FreeLoopbackPort();
        TSettings settings = ConnectedSettings(Simulator, true, true, HttpPort);
        SetKey(settings, "Authenticate", "1");
        SetKey(settings, "AuthenticateUser", "operator");
        SetKey(settings, "AuthenticatePass", "dome-7");
        Station.WriteSettings(settings);
        ASSERT_TRUE(Station.Start(error)) << error;
        ASSERT_TRUE(Simulator.WaitForEvent("connected", kStartMs)) << Diagnostics();
        ASSERT_TRUE(WaitForListener(HttpPort, kStartMs)) << Diagnostics();
        ASSERT_TRUE(WaitUntilStationSends(Simulator, HttpPort, true, 1,
                                          std::pair{std::string("operator"), std::string("dome-7")}, error))
            << error << Diagnostics();
        ASSERT_TRUE(Browser.Start(error)) << error;
    }

    std::string Diagnostics()
    {
        return "\nsimulator:\n" + Simulator.Diagnostics() + "station:\n" + Station.Diagnostics() + "browser:\n" +
               Browser.Diagnostics();
    }

    // Members end in reverse order: the browser, then the station, then the simulator.
    TSimulator Simulator;
    TStation Station;
    TBrowser Browser;
    uint16_t HttpPort = 0;
};

TEST_F(ControlPageInChromium, LogInClickAndSeeTheFramesWhileAWrongPasswordReachesNothing)
{
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(HttpPort);
    const QJsonObject opened = Browser.Do({{"do", "open"}, {"url", address}, {"user", "operator"}, {"password", "dome-7"}});
    ASSERT_TRUE(opened["ok"].toBool()) << opened["error"].toString().toStdString() << Diagnostics();
    EXPECT_EQ(opened["status"].toInt(), 200);
    // The Browser folds the blanks of the server name in the title.
    EXPECT_EQ(opened["title"].toString().toStdString(), "Tarvik 5.6 (Server) MORWEN 2011");

    // The page's own defaults: device ID 1, speed 32.
    const std::string panRight = ExpectedFrame(true, 2, 1, 32);
    const std::string stop = ExpectedFrame(true, 0, 1, 0);
    const std::string setPreset3 = ExpectedFrame(true, 15, 1, 3);
    std::string failure;

    QJsonObject clicked = Browser.Do({{"do", "click"}, {"button", QStringLiteral("\u2192")}});
    ASSERT_TRUE(clicked["ok"].toBool()) << clicked["error"].toString().toStdString() << Diagnostics();
    EXPECT_EQ(clicked["status"].toInt(), 200);
    EXPECT_TRUE(Simulator.WaitForFrame(panRight, stop, kFrameMs, failure)) << "after \u2192: " << failure << Diagnostics();

    clicked = Browser.Do({{"do", "click"}, {"button", "X"}});
    ASSERT_TRUE(clicked["ok"].toBool()) << clicked["error"].toString().toStdString() << Diagnostics();
    EXPECT_TRUE(Simulator.WaitForFrame(stop, panRight, kFrameMs, failure)) << "after X: " << failure << Diagnostics();
    // The page takes the command out of its address and keeps the rest.
    EXPECT_TRUE(clicked["url"].toString().endsWith(QStringLiteral("/?id=1&speed=32&pm=0&cp=90")))
        << clicked["url"].toString().toStdString();

    // Back loads the page of the pan again, and Reload that page once more:
    // neither may start the pan again, which the repeater would keep going.
    for (const char* step : {"back", "reload"}) {
        const QJsonObject loaded = Browser.Do({{"do", step}});
        ASSERT_TRUE(loaded["ok"].toBool()) << step << ": " << loaded["error"].toString().toStdString() << Diagnostics();
        EXPECT_EQ(loaded["status"].toInt(), 200) << step;
        EXPECT_EQ(loaded["url"].toString().indexOf(QStringLiteral("cmd=")), -1) << loaded["url"].toString().toStdString();
        EXPECT_TRUE(Simulator.ExpectSilence(kSilenceMs, failure)) << "after " << step << ": " << failure << Diagnostics();
    }

    const QJsonObject checked = Browser.Do({{"do", "check"}, {"radio", "Set"}});
    ASSERT_TRUE(checked["ok"].toBool()) << checked["error"].toString().toStdString() << Diagnostics();
    clicked = Browser.Do({{"do", "click"}, {"button", "3"}});
    ASSERT_TRUE(clicked["ok"].toBool()) << clicked["error"].toString().toStdString() << Diagnostics();
    EXPECT_NE(clicked["url"].toString().indexOf("pm=1"), -1) << clicked["url"].toString().toStdString();
    EXPECT_TRUE(Simulator.WaitForFrame(setPreset3, stop, kFrameMs, failure))
        << "after Set and 3: " << failure << Diagnostics();
    EXPECT_TRUE(Simulator.ExpectSilence(kSilenceMs, failure)) << failure << Diagnostics();

    // A wrong password, even with a command in the address, is refused and
    // nothing reaches the line.
    const QJsonObject refused = Browser.Do({{"do", "open"},
                                            {"url", address + "?id=1&speed=32&pm=0&cp=90&cmd=2&preset=0"},
                                            {"user", "operator"},
                                            {"password", "dome-8"}});
    ASSERT_TRUE(refused["ok"].toBool()) << refused["error"].toString().toStdString() << Diagnostics();
    EXPECT_EQ(refused["status"].toInt(), 401);
    EXPECT_TRUE(Simulator.ExpectSilence(kSilenceMs, failure)) << "after the wrong password: " << failure << Diagnostics();

    EXPECT_EQ(Browser.Quit(), 0) << Diagnostics();
    EXPECT_EQ(Station.Terminate(), 0) << Diagnostics();
}

TEST_F(ControlPageInChromium, AnotherSitesPageGetsNothingOntoTheLineWhileThePanelStillDrivesIt)
{
    // The Browser holds the panel's credentials, as an operator's does after
    // a login: without the refusal each request would be let in.
    const QString panel = QStringLiteral("http://127.0.0.1:%1/").arg(HttpPort);
    const QJsonObject attacked =
        Browser.Do({{"do", "attack"}, {"panel", panel}, {"user", "operator"}, {"password", "dome-7"}});
    ASSERT_TRUE(attacked["ok"].toBool()) << attacked["error"].toString().toStdString() << Diagnostics();
    const QJsonArray statuses = attacked["statuses"].toArray();
    EXPECT_EQ(statuses.size(), 3) << QJsonDocument(attacked).toJson().toStdString();
    // Chromium hides the answer to an image that is no image (its opaque
    // response blocking); the line's silence below tells what it was.
    for (const QJsonValue& status : statuses) {
        const bool blockedImage = status.isString() && status.toString().contains(QStringLiteral("cmd=2:")) &&
                                  status.toString().contains(QStringLiteral("ERR_BLOCKED_BY_ORB"));
        EXPECT_TRUE(status.toInt() == 403 || blockedImage) << QJsonDocument(attacked).toJson().toStdString();
    }
    std::string failure;
    EXPECT_TRUE(Simulator.ExpectSilence(kSilenceMs, failure)) << "after the other site's page: " << failure << Diagnostics();

    const QJsonObject opened = Browser.Do({{"do", "open"}, {"url", panel}, {"user", "operator"}, {"password", "dome-7"}});
    ASSERT_TRUE(opened["ok"].toBool()) << opened["error"].toString().toStdString() << Diagnostics();
    EXPECT_EQ(opened["status"].toInt(), 200);
    const QJsonObject clicked = Browser.Do({{"do", "click"}, {"button", QStringLiteral("\u2192")}});
    ASSERT_TRUE(clicked["ok"].toBool()) << clicked["error"].toString().toStdString() << Diagnostics();
    EXPECT_EQ(clicked["status"].toInt(), 200);
    EXPECT_TRUE(Simulator.WaitForFrame(ExpectedFrame(true, 2, 1, 32), ExpectedFrame(true, 0, 1, 0), kFrameMs, failure))
        << "after \u2192 on the panel's own page: " << failure << Diagnostics();

    EXPECT_EQ(Browser.Quit(), 0) << Diagnostics();
    EXPECT_EQ(Station.Terminate(), 0) << Diagnostics();
}

} // namespace
