// tarvikd: the station without a screen. Qt Core only; its log goes to
// standard error, which the journal keeps.

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <span>
#include <string>

#include "common/program_info.h"
#include "common/settings_path.h"
#include "daemon/daemon_arguments.h"
#include "daemon/tarvik_daemon.h"
#include "station/termination_signals.h"
#include "transport/tipsocket.h"

namespace {

// The file the station program beside this one reads: beside it in a
// build, the user's configuration folder once installed.
std::string StationSettingsFile()
{
    // Keeps this executable's folder and swaps in the station's file name: "/opt/t/tarvikd"
    // becomes "/opt/t/tarvik". A path with no slash is left as it is.
    TSettingsPlace place = CurrentSettingsPlace();
    const size_t slash = place.ExecutablePath.rfind('/');
    if (slash != std::string::npos)
        place.ExecutablePath = place.ExecutablePath.substr(0, slash + 1) + "tarvik";
    return SettingsFileToLoad(place);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string error;
    // Argument errors exit with 2, apart from the 1 used for start-up failures once the arguments
    // are valid.
    const auto arguments = ParseDaemonArguments(std::span<char* const>(argv, static_cast<size_t>(argc)), error);
    if (!arguments) {
        std::fprintf(stderr, "tarvikd: %s\nTry 'tarvikd --help'.\n", error.c_str());
        return 2;
    }
    if (arguments->Help) {
        std::fputs(DaemonUsage().c_str(), stdout);
        return 0;
    }
    if (arguments->Version) {
        std::printf("tarvikd %.1f\n", ProgramVersion);
        return 0;
    }
    // An explicit --settings file wins; otherwise the station's file is used, and an empty result
    // stops start-up.
    const std::string settingsFile = arguments->SettingsFile.empty() ? StationSettingsFile() : arguments->SettingsFile;
    if (settingsFile.empty()) {
        std::fprintf(stderr, "tarvikd: no settings file is known; name one with --settings.\n");
        return 1;
    }

    // Help and version exit above, before Qt or the network layer is started.
    QCoreApplication application(argc, argv);
    if (!NetworkStartup()) {
        std::fprintf(stderr, "tarvikd: the network layer could not start.\n");
        return 1;
    }
    TTerminationSignals terminationSignals;
    TDaemon daemon(settingsFile, arguments->SaveState, stderr);
    if (!daemon.Start(error)) {
        std::fprintf(stderr, "tarvikd: %s.\n", error.c_str());
        return 1;
    }
    // SIGHUP calls Reload and any other reported signal calls Stop; the handler is connected only
    // after Start has succeeded.
    QObject::connect(&terminationSignals, &TTerminationSignals::Received, &daemon, [&daemon](int signalNumber) {
        if (signalNumber == SIGHUP)
            daemon.Reload();
        else
            daemon.Stop();
    });
    const int status = application.exec();
    // Pairs with the NetworkStartup above and runs once the event loop has returned.
    NetworkShutdown();
    return status;
}
