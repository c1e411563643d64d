/*
 * Checks the sniffer's command-line parser. It covers which argument sets are accepted and the
 * fields they fill in TSniffOptions, and that help is reported even beside a bad option. It also
 * checks the reason given for each refusal, and that the usage text and the roff manual page
 * mention every option. Every parse goes through a thin wrapper around ParseSniffOptions. Refusals
 * are matched only on a substring of the error, so a message can gain detail without breaking its
 * case.
 */
#include "sniff_options.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

bool Parse(const std::vector<std::string>& args, TSniffOptions& options, std::string& error)
{
    return ParseSniffOptions(args, options, error);
}

TEST(SniffOptionsTest, AcceptsEverySource)
{
    TSniffOptions options;
    std::string error;
    // One TSniffOptions is reused for all the parses below. The later checks show that each parse
    // starts from defaults rather than from the previous result.
    ASSERT_TRUE(Parse({"--port", "/dev/ttyUSB0", "--baud", "9600", "--json"}, options, error)) << error;
    EXPECT_EQ(options.Source, TSniffOptions::TSource::Port);
    EXPECT_EQ(options.Port, "/dev/ttyUSB0");
    EXPECT_EQ(options.Baud, 9600u);
    EXPECT_FALSE(options.AutoBaud);
    EXPECT_TRUE(options.Json);

    // Json and the 9600 rate from the parse above are gone here. Baud is back to kDefaultBaud, so
    // nothing carries over between calls.
    ASSERT_TRUE(Parse({"--port=COM3"}, options, error)) << error;
    EXPECT_EQ(options.Port, "COM3");
    EXPECT_EQ(options.Baud, TSniffOptions::kDefaultBaud);
    EXPECT_FALSE(options.Json);

    ASSERT_TRUE(Parse({"--port", "COM1", "--baud=auto", "--probe-seconds", "60"}, options, error)) << error;
    EXPECT_TRUE(options.AutoBaud);
    EXPECT_EQ(options.ProbeSeconds, 60u);
    // Without --probe-seconds, ProbeSeconds is 3 even though the previous parse set it to 60.
    ASSERT_TRUE(Parse({"--port", "COM1", "--baud", "auto"}, options, error)) << error;
    EXPECT_EQ(options.ProbeSeconds, 3u);

    // Any rate the port takes: the odd ones pass, the limits hold.
    ASSERT_TRUE(Parse({"--port", "COM1", "--baud", "7200"}, options, error)) << error;
    // Both ends of the range, 1 and 4000000, are accepted. The refusal table shows 0 and 4000001
    // fail.
    ASSERT_TRUE(Parse({"--port", "COM1", "--baud", "1"}, options, error)) << error;
    ASSERT_TRUE(Parse({"--port", "COM1", "--baud", "4000000"}, options, error)) << error;
    EXPECT_EQ(options.Baud, 4000000u);

    ASSERT_TRUE(Parse({"--file", "capture.bin"}, options, error)) << error;
    EXPECT_EQ(options.Source, TSniffOptions::TSource::File);
    EXPECT_EQ(options.File, "capture.bin");
    // A file named "-" means standard input, so Source becomes Stdin rather than File.
    ASSERT_TRUE(Parse({"--file", "-"}, options, error)) << error;
    EXPECT_EQ(options.Source, TSniffOptions::TSource::Stdin);
    ASSERT_TRUE(Parse({"--stdin", "--json"}, options, error)) << error;
    EXPECT_EQ(options.Source, TSniffOptions::TSource::Stdin);
}

TEST(SniffOptionsTest, HelpWinsOverEverythingElse)
{
    TSniffOptions options;
    std::string error;
    // "--bogus" alone would be refused. With --help anywhere in the list, the parse still
    // succeeds, so help is looked for before other arguments are judged.
    ASSERT_TRUE(Parse({"--bogus", "--help"}, options, error));
    EXPECT_TRUE(options.Help);
    ASSERT_TRUE(Parse({"-h"}, options, error));
    EXPECT_TRUE(options.Help);
}

