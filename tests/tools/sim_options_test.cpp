/*
 * Exercises ParseSimOptions, SimUsage and IsLoopbackAddress through GoogleTest cases. Tables of
 * argument lists are parsed, and either the resulting TSimOptions fields or the error text are
 * compared with what each option should produce. The video settings, the rules between --tcp,
 * --pty and --link, and the handling of help are each checked separately. The usage text and the
 * roff manual page are then searched for every option name. The manual check also ties each entry
 * of kLandmarks to a "(pan, tilt)" pair in the page, so the page and the scene table must change
 * together.
 */
#include "scene_landmarks.h"
#include "sim_options.h"
#include "support/temp_folder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

// Thin wrapper so every case calls the parser the same way; it returns false and fills error when
// the arguments are refused.
bool Parse(const std::vector<std::string>& args, TSimOptions& options, std::string& error)
{
    return ParseSimOptions(args, options, error);
}

TEST(SimOptionsTest, AcceptsEveryOption)
{
    // One TSimOptions is reused across the parses below, so each expectation also shows that a
    // parse starts from defaults rather than keeping fields from the previous call.
    TSimOptions options;
    std::string error;
    // Value options are accepted both as a separate argument, as here, and in the --name=value
    // form used further down.
    ASSERT_TRUE(Parse({"--tcp", "127.0.0.1:4001", "--echo", "--send", "demo.macro", "--address", "7", "--quiet",
                       "--json"},
                      options, error))
        << error;
    EXPECT_EQ(options.Transport, TSimOptions::TTransport::Tcp);
    // The endpoint keeps the IPv4 address in network byte order, hence htonl when comparing with
    // 127.0.0.1.
    EXPECT_EQ(options.TcpEndpoint.IPAddress, htonl(0x7F000001));
    EXPECT_EQ(options.TcpEndpoint.Port, 4001);
    EXPECT_TRUE(options.Echo);
    EXPECT_EQ(options.SendFile, "demo.macro");
    EXPECT_EQ(options.Address, std::optional<uint8_t>(7));
    EXPECT_TRUE(options.Quiet);
    EXPECT_TRUE(options.Json);

    ASSERT_TRUE(Parse({"--pty", "--link=/tmp/cam", "--address=0"}, options, error)) << error;
    EXPECT_EQ(options.Transport, TSimOptions::TTransport::Pty);
    EXPECT_EQ(options.LinkPath, "/tmp/cam");
    EXPECT_EQ(options.Address, std::optional<uint8_t>(0));
    // Echo was set by the first parse but is not given here, so false shows the earlier value is
    // not carried over.
    EXPECT_FALSE(options.Echo);

    ASSERT_TRUE(Parse({"--tcp=localhost:0"}, options, error)) << error;
    EXPECT_EQ(options.TcpEndpoint.IPAddress, htonl(0x7F000001));
    EXPECT_EQ(options.TcpEndpoint.Port, 0);

    ASSERT_TRUE(Parse({"--tcp", "127.45.6.7:65535"}, options, error)) << error;
    EXPECT_EQ(options.TcpEndpoint.IPAddress, htonl(0x7F2D0607));
    EXPECT_EQ(options.TcpEndpoint.Port, 65535);
}

TEST(SimOptionsTest, VideoTakesAnOptionalPortAndItsSettings)
{
    TSimOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--pty"}, options, error)) << error;
    EXPECT_FALSE(options.Video.has_value()) << "no camera unless asked";

    struct TCase {
        std::vector<std::string> Args;
        uint16_t Port;
    };
    // --video takes a port only when the next argument is there to take: followed by another
    // option or by nothing it keeps port 0, and a number after it is consumed, so --video may sit
    // anywhere in the list.
    const TCase ports[] = {
        {{"--pty", "--video"}, 0},
        {{"--video", "--pty"}, 0},
        {{"--pty", "--video", "8554"}, 8554},
        {{"--pty", "--video=8555"}, 8555},
        {{"--video", "0", "--tcp", "127.0.0.1:0"}, 0},
    };
    // Whatever the port, the defaults are 1280x720 at 30 frames per second with a 60 degree wide
    // lens and a 20x zoom ratio.
    for (const TCase& c : ports) {
        ASSERT_TRUE(Parse(c.Args, options, error)) << error;
        ASSERT_TRUE(options.Video.has_value());
        EXPECT_EQ(options.Video->Port, c.Port);
        EXPECT_EQ(options.Video->Width, 1280);
        EXPECT_EQ(options.Video->Height, 720);
        EXPECT_EQ(options.Video->Rate, 30);
        EXPECT_DOUBLE_EQ(options.Video->Lens.WideHorizontalFov, 60.0);
        EXPECT_DOUBLE_EQ(options.Video->Lens.ZoomRatio, 20.0);
    }

    // The video settings are read even when they come before --video itself, since --video-size is
    // the first argument here.
    ASSERT_TRUE(Parse({"--video-size", "640x480", "--pty", "--video-rate=15", "--video", "--lens-fov", "57.5",
                       "--zoom-ratio", "30"},
                      options, error))
        << error;
    ASSERT_TRUE(options.Video.has_value());
    EXPECT_EQ(options.Video->Width, 640);
    EXPECT_EQ(options.Video->Height, 480);
    EXPECT_EQ(options.Video->Rate, 15);
    EXPECT_DOUBLE_EQ(options.Video->Lens.WideHorizontalFov, 57.5);
    EXPECT_DOUBLE_EQ(options.Video->Lens.ZoomRatio, 30.0);
}

