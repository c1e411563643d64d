/*
 * Checks the control page the server answers with. The page built into the program must be plain
 * ASCII with CRLF line ends and carry the expected form fields, buttons, scripts and style
 * classes. A page file read by LoadControlPage replaces it, with line ends turned into CRLF and
 * the server-name token filled in. PageFileTest gives each file test a private temporary folder.
 * The fallback tests check that an empty, missing, directory, FIFO or unreadable file yields the
 * embedded page with the name filled in, and that FileError holds an errno only when the file
 * exists but cannot be read.
 */
#include "web/control_page.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/run_in_child.h"

namespace {

namespace fs = std::filesystem;

// Holds runs of several spaces, so a substitution that trimmed or collapsed whitespace would fail
// the exact comparisons below.
const std::string kServerName = "Tarvik 5.6 (Server)     MORWEN 2011";

// A fresh folder for page files, removed afterwards.
class PageFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep parallel runs and separate tests apart, and remove_all
        // clears anything a crashed earlier run left behind.
        Folder = fs::temp_directory_path() / ("tarvik_page_" + std::to_string(getpid()) + "_" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }

    // Every call writes the same index.html, so a second call replaces the first; binary mode
    // keeps lone CR and LF bytes exactly as given.
    fs::path Write(const std::string& bytes) const
    {
        const fs::path file = Folder / "index.html";
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    fs::path Folder;
};

// Returns the integer argument of each onclick="function(N)" in page order, keeping duplicates so
// callers can check both the set and the count; function goes into the regex unescaped, so it must
// be a plain identifier.
std::vector<int> NumbersCalledWith(const std::string& page, const std::string& function)
{
    std::vector<int> numbers;
    const std::regex call("onclick=\"" + function + "\\((\\d+)\\)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), call); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    return numbers;
}

TEST(EmbeddedControlPageTest, IsXhtmlWithCrLfLinesOnly)
{
    const std::string page(EmbeddedControlPage());
    ASSERT_FALSE(page.empty());
    // The two extra bytes are the CR and LF that must follow the doctype directly.
    EXPECT_EQ(page.substr(0, kXhtmlDoctype.size() + 2), std::string(kXhtmlDoctype) + "\r\n");
    EXPECT_TRUE(page.ends_with("</html>\r\n"));
    // Every LF must follow a CR and every CR must precede an LF, so the only line end left is the
    // CRLF pair; each byte must also be below 0x80.
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\n') {
            ASSERT_TRUE(i > 0 && page[i - 1] == '\r') << "bare LF at " << i;
        }
        if (page[i] == '\r') {
            ASSERT_TRUE(i + 1 < page.size() && page[i + 1] == '\n') << "bare CR at " << i;
        }
        ASSERT_LT(static_cast<unsigned char>(page[i]), 0x80) << "non-ASCII byte at " << i;
    }
    EXPECT_NE(page.find("content=\"text/html; charset=ISO-8859-2\""), std::string::npos);
    EXPECT_NE(page.find("<title>TARVIK_SERVER</title>"), std::string::npos);
    EXPECT_NE(page.find("<legend class=\"legenda\">TARVIK_SERVER</legend>"), std::string::npos);
}

TEST(EmbeddedControlPageTest, HasTheFormFieldsInSubmissionOrder)
{
    const std::string page(EmbeddedControlPage());
    EXPECT_NE(page.find("name=\"ptz_form\" action=\"/\" method=\"get\""), std::string::npos);
    // Buttons are never submitted; the named inputs are, in document order.
    std::vector<std::string> submitted;
    // Consecutive repeats of a name are collapsed, so the three pm radio inputs count once: pm,
    // pm, pm becomes a single "pm".
    const std::regex input("<input type=\"(text|radio|hidden)\"[^>]* name=\"([a-z_]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), input); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[2];
        if (submitted.empty() || submitted.back() != name)
            submitted.push_back(name);
    }
    EXPECT_EQ(submitted, (std::vector<std::string>{"id", "speed", "pm", "cp", "cmd", "preset"}));
    EXPECT_NE(page.find("<input type=\"hidden\" name=\"cmd\" value=\"0\" />"), std::string::npos);
    EXPECT_NE(page.find("<input type=\"hidden\" name=\"preset\" value=\"0\" />"), std::string::npos);
    EXPECT_NE(page.find("name=\"pm\" id=\"pm_goto\" value=\"0\" checked=\"checked\""), std::string::npos);
    EXPECT_NE(page.find("name=\"pm\" id=\"pm_set\" value=\"1\""), std::string::npos);
    EXPECT_NE(page.find("name=\"pm\" id=\"pm_clear\" value=\"2\""), std::string::npos);
    EXPECT_NE(page.find("name=\"button_cp\" id=\"button_cp\" value=\"90\" onclick=\"SendCustomPreset()\""),
              std::string::npos);
}

