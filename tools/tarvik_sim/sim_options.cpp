/*
 * Turns the arguments after the program name into a TSimOptions in one pass over them through
 * TCommandLine, and builds the --help text. Each option has its own branch, which checks that it
 * comes only once, reads its value and validates that value. The rules that tie options together
 * are checked after the loop, so options may come in any order. Video settings collect in a local
 * TVideoSettings and reach the result only when --video was given. On any failure the function
 * stops at once and puts a one-line reason in `error`.
 */
#include "sim_options.h"

#include "command_line.h"

#include <arpa/inet.h>

#include <charconv>
#include <sstream>
#include <string_view>

namespace {

bool ParseTcpEndpoint(const std::string& text, TIPEndpoint& endpoint, std::string& error)
{
    // The last colon is taken, so only the text after it is read as the port.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        error = "--tcp needs HOST:PORT, for example 127.0.0.1:4001, not '" + text + "'";
        return false;
    }
    const std::string host = text.substr(0, colon);
    const std::string_view portText = std::string_view(text).substr(colon + 1);
    uint32_t port = 0;
    // Port 0 passes here on purpose: per the help text, the listener then picks a free port.
    if (!ParseWholeNumber(portText, 0, 65535, port)) {
        error = "--tcp: the port must be a number from 0 to 65535, not '" + std::string(portText) + "'";
        return false;
    }
    in_addr address{};
    // inet_pton reads only numeric addresses, so the one host name allowed is mapped to its
    // address here. The error message still quotes what the user typed.
    const std::string dotted = host == "localhost" ? "127.0.0.1" : host;
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
        error = "--tcp: '" + host + "' is not an IPv4 address such as 127.0.0.1";
        return false;
    }
    // inet_pton leaves s_addr in network byte order, which is the order IsLoopbackAddress expects.
    if (!IsLoopbackAddress(address.s_addr)) {
        error = "--tcp: " + host +
                " is not a loopback address; this tool is for loopback use and listens only on 127.0.0.0/8";
        return false;
    }
    // The address is stored still in network byte order. The port is a host-order value that the
    // range check above keeps within uint16_t.
    endpoint.IPAddress = address.s_addr;
    endpoint.Port = static_cast<uint16_t>(port);
    return true;
}

// Splits at the first 'x' or 'X', checks each side against the TVideoSettings limits and then
// requires both to be even. Example: "1280x720" gives 1280 and 720. "1281x720" passes the range
// checks but fails the even test. "1280" has no separator. Any failure leaves `video` unchanged,
// because the fields are written only after every check passes.
bool ParseVideoSize(const std::string& text, TVideoSettings& video, std::string& error)
{
    const size_t x = text.find_first_of("xX");
    uint32_t width = 0;
    uint32_t height = 0;
    if (x == std::string::npos ||
        !ParseWholeNumber(std::string_view(text).substr(0, x), TVideoSettings::kMinSide, TVideoSettings::kMaxWidth,
                          width) ||
        !ParseWholeNumber(std::string_view(text).substr(x + 1), TVideoSettings::kMinSide, TVideoSettings::kMaxHeight,
                          height) ||
        width % 2 != 0 || height % 2 != 0) {
        error = "--video-size needs WIDTHxHEIGHT in even numbers from 16x16 to 3840x2160, not '" + text + "'";
        return false;
    }
    video.Width = static_cast<int>(width);
    video.Height = static_cast<int>(height);
    return true;
}

// A decimal number such as 60 or 57.5 from `minimum` to `maximum`.
bool ParseDecimal(const std::string& text, double minimum, double maximum, double& value)
{
    // The fixed format takes plain decimals only, so exponent forms are refused. The end check
    // refuses trailing text, so "60deg" fails even though "60" parses. The range test then runs on
    // the parsed value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return ec == std::errc() && end == text.data() + text.size() && value >= minimum && value <= maximum;
}

// Prints a limit for an error message with the stream's default formatting, so 20.0 prints as "20"
// and 57.5 as "57.5".
std::string Number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

bool IsLoopbackAddress(uint32_t address) { return (ntohl(address) >> 24) == 127; }