TEST(SimOptionsTest, HelpWinsOverEverythingElse)
{
    TSimOptions options;
    std::string error;
    // -h is honoured and the parse succeeds although an unknown option comes first, so help is
    // decided before any other argument is rejected.
    ASSERT_TRUE(Parse({"--bogus", "-h"}, options, error));
    EXPECT_TRUE(options.Help);
    ASSERT_TRUE(Parse({"--help"}, options, error));
    EXPECT_TRUE(options.Help);
}

TEST(SimOptionsTest, RefusesBadOptionsWithAReason)
{
    struct TCase {
        std::vector<std::string> Args;
        std::string Reason;
    };
    // Each reason is matched as a substring of the error, so a case may check only part of a
    // message, such as the quoted value in "not '3842x720'". The cases mark the limits: ports 0 to
    // 65535, only 127/8 addresses written as four dotted numbers, decimal device IDs 0 to 255,
    // even video sizes from 16x16 to 3840x2160, rates 1 to 60, a field of view of 0.1 to 170 and
    // zoom ratios of 1 to 1000 in plain decimal.
    const TCase cases[] = {
        {{}, "choose where the station connects"},
        {{"--echo"}, "choose where the station connects"},
        {{"--tcp", "127.0.0.1:4001", "--pty"}, "choose one of --tcp and --pty"},
        {{"--pty", "--pty"}, "--pty is given twice"},
        {{"--tcp", "127.0.0.1:1", "--tcp", "127.0.0.1:2"}, "--tcp is given twice"},
        {{"--tcp"}, "--tcp needs a value"},
        {{"--tcp="}, "--tcp needs a value"},
        {{"--tcp", "127.0.0.1"}, "--tcp needs HOST:PORT"},
        {{"--tcp", "127.0.0.1:"}, "the port must be a number from 0 to 65535"},
        {{"--tcp", "127.0.0.1:65536"}, "the port must be a number from 0 to 65535"},
        {{"--tcp", "127.0.0.1:-1"}, "the port must be a number from 0 to 65535"},
        {{"--tcp", "127.0.0.1:40x"}, "the port must be a number from 0 to 65535"},
        {{"--tcp", "camera.example:4001"}, "is not an IPv4 address"},
        {{"--tcp", "127.1:4001"}, "is not an IPv4 address"},
        {{"--tcp", "10.0.0.1:4001"}, "not a loopback address"},
        {{"--tcp", "0.0.0.0:4001"}, "not a loopback address"},
        {{"--tcp", "192.168.1.10:4001"}, "not a loopback address"},
        {{"--tcp", "128.0.0.1:4001"}, "not a loopback address"},
        {{"--link", "/tmp/cam", "--tcp", "127.0.0.1:1"}, "--link works only with --pty"},
        {{"--pty", "--link"}, "--link needs a value"},
        {{"--pty", "--address", "256"}, "--address must be a device ID from 0 to 255"},
        {{"--pty", "--address", "-1"}, "--address must be a device ID from 0 to 255"},
        {{"--pty", "--address", "0x10"}, "--address must be a device ID from 0 to 255"},
        {{"--pty", "--address", "1", "--address", "2"}, "--address is given twice"},
        {{"--pty", "--echo=yes"}, "--echo takes no value"},
        {{"--pty", "--send", ""}, "--send needs a value"},
        {{"--pty", "--verbose"}, "unknown option '--verbose'"},
        {{"--pty", "-x"}, "unknown option '-x'"},
        {{"--pty", "extra"}, "unexpected argument 'extra'"},
        {{"--pty", "--video", "65536"}, "--video: the port must be a number from 0 to 65535"},
        {{"--pty", "--video=abc"}, "--video: the port must be a number from 0 to 65535"},
        {{"--pty", "--video=", "1"}, "--video: the port must be a number"},
        {{"--pty", "--video", "--video"}, "--video is given twice"},
        {{"--pty", "--video", "--video-size", "1280"}, "--video-size needs WIDTHxHEIGHT"},
        {{"--pty", "--video", "--video-size", "1281x720"}, "in even numbers from 16x16 to 3840x2160"},
        {{"--pty", "--video", "--video-size", "3842x720"}, "not '3842x720'"},
        {{"--pty", "--video", "--video-size", "14x14"}, "--video-size needs WIDTHxHEIGHT"},
        {{"--pty", "--video", "--video-size", "x720"}, "--video-size needs WIDTHxHEIGHT"},
        {{"--pty", "--video", "--video-size"}, "--video-size needs a value"},
        {{"--pty", "--video", "--video-rate", "0"}, "--video-rate must be a number of frames per second from 1 to 60"},
        {{"--pty", "--video", "--video-rate", "61"}, "from 1 to 60, not '61'"},
        {{"--pty", "--video", "--lens-fov", "170.5"}, "--lens-fov must be the horizontal field of view"},
        {{"--pty", "--video", "--lens-fov", "wide"}, "not 'wide'"},
        {{"--pty", "--video", "--lens-fov", "0.05"}, "from 0.1 to 170"},
        {{"--pty", "--video", "--zoom-ratio", "0.5"}, "--zoom-ratio must be the lens's magnification"},
        {{"--pty", "--video", "--zoom-ratio", "1e3"}, "not '1e3'"},
        {{"--pty", "--video", "--zoom-ratio", "1001"}, "from 1 to 1000"},
        {{"--pty", "--video-size", "640x480"}, "--video-size works only with --video"},
        {{"--pty", "--zoom-ratio", "10"}, "--zoom-ratio works only with --video"},
    };
    // A fresh TSimOptions per case keeps one refused parse from affecting the next.
    for (const TCase& c : cases) {
        std::string joined;
        for (const std::string& arg : c.Args)
            joined += arg + " ";
        // The joined arguments label any failure with the case that produced it.
        SCOPED_TRACE(joined);
        TSimOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.Args, options, error));
        EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
}