TEST(EmbeddedControlPageTest, ButtonsSendEveryMovementAndPreset)
{
    const std::string page(EmbeddedControlPage());
    const std::vector<int> commands = NumbersCalledWith(page, "SendCmd");
    // Fifteen distinct codes, fifteen calls and every code within 0..14 together mean each code
    // from 0 to 14 appears exactly once.
    EXPECT_EQ(std::set<int>(commands.begin(), commands.end()).size(), 15u);
    EXPECT_EQ(commands.size(), 15u);
    for (int code : commands) {
        EXPECT_GE(code, 0);
        EXPECT_LE(code, 14);
    }
    // Presets 1 to 17 must each be called once, in ascending document order.
    std::vector<int> expectedPresets;
    for (int i = 1; i <= 17; ++i)
        expectedPresets.push_back(i);
    EXPECT_EQ(NumbersCalledWith(page, "SendPreset"), expectedPresets);

    // Captions and codes as the operator sees them.
    for (const char* button : {"value=\"&minus;\" onclick=\"SendCmd(10)\"", "value=\"+\" onclick=\"SendCmd(9)\"",
                               "value=\"&minus;\" onclick=\"SendCmd(11)\"", "value=\"+\" onclick=\"SendCmd(12)\"",
                               "value=\"&minus;\" onclick=\"SendCmd(14)\"", "value=\"+\" onclick=\"SendCmd(13)\"",
                               "value=\"&nbsp;\" onclick=\"SendCmd(5)\"", "value=\"&uarr;\" onclick=\"SendCmd(3)\"",
                               "value=\"&nbsp;\" onclick=\"SendCmd(7)\"", "value=\"&larr;\" onclick=\"SendCmd(1)\"",
                               "class=\"klaw maly_font\" value=\"X\" onclick=\"SendCmd(0)\"",
                               "value=\"&rarr;\" onclick=\"SendCmd(2)\"", "value=\"&nbsp;\" onclick=\"SendCmd(6)\"",
                               "value=\"&darr;\" onclick=\"SendCmd(4)\"", "value=\"&nbsp;\" onclick=\"SendCmd(8)\""})
        EXPECT_NE(page.find(button), std::string::npos) << button;
}