// Returns true with Help set as soon as help is asked for. Otherwise it returns true only when
// exactly one transport is chosen and every option and value passed its checks. Unknown options
// and bare arguments are errors.
bool ParseSimOptions(std::span<const std::string> args, TSimOptions& options, std::string& error)
{
    // Resets the output first, so a reused TSimOptions keeps nothing from an earlier parse,
    // whatever this one returns.
    options = TSimOptions();
    // This is checked before the loop, so help wins even beside an unknown option or a bad value.
    if (TCommandLine::AsksForHelp(args)) {
        options.Help = true;
        return true;
    }

    bool tcpGiven = false;
    bool ptyGiven = false;
    bool videoGiven = false;
    // Given before or after --video: checked against it at the end.
    std::string videoOnlyOption;
    // Filled by the video options in whatever order they come. It is attached to `options` only at
    // the end, so the order relative to --video does not matter.
    TVideoSettings video;
    bool sizeGiven = false;
    bool rateGiven = false;
    bool fovGiven = false;
    bool ratioGiven = false;
    TCommandLine line(args);
    while (line.Next()) {
        const std::string& name = line.Name();
        // These wrappers bind every TCommandLine check to the shared `error`, so each branch can
        // chain them with || and return false on the first that fails.
        const auto value = [&](std::string_view what, std::string& out) { return line.Value(what, out, error); };
        const auto once = [&](bool given) { return line.Once(given, error); };
        const auto flag = [&](bool& target) { return line.Flag(target, error); };

        if (name == "--tcp") {
            std::string text;
            if (!once(tcpGiven) || !value("HOST:PORT", text) || !ParseTcpEndpoint(text, options.TcpEndpoint, error))
                return false;
            tcpGiven = true;
        } else if (name == "--pty") {
            if (!flag(ptyGiven))
                return false;
        } else if (name == "--link") {
            // For these string options, a non-empty stored value counts as "already given".
            if (!once(!options.LinkPath.empty()) || !value("PATH", options.LinkPath))
                return false;
        } else if (name == "--send") {
            if (!once(!options.SendFile.empty()) || !value("FILE", options.SendFile))
                return false;
        } else if (name == "--address") {
            std::string text;
            uint32_t id = 0;
            // The text is read before the range check so that the error message can quote it.
            if (!once(options.Address.has_value()) || !value("N", text))
                return false;
            if (!ParseWholeNumber(text, 0, 255, id)) {
                error = "--address must be a device ID from 0 to 255, not '" + text + "'";
                return false;
            }
            options.Address = static_cast<uint8_t>(id);
        } else if (name == "--video") {
            if (!once(videoGiven))
                return false;
            videoGiven = true;
            // --video takes its port only through OptionalValue. When no value comes, video.Port
            // keeps its TVideoSettings default.
            if (const std::optional<std::string> text = line.OptionalValue()) {
                uint32_t port = 0;
                if (!ParseWholeNumber(*text, 0, 65535, port)) {
                    error = "--video: the port must be a number from 0 to 65535, not '" + *text + "'";
                    return false;
                }
                video.Port = static_cast<uint16_t>(port);
            }
        } else if (name == "--video-size") {
            std::string text;
            if (!once(sizeGiven) || !value("WIDTHxHEIGHT", text) || !ParseVideoSize(text, video, error))
                return false;
            sizeGiven = true;
            // Each video-only option records its own name, so the error after the loop names the
            // last of them that was seen.
            videoOnlyOption = name;
        } else if (name == "--video-rate") {
            std::string text;
            uint32_t rate = 0;
            if (!once(rateGiven) || !value("FPS", text))
                return false;
            if (!ParseWholeNumber(text, 1, TVideoSettings::kMaxRate, rate)) {
                error = "--video-rate must be a number of frames per second from 1 to 60, not '" + text + "'";
                return false;
            }
            video.Rate = static_cast<int>(rate);
            rateGiven = true;
            videoOnlyOption = name;
        } else if (name == "--lens-fov") {
            std::string text;
            if (!once(fovGiven) || !value("DEGREES", text))
                return false;
            // The value is parsed straight into the lens settings. The error message gets its
            // limits from the same TLens constants the check uses, so the two stay in step.
            if (!ParseDecimal(text, TLens::kMinFov, TLens::kMaxFov, video.Lens.WideHorizontalFov)) {
                error = "--lens-fov must be the horizontal field of view at the wide end in degrees, from " +
                        Number(TLens::kMinFov) + " to " + Number(TLens::kMaxFov) + ", not '" + text + "'";
                return false;
            }
            fovGiven = true;
            videoOnlyOption = name;
        } else if (name == "--zoom-ratio") {
            std::string text;
            if (!once(ratioGiven) || !value("RATIO", text))
                return false;
            if (!ParseDecimal(text, TLens::kMinRatio, TLens::kMaxRatio, video.Lens.ZoomRatio)) {
                error = "--zoom-ratio must be the lens's magnification at the tele end, from " +
                        Number(TLens::kMinRatio) + " to " + Number(TLens::kMaxRatio) + ", not '" + text + "'";
                return false;
            }
            ratioGiven = true;
            videoOnlyOption = name;
        } else if (name == "--echo") {
            if (!flag(options.Echo))
                return false;
        } else if (name == "--quiet") {
            if (!flag(options.Quiet))
                return false;
        } else if (name == "--json") {
            if (!flag(options.Json))
                return false;
        } else if (name.starts_with("-")) {
            error = "unknown option '" + name + "'";
            return false;
        } else {
            error = "unexpected argument '" + name + "'";
            return false;
        }
    }

    // Transport rules run after the loop because both flags may appear anywhere on the line.
    // Exactly one of --tcp and --pty must be present.
    if (tcpGiven && ptyGiven) {
        error = "choose one of --tcp and --pty";
        return false;
    }
    if (!tcpGiven && !ptyGiven) {
        error = "choose where the station connects: --tcp HOST:PORT or --pty";
        return false;
    }
    options.Transport = tcpGiven ? TSimOptions::TTransport::Tcp : TSimOptions::TTransport::Pty;
    // Transport is already set here, but this returns false, so a --link beside --tcp is refused
    // rather than ignored.
    if (!options.LinkPath.empty() && !ptyGiven) {
        error = "--link works only with --pty";
        return false;
    }
    // Without --video the collected size, rate and lens settings would have no use, so they are
    // refused instead of being silently dropped.
    if (!videoOnlyOption.empty() && !videoGiven) {
        error = videoOnlyOption + " works only with --video";
        return false;
    }
    if (videoGiven)
        options.Video = video;
    return true;
}

