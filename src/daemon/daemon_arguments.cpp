/*
 * Turns tarvikd's command line into a TDaemonArguments, or stops at the first bad argument with a
 * one-line error. It also supplies the usage text. Flags only set fields; what Help or Version
 * lead to is left to the caller.
 */
#include "daemon/daemon_arguments.h"

#include <string_view>

std::optional<TDaemonArguments> ParseDaemonArguments(std::span<char* const> arguments, std::string& error)
{
    TDaemonArguments parsed;
    // Index 0 holds the program's own name, so parsing starts at 1.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            parsed.Help = true;
        } else if (argument == "--version") {
            parsed.Version = true;
        } else if (argument == "--save-state") {
            parsed.SaveState = true;
        } else if (argument == "--settings" || argument.starts_with("--settings=")) {
            std::string_view value;
            if (argument == "--settings") {
                if (i + 1 >= arguments.size()) {
                    error = "--settings needs a file";
                    return std::nullopt;
                }
                // The pre-increment takes the next argument as the file and makes the loop skip
                // it, so "--settings --help" names a file called "--help".
                value = arguments[++i];
            } else {
                value = argument.substr(std::string_view("--settings=").size());
            }
            // An empty value, as in "--settings=" or "--settings ''", is refused rather than
            // falling back to the default file.
            if (value.empty()) {
                error = "--settings needs a file";
                return std::nullopt;
            }
            parsed.SettingsFile = std::string(value);
        } else {
            error = "unknown argument '" + std::string(argument) + "'";
            return std::nullopt;
        }
    }
    return parsed;
}

std::string DaemonUsage()
{
    return "Usage: tarvikd [--settings FILE] [--save-state]\n"
           "The Tarvik station without a screen: drives the line its settings name and serves\n"
           "its web panel, writing its log to standard error.\n"
           "\n"
           "  --settings FILE  the settings file (default: the one the station uses,\n"
           "                   ~/.config/tarvik/tarvik.ini for an installed one)\n"
           "  --save-state     write the station's own keys back to the file on exit,\n"
           "                   keeping every other key\n"
           "  --help           this text\n"
           "  --version        the version\n"
           "\n"
           "SIGTERM and SIGINT stop it; SIGHUP reads the settings file again.\n";
}
