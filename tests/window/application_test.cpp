// The process around the window: exceptions escaping a handler, the
// termination signals, and the real program ending on SIGTERM.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "window/tformtarvik.h"
#include "gui/application.h"
#include "station/termination_signals.h"
#include "recording_desktop.h"
#include "support/spawned_process.h"
#include "support/station_options.h"
#include "support/temp_folder.h"

namespace {

TTarvikApplication& Application()
{
    return *static_cast<TTarvikApplication*>(QCoreApplication::instance());
}

TEST(Application, AnExceptionFromAHandlerIsReportedAndTheProgramGoesOn)
{
    auto desktop = std::make_shared<TRecordingDesktop>();
    Application().SetDesktop(desktop);
    bool laterHandlerRan = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("Access violation in a handler"); });
    QTimer::singleShot(10, [&] { laterHandlerRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return laterHandlerRan; }, 2000));
    Application().SetDesktop(nullptr);
    EXPECT_EQ(desktop->Errors, QStringList{QStringLiteral("Access violation in a handler")});
}

// The icon the desktop's menu shows is the window's too, and the desktop
// entry is named so that a Wayland desktop finds it.
TEST(Application, EveryWindowHasTheStationsIconAndDesktopEntry)
{
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    // A drawing, not an empty square: the corners are clear, the middle is not.
    const QImage image = icon.pixmap(256, 256).toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(128, 128)), 255);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "example.morwen.Tarvik");

    TFormTarvik form(std::make_shared<TRecordingDesktop>());
    form.TimerLoadSettings->stop();
    EXPECT_EQ(form.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_FALSE(form.windowIcon().isNull());
}

TEST(Application, ExceptionTexts)
{
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(std::runtime_error("disk full"))).toStdString(), "disk full");
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(std::runtime_error(""))).toStdString(), "An unexpected error occurred.");
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(42)).toStdString(), "An unexpected error occurred.");
}

TEST(TerminationSignals, EachSignalArrivesInTheEventLoop)
{
    TTerminationSignals terminationSignals;
    ASSERT_TRUE(terminationSignals.Installed());
    QList<int> received;
    QObject::connect(&terminationSignals, &TTerminationSignals::Received, [&](int number) { received.append(number); });
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        received.clear();
        ASSERT_EQ(::raise(number), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 2000));
        EXPECT_EQ(received, QList<int>{number});
    }
}

// The real program runs as a copy in a folder of the test's own: it saves
// its settings file beside its executable when it ends.
TEST(TarvikProcess, SigtermEndsItThroughTheOrdinaryTearDown)
{
    const TTempFolder folder;
    const std::string program = folder.CopyProgram(TARVIK_EXECUTABLE);
    for (const int number : {SIGTERM, SIGHUP}) {
        TSpawnedProcess tarvik;
        std::string error;
        ASSERT_TRUE(tarvik.Start(StationOptions(folder, program), error)) << error;
        ASSERT_TRUE(QTest::qWaitFor([&] { return tarvik.CatchesSignal(number); }, 10000)) << tarvik.Stderr();
        QTest::qWait(300);
        ASSERT_EQ(::kill(tarvik.ProcessId(), number), 0);
        // The exit status after a normal exit; -1 when killed by the signal
        // or still running.
        EXPECT_EQ(tarvik.Wait(10000), 0) << number << "\n" << tarvik.Stderr();
    }
    EXPECT_TRUE(std::filesystem::exists(folder.Path("tarvik.ini"))) << "the tear-down saves the settings";
}

} // namespace