TEST(EmbeddedControlPageTest, HasTheScriptsAndStyleClasses)
{
    const std::string page(EmbeddedControlPage());
    for (const char* text :
         {"function getget(name, def)", "function SendCmd(code)", "function SendPreset(number)",
          "function SendCustomPreset()", "getget(\"id\", 1)", "getget(\"speed\", 32)", "getget(\"cp\", 90)",
          ".klaw {", ".pres {", ".maly_font {", ".edit1 {", ".edit2 {", ".srodek {", ".legenda {",
          "color: rgb(0,70,220)", "class=\"edit1\" name=\"id\"", "class=\"edit1\" name=\"speed\"",
          "class=\"edit2\" name=\"cp\""})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

TEST_F(PageFileTest, AFileReplacesTheEmbeddedPageWithCrLfLines)
{
    // Mixes LF, CRLF, a lone CR, an empty line and a final line with no end: each becomes CRLF,
    // the empty line stays empty, and the last line gains a CRLF.
    const fs::path file = Write("<p>TARVIK_SERVER</p>\nunix\r\nwindows\rmac\n\nlast without end");
    const TControlPage page = LoadControlPage(kServerName, file);
    EXPECT_EQ(page.Text, "<p>" + kServerName + "</p>\r\nunix\r\nwindows\r\nmac\r\n\r\nlast without end\r\n");
    EXPECT_TRUE(page.FromFile);
}

TEST_F(PageFileTest, KeepsEveryByteOfTheLines)
{
    // The explicit length of 6 keeps the NUL byte; the result differs only by the added CR, giving
    // 7 bytes.
    const fs::path file = Write(std::string("a\0b\xE9\xFF\n", 6));
    EXPECT_EQ(LoadControlPage(kServerName, file).Text, std::string("a\0b\xE9\xFF\r\n", 7));
}

TEST_F(PageFileTest, AnEmptyMissingOrUnreadableFileFallsBack)
{
    // The expected fallback is the embedded page with the token replaced by the server name.
    const std::string embedded = ReplaceAll(EmbeddedControlPage(), kServerNameToken, kServerName);
    fs::create_directories(Folder / "folder.html");
    ASSERT_EQ(::mkfifo((Folder / "fifo.html").c_str(), 0600), 0);
    // Only a file that is there and cannot be read has a reason to tell.
    const std::vector<std::pair<fs::path, int>> files = {
        {Write(""), 0}, {Folder / "missing.html", 0}, {Folder / "folder.html", EISDIR}, {Folder / "fifo.html", EINVAL}};
    for (const auto& [file, error] : files) {
        const TControlPage page = LoadControlPage(kServerName, file);
        EXPECT_EQ(page.Text, embedded) << file;
        EXPECT_FALSE(page.FromFile) << file;
        EXPECT_EQ(page.FileError, error) << file;
    }
    // After substitution no token is left, and the name shows in both the title and the legend.
    EXPECT_EQ(embedded.find("TARVIK_SERVER"), std::string::npos);
    EXPECT_NE(embedded.find("<title>" + kServerName + "</title>"), std::string::npos);
    EXPECT_NE(embedded.find(">" + kServerName + "</legend>"), std::string::npos);
}

TEST_F(PageFileTest, AFileWithoutReadPermissionFallsBackWithItsReason)
{
    const fs::path file = Write("<p>own page</p>\n");
    // With no permissions the file still exists, so the load must fail with EACCES; the child
    // returns 2 if dropping privileges fails, 1 on a wrong result and 0 only on success.
    fs::permissions(file, fs::perms::none);
    // Folder permissions hold only for an ordinary user.
    const int result = RunInChild([&] {
        if (!DropToUnprivilegedUser())
            return 2;
        const TControlPage page = LoadControlPage(kServerName, file);
        return !page.FromFile && page.FileError == EACCES && page.Text.find(kServerName) != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(PageFileTest, ReadsIndexHtmlFromTheCurrentFolderByDefault)
{
    Write("here TARVIK_SERVER");
    const fs::path previous = fs::current_path();
    // The old working folder is restored right after the load, before any check and before
    // TearDown removes this folder.
    fs::current_path(Folder);
    const std::string page = LoadControlPage("Name").Text;
    fs::current_path(previous);
    // The unterminated single line gains a CRLF and the token takes the name passed in.
    EXPECT_EQ(page, "here Name\r\n");
}

TEST(ReplaceAllTest, ReplacesEveryTokenCaseSensitively)
{
    // Covers adjacent tokens, case sensitivity, no rescanning of inserted text, empty input, and
    // an empty token, which returns the input unchanged.
    EXPECT_EQ(ReplaceAll("aTOKbTOKTOK", "TOK", "x"), "axbxx");
    EXPECT_EQ(ReplaceAll("tok TOK", "TOK", "x"), "tok x");
    EXPECT_EQ(ReplaceAll("TOK", "TOK", "TOKTOK"), "TOKTOK"); // replaced text is not searched again
    EXPECT_EQ(ReplaceAll("", "TOK", "x"), "");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

} // namespace