TEST(SniffOptionsTest, RefusesBadArgumentsWithAReason)
{
    struct TCase {
        std::vector<std::string> Args;
        std::string Reason;
    };
    // Every case must fail, and its error must contain Reason. Several reasons are only the start
    // of the message, such as "choose one of" or "--baud must be a rate".
    const TCase cases[] = {
        {{}, "choose what to read"},
        {{"--json"}, "choose what to read"},
        {{"--port", "COM1", "--file", "x"}, "choose one of --port, --file and --stdin"},
        {{"--stdin", "--file", "x"}, "choose one of"},
        {{"--port"}, "--port needs a value"},
        {{"--port="}, "--port needs a value"},
        {{"--port", "COM1", "--port", "COM2"}, "--port is given twice"},
        {{"--port", "COM1", "--baud", "0"}, "--baud must be a rate in baud from 1 to 4000000, or auto"},
        {{"--port", "COM1", "--baud", "4000001"}, "--baud must be a rate"},
        {{"--port", "COM1", "--baud", "fast"}, "--baud must be a rate"},
        {{"--port", "COM1", "--baud", "-9600"}, "--baud must be a rate"},
        {{"--port", "COM1", "--baud", "9600", "--baud", "auto"}, "--baud is given twice"},
        {{"--file", "x", "--baud", "9600"}, "--baud works only with --port"},
        {{"--stdin", "--baud", "auto"}, "--baud works only with --port"},
        {{"--port", "COM1", "--probe-seconds", "5"}, "--probe-seconds works only with --baud auto"},
        {{"--port", "COM1", "--baud", "auto", "--probe-seconds", "0"}, "from 1 to 60"},
        {{"--port", "COM1", "--baud", "auto", "--probe-seconds", "61"}, "from 1 to 60"},
        {{"--stdin", "--json=yes"}, "--json takes no value"},
        {{"--stdin", "--json", "--json"}, "--json is given twice"},
        {{"--stdin", "--verbose"}, "unknown option '--verbose'"},
        {{"/dev/ttyUSB0"}, "unexpected argument '/dev/ttyUSB0' (a port is given with --port"},
        {{"--stdin", "-"}, "unexpected argument '-'"},
    };
    for (const TCase& c : cases) {
        std::string joined;
        for (const std::string& arg : c.Args)
            joined += arg + " ";
        // The arguments joined with spaces name the failing case in the test output.
        SCOPED_TRACE(joined);
        // A fresh options object and error per case, so no case depends on what an earlier one
        // left behind.
        TSniffOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.Args, options, error));
        EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
}

// Every option the parser takes is in the help and in the manual page.
TEST(SniffOptionsTest, HelpAndManualPageExplainEveryOption)
{
    const std::string usage = SniffUsage();
    // An empty text means the page was not read. Failing here keeps a wrong path from showing up
    // as ten separate misses below.
    const std::string manual = ReadFileText(TARVIK_SNIFF_MAN_PAGE);
    ASSERT_FALSE(manual.empty()) << TARVIK_SNIFF_MAN_PAGE;
    for (const std::string option :
         {"--port", "--file", "--stdin", "--baud", "auto", "--probe-seconds", "--json", "--help", "SIGTERM", "dialout"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
        // roff writes a minus as "\-".
        std::string roff = std::regex_replace(option, std::regex("-"), "\\-");
        EXPECT_NE(manual.find(roff), std::string::npos) << roff;
    }
    // The common rates are required only in the usage text, not in the manual page.
    for (const char* rate : {"2400", "4800", "9600", "1200", "19200", "38400", "57600", "115200"})
        EXPECT_NE(usage.find(rate), std::string::npos) << rate;
    EXPECT_NE(manual.find(".TH TARVIK-SNIFF 1"), std::string::npos);
}

} // namespace
