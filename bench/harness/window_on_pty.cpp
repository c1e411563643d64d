/*
 * Brings up the station's window in this process against a pseudo-terminal, and wraps a bench body
 * in the Qt application it needs.
 */
#include "harness/window_on_pty.h"

#include <QTest>

#include <stdexcept>

#include "gui/application.h"
#include "harness/arguments.h"

namespace {

constexpr int kStartMs = 20000;

} // namespace

TWindowOnPty::TWindowOnPty()
{
    Files.Write("tarvik.ini", "[Settings]\nPort=" + Line.SlavePath() + "\nPortSpeed=921600\nSocketMode=0\nConnected=1\n");
    Window = std::make_unique<TFormTarvik>(Answers);
    // Set before the wait below lets the event loop run.
    Window->SettingsPlace = TSettingsPlace{Files.Path("tarvik"), Files.Path("config"), Files.Path("home")};
    if (!QTest::qWaitFor([this] { return Window->isVisible(); }, kStartMs) || !QTest::qWaitForWindowExposed(Window.get()))
        throw std::runtime_error("the window did not show itself");
    if (!Window->SerialPort.IsOpen())
        throw std::runtime_error("the window did not connect to " + Line.SlavePath() + ":\n" + Log());
}

TWindowOnPty::~TWindowOnPty()
{
    // Explicit, so the window closes its port and saves before the other members go.
    Window.reset();
}

std::string TWindowOnPty::Log() const
{
    return Window->Memo->Lines().join(QLatin1Char('\n')).toStdString();
}

int RunInApplication(const char* program, int (*body)(const TArguments&), int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name; the bench's own arguments go to RunBench, which runs while
    // the application object is alive.
    int qtArgc = 1;
    TTarvikApplication application(qtArgc, argv);
    return RunBench(program, body, argc, argv);
}