// The ranges and defaults in this text repeat the limits enforced above and in TVideoSettings and
// TLens. A changed limit must be changed here too.
std::string SimUsage()
{
    return R"(Usage: tarvik-sim (--tcp HOST:PORT | --pty [--link PATH]) [OPTIONS]

A virtual Pelco-D/Pelco-P positioner for trying the Tarvik station without a
camera. It cuts frames out of what the station sends, decodes them, moves a
simulated head and prints one line per frame: the bytes, the command and the
state. Ctrl+C (SIGINT) or SIGTERM ends it with a summary.

Where the station connects (choose one):
  --tcp HOST:PORT  Listen for the station's TCP connection on HOST:PORT. HOST
                   must be a loopback address (127.0.0.0/8 or localhost): the
                   tool is for loopback use. Port 0 picks a free port, which is
                   printed. One station at a time; after it disconnects the
                   next one is accepted.
  --pty            Open a pseudo-terminal and play the device side. The path
                   the station should open as its serial port is printed. The
                   station may close and reopen it at will.
  --link PATH      With --pty: also make PATH a symbolic link to that device
                   (removed at exit). An existing file at PATH is left alone
                   and refused, except a stale link to a pseudo-terminal.

What it does with frames:
  --address N      Answer only frames for device ID N (0 to 255). A Pelco-D
                   frame for N carries N in byte 1, a Pelco-P frame carries
                   N-1. Frames for other devices are counted as "not for me"
                   and ignored. Without it every frame is answered.
  --echo           Write each frame it answers back to the station as it came.
  --send FILE      Play a macro file in the station's format (one step a line:
                   the delay in milliseconds, then the bytes in hex) towards
                   the station each time it connects.

The simulator as a camera:
  --video[=PORT]   Also serve the head's view as H.264 over RTSP at
                   rtsp://127.0.0.1:PORT/view (loopback only), one stream
                   shared by every client. Without PORT, or with 0, a free
                   port is picked; the address is printed. The picture is a
                   synthetic 360 degree scene (sky, ground, a heading mark
                   every degree and a number every 10, lettered landmarks)
                   seen through the lens at the head's pan, tilt and zoom.
                   Along its top edge a strip of 64 black and white blocks
                   carries the time the frame was rendered, in milliseconds
                   of the system's monotonic clock.
  --video-size WxH Picture size, even numbers (default 1280x720).
  --video-rate FPS Frames per second, 1 to 60 (default 30).
  --lens-fov DEG   Horizontal field of view at the wide end (default 60).
  --zoom-ratio R   Magnification at the tele end (default 20); the field of
                   view follows the zoom geometrically in between.

Output:
  --quiet          Print only where to connect and the summary at exit
                   (frames, commands, garbage bytes, checksum faults).
  --json           Print one JSON object a line instead of text (types
                   "frame", "fault", "garbage", "sent", "reply", "summary" and
                   status events such as "listening" and "video"), for
                   scripts.
  -h, --help       Show this help.

The simulated head: pan 0 to 360 degrees (right is positive), tilt -90 to +90
(up is positive). Pan and tilt move at one degree per second per speed step
(0x00-0x3F; 0x40 and above count as 63) while a movement command lasts. Zoom,
focus and iris move from 0 to 100 % at 20 % per second while their command
lasts. Every movement frame replaces the whole motion; a stop stops everything.
Presets are stored by "set", removed by "clear" and recalled by "go to" (the
head is there at once); go to preset 33 flips the head (pan + 180 degrees) and
go to preset 34 turns it to pan 0, as on most domes.

Extended commands it simulates:
  set pan, tilt and zoom position   the head is there at once
  query pan, tilt and zoom position answered with a position reply frame in
                                    the query's protocol, from its device ID
  set zero position                 the present pan becomes 0 (presets keep
                                    pointing where they did)
  set and clear auxiliary           shown in the state line ("aux: 1 3")
  set pattern start, set pattern    the movement frames in between are kept
  stop, run pattern                 with their timing (at most 4096) and
                                    replayed in a loop until the station
                                    moves the head itself
Positions on the line: pan in hundredths of a degree (0 to 35999), tilt in
hundredths of a degree below the horizon (0 level, 9000 straight down, 35000
ten degrees up), zoom as a fraction of 65535. Other extended commands are
named and counted but change nothing.

Bad input (garbage bytes, wrong checksums, a missing Pelco-P footer) is counted
and reported, never fatal.

Exit status: 0 after SIGINT or SIGTERM, 1 when it cannot start (the address or
the video port is in use, the macro file cannot be read...), 2 for a bad option
or value.
)";
}