TEST(SimOptionsTest, UsageExplainsEveryOption)
{
    // Every option name and the word loopback must appear in the --help text; --video is looked up
    // in its [=PORT] form, which shows that the port is optional.
    const std::string usage = SimUsage();
    for (const char* option :
         {"--tcp", "--pty", "--link", "--address", "--echo", "--send", "--quiet", "--json", "--help", "loopback",
          "--video[=PORT]", "--video-size", "--video-rate", "--lens-fov", "--zoom-ratio"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// The manual page names every option --help does, and the landmarks where
// the scene has them.
TEST(SimOptionsTest, ManualPageExplainsEveryOptionAndTheLandmarks)
{
    // An empty result means the page named by TARVIK_SIM_MAN_PAGE could not be read or has no
    // text, and the assert ends the test there.
    const std::string manual = ReadFileText(TARVIK_SIM_MAN_PAGE);
    ASSERT_FALSE(manual.empty()) << TARVIK_SIM_MAN_PAGE;
    EXPECT_NE(manual.find(".TH TARVIK-SIM 1"), std::string::npos);
    // The list mirrors the --help options plus two terms the page must also mention, and each is
    // searched for in its roff spelling.
    for (const std::string option : {"--tcp", "--pty", "--link", "--address", "--echo", "--send", "--quiet", "--json",
                                     "--help", "--video", "--video-size", "--video-rate", "--lens-fov", "--zoom-ratio",
                                     "rtsp://127.0.0.1:", "CLOCK_MONOTONIC"}) {
        // roff writes a minus as "\-".
        const std::string roff = std::regex_replace(option, std::regex("-"), "\\-");
        EXPECT_NE(manual.find(roff), std::string::npos) << roff;
    }
    // Formats an angle as the page prints it, rounded to a whole number with the minus written the
    // roff way: -19.6 becomes \-20 and 5.4 becomes 5.
    const auto degrees = [](double value) {
        const std::string number = std::to_string(static_cast<int>(std::lround(std::abs(value))));
        return value < 0 ? "\\-" + number : number;
    };
    // Each landmark must appear as "(pan, tilt)" in whole degrees; the assert stops at the first
    // one missing because the letter check needs its position.
    for (const TLandmark& landmark : kLandmarks) {
        const std::string text = "(" + degrees(landmark.Pan) + ", " + degrees(landmark.Tilt) + ")";
        const size_t at = manual.find(text);
        ASSERT_NE(at, std::string::npos) << landmark.Letter << " " << text;
        // "A red (20, 5)": the letter and its colour just before.
        const size_t letter = manual.rfind(std::string(1, landmark.Letter) + " ", at);
        // rfind looks back from the pair for the letter followed by a space, and at most ten
        // characters may separate them, which leaves room for one colour word.
        EXPECT_TRUE(letter != std::string::npos && at - letter <= 10) << landmark.Letter << " " << text;
    }
}

TEST(SimOptionsTest, LoopbackIsExactly127Slash8)
{
    EXPECT_TRUE(IsLoopbackAddress(htonl(0x7F000001)));
    EXPECT_TRUE(IsLoopbackAddress(htonl(0x7FFFFFFF)));
    EXPECT_FALSE(IsLoopbackAddress(htonl(0x7EFFFFFF)));
    EXPECT_FALSE(IsLoopbackAddress(htonl(0x80000000)));
    EXPECT_FALSE(IsLoopbackAddress(0));
}

} // namespace
