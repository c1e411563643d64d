// The end of the desktop session told from a checkpoint, with the real
// window, its HTTP server running, and the application's own event loop.

#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <functional>

#include "common/ini_file.h"
#include "gui/session_end.h"
#include "station_fixture.h"

namespace {

TEST(SessionRequests, OnlyTheQuitThatFollowsALogOffEndsTheStation)
{
    EXPECT_FALSE(EndsTheStation(TSessionRequest::CommitData));
    EXPECT_FALSE(EndsTheStation(TSessionRequest::SaveState));
    EXPECT_TRUE(EndsTheStation(TSessionRequest::Quit));
}

class SessionEndTest : public StationTest {
protected:
    void SetUp() override
    {
        Open();
        Form->ComboBoxLocalAddress->setCurrentIndex(Form->ComboBoxLocalAddress->findText(QStringLiteral("127.0.0.1")));
        Form->EditLocalPort->setText(QStringLiteral("0"));
        Form->CheckBoxServer->setChecked(true);
        ASSERT_TRUE(Form->ServerSocket);
        // Wired as the program wires it.
        QObject::connect(&Session, &TSessionEnd::Ended, Form.get(), &TFormTarvik::WMQueryEndSession);
        QObject::connect(&Session, &TSessionEnd::Ended, [this] { ++Ended; });
    }

    // Runs the application's event loop until something ends it; `step`
    // runs first inside it. A loop nothing ends within `ms` gives kStillRunning.
    static int RunLoop(const std::function<void()>& step, int ms)
    {
        QTimer::singleShot(0, step);
        QTimer stillRunning;
        stillRunning.setSingleShot(true);
        QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
        stillRunning.start(ms);
        return QCoreApplication::exec();
    }

    static constexpr int kStillRunning = 77;

    TSessionEnd Session{*static_cast<QGuiApplication*>(QCoreApplication::instance())};
    int Ended = 0;
};

// "Save session" asks the station to commit its data and save its state, as
// the first step of a log-off does; the session goes on, and so does the station.
TEST_F(SessionEndTest, ACheckpointLeavesTheStationRunning)
{
    auto* application = static_cast<QGuiApplication*>(QCoreApplication::instance());
    QSessionManager* manager = application->findChild<QSessionManager*>();
    ASSERT_NE(manager, nullptr);
    const int result = RunLoop([&] {
        emit application->commitDataRequest(*manager);
        emit application->saveStateRequest(*manager);
    }, 1000);
    EXPECT_EQ(result, kStillRunning);
    EXPECT_EQ(Ended, 0);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->ServerSocket);
    EXPECT_TRUE(Desktop->Questions.isEmpty());
}

// At the end of a log-off the session manager tells the station to die,
// which Qt delivers as the application's termination: the same event that
// QCoreApplication::quit() sends through the platform. The station closes
// without the close question and saves its settings as at any closing.
TEST_F(SessionEndTest, TheEndOfTheSessionClosesWithoutTheQuestion)
{
    Form->EditID->setText(QStringLiteral("42"));
    const int result = RunLoop([] { QCoreApplication::quit(); }, 10000);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Ended, 1);
    EXPECT_TRUE(Desktop->Questions.isEmpty()) << Desktop->Questions.join(QLatin1Char('\n')).toStdString();
    Close();
    const TIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("Settings", "ID", ""), "42");
    EXPECT_EQ(saved.ReadString("Settings", "ServerHTTP", ""), "1");
}

} // namespace
