/*
 * Turns the arguments into TSniffOptions and writes the help text. The loop takes each name from
 * TCommandLine and fills the options. It counts sources and remembers whether --baud and
 * --probe-seconds appeared. The checks that combine options run only after the loop, so the order
 * of options on the line does not matter. The first problem stops parsing with a one-line reason
 * in `error`.
 */
#include "sniff_options.h"

#include "baud_probe.h"
#include "command_line.h"

#include <string_view>

bool ParseSniffOptions(std::span<const std::string> args, TSniffOptions& options, std::string& error)
{
    // Reset so a reused object keeps nothing from an earlier call and the defaults (2400 baud, 3
    // seconds) hold.
    options = TSniffOptions();
    // Checked before any parsing, so --help wins even next to a bad option.
    if (TCommandLine::AsksForHelp(args)) {
        options.Help = true;
        return true;
    }

    // Source keeps only the last one given, so the count is what catches "--port X --stdin" after
    // the loop.
    int sources = 0;
    bool baudGiven = false;
    bool probeGiven = false;
    TCommandLine line(args);
    while (line.Next()) {
        const std::string& name = line.Name();
        // Each helper returns false with `error` already set, so a caller only returns.
        const auto value = [&](std::string_view what, std::string& out) { return line.Value(what, out, error); };
        const auto once = [&](bool given) { return line.Once(given, error); };
        const auto flag = [&](bool& target) { return line.Flag(target, error); };

        if (name == "--port") {
            // A repeat is told by Port already holding text.
            if (!once(!options.Port.empty()) || !value("PORT", options.Port))
                return false;
            options.Source = TSniffOptions::TSource::Port;
            ++sources;
        } else if (name == "--file") {
            if (!once(!options.File.empty()) || !value("FILE", options.File))
                return false;
            // "--file -" means standard input, like --stdin, and still counts as one source.
            options.Source = options.File == "-" ? TSniffOptions::TSource::Stdin : TSniffOptions::TSource::File;
            ++sources;
        } else if (name == "--stdin") {
            // stdinGiven is fresh each time, so a second --stdin that Flag accepts raises
            // `sources` to 2 and is refused after the loop.
            bool stdinGiven = false;
            if (!flag(stdinGiven))
                return false;
            options.Source = TSniffOptions::TSource::Stdin;
            ++sources;
        } else if (name == "--baud") {
            std::string text;
            // "--baud auto" sets AutoBaud and leaves Baud at 2400; "--baud 9600" sets Baud; "0" or
            // "4000001" fails the range 1 to kMaxBaud.
            if (!once(baudGiven) || !value("RATE or auto", text))
                return false;
            baudGiven = true;
            if (text == "auto") {
                options.AutoBaud = true;
            } else if (!ParseWholeNumber(text, 1, TSniffOptions::kMaxBaud, options.Baud)) {
                // The bound in this message is written out and must follow kMaxBaud.
                error = "--baud must be a rate in baud from 1 to 4000000, or auto, not '" + text + "'";
                return false;
            }
        } else if (name == "--probe-seconds") {
            std::string text;
            if (!once(probeGiven) || !value("SECONDS", text))
                return false;
            probeGiven = true;
            if (!ParseWholeNumber(text, 1, TSniffOptions::kMaxProbeSeconds, options.ProbeSeconds)) {
                // The bound in this message is written out and must follow kMaxProbeSeconds.
                error = "--probe-seconds must be a whole number of seconds from 1 to 60, not '" + text + "'";
                return false;
            }
        } else if (name == "--json") {
            if (!flag(options.Json))
                return false;
        } else if (name.starts_with("-") && name != "-") {
            error = "unknown option '" + name + "'";
            return false;
        } else {
            error = "unexpected argument '" + name + "' (a port is given with --port, a file with --file)";
            return false;
        }
    }

    // More than one source is refused before the missing-source check, so each case gets its own
    // message.
    if (sources > 1) {
        error = "choose one of --port, --file and --stdin";
        return false;
    }
    if (sources == 0) {
        error = "choose what to read: --port PORT, --file FILE or --stdin";
        return false;
    }
    // Example: "--file cap.bin --baud 9600" is refused; when both options were given, the message
    // names --baud.
    if ((baudGiven || probeGiven) && options.Source != TSniffOptions::TSource::Port) {
        error = std::string(baudGiven ? "--baud" : "--probe-seconds") + " works only with --port";
        return false;
    }
    // Checked after the loop, so "--probe-seconds 5 --baud auto" is accepted in that order.
    if (probeGiven && !options.AutoBaud) {
        error = "--probe-seconds works only with --baud auto";
        return false;
    }
    return true;
}

std::string SniffUsage()
{
    // Builds the comma-separated list from kProbeRates, so the help names exactly the rates tried.
    std::string rates;
    for (const uint32_t rate : kProbeRates)
        rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
    // The defaults and ranges in this text are written by hand and must follow TSniffOptions.
    return R"(Usage: tarvik-sniff (--port PORT [--baud RATE|auto] | --file FILE | --stdin) [OPTIONS]

Shows what travels on a Pelco-D/Pelco-P bus: one line per frame with the time
(milliseconds), the bytes, the protocol, the device ID and the command with
its values, for every standard and extended command. Frames with a bad
checksum or a missing Pelco-P footer are shown with the reason; bytes that
make no frame are shown on lines of their own. It only listens: nothing is
ever written to the port.

What to read (choose one):
  --port PORT      A serial port: COM<n> (COM1 is /dev/ttyS0) or a device
                   path such as /dev/ttyUSB0 or /dev/serial/by-id/... It is
                   opened for this program alone, 8N1, no flow control, DTR
                   and RTS off. Your user must be in the dialout group.
  --file FILE      A capture file holding the bytes as they were on the
                   line; "-" reads standard input.
  --stdin          Standard input, for example from another program.

Line speed (with --port only):
  --baud RATE      The rate in baud, any the port takes (default 2400).
  --baud auto      Try )" + rates + R"(
                   baud in turn and settle on the one that gives valid
                   frames (at once when three come without noise). The
                   frames read while trying that rate are shown too. When no
                   rate gives any, it starts over until stopped.
  --probe-seconds N  How long to listen at each rate with --baud auto
                   (1 to 60, default 3).

Output:
  --json           One JSON object a line instead of text: "type" is
                   "frame" (with "valid", "checksum_ok", "footer_ok",
                   "fault", "protocol", "id", "address", "command", "name",
                   "parameters", "text") or "stray" (with "count"); "time"
                   is the local time in ISO 8601 with milliseconds.
  -h, --help       Show this help.

Frames are cut out by their start byte (0xFF: Pelco-D, 7 bytes; 0xA0:
Pelco-P, 8 bytes). A candidate that fails its checksum or footer is reported
as a bad frame, unless a valid frame begins inside it: then the bytes before
that frame are stray. When the line is quiet for half a second, or the input
ends, what is left is reported as it stands.

It ends on Ctrl+C (SIGINT), SIGTERM or the end of the file or input, and
prints a summary on standard error: frames, bad checksums, missing footers
and stray bytes.

Exit status: 0 when stopped or at the end of the input, 1 when the port goes
away or the output cannot be written, 2 for a bad option or value and for a
port or file that cannot be opened or set up.
)";
}
