/*
 * Checks the INI settings reader and writer end to end: values are read with fallbacks, edited in
 * memory and saved with UpdateFile, and every save writes CRLF lines with no byte order mark.
 * Lookups ignore case. Quotes and blanks are trimmed on reading and added on writing only where
 * needed. The tests also check hex encoding of byte values. A file that cannot be read is never
 * overwritten, and a new file is created readable by its owner only. Each test starts from its own
 * temporary folder, and FileWith seeds the file on disk before loading it.
 */
#include "common/ini_file.h"

#include "support/bytes.h"
#include "support/run_in_child.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    // Writes the text to disk first and then loads it, so each test drives the real file-reading
    // path and not an in-memory shortcut.
    [[nodiscard]] TIniFile FileWith(const std::string& text) const
    {
        WriteFileText(Path, text);
        return TIniFile(Path);
    }

    // Folder must stay declared before Path, because members initialise in declaration order and
    // Path is built from Folder.
    TTempFolder Folder;
    std::string Path = Folder.Path("tarvik.ini");
};

// A file that does not exist is not a read failure (its ReadError is 0, as a later test shows), so
// every reader returns the caller's default.
TEST_F(IniFileTest, AMissingFileIsEmptyAndReadsDefaults)
{
    const TIniFile ini(Path);
    EXPECT_FALSE(ini.ReadFailed());
    EXPECT_FALSE(ini.SectionExists("Settings"));
    EXPECT_FALSE(ini.ValueExists("Settings", "Port"));
    EXPECT_EQ(ini.ReadString("Settings", "Port", "COM1"), "COM1");
    EXPECT_EQ(ini.ReadInteger("Settings", "Protocol", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Settings", "DoubleStop", true));
    EXPECT_TRUE(ini.ReadBytes("Settings", "CustomCommandBytes0").empty());
    EXPECT_EQ(ini.Text(), "");
}

TEST_F(IniFileTest, RoundTripsEveryKind)
{
    TIniFile ini(Path);
    const auto frame = Bytes("FF 01 00 00 00 00 01");
    ini.WriteString("Settings", "Port", "/dev/ttyUSB0");
    // The leading and trailing blanks would be trimmed on reading, so the writer wraps this value
    // in quotes, as the expected text shows.
    ini.WriteString("Settings", "CustomCommandCaption3", " Vector 1 = x ");
    ini.WriteString("Settings", "RemoteHost", "");
    ini.WriteInteger("Settings", "Left", -12);
    ini.WriteInteger("Settings", "Top", INT32_MIN);
    ini.WriteBool("Settings", "ShowCmd", true);
    ini.WriteBool("Settings", "DoubleStop", false);
    ini.WriteBytes("Settings", "CustomCommandBytes3", frame.data(), frame.size());
    // A null pointer with a zero length still writes the key, with an empty value.
    ini.WriteBytes("Settings", "CustomCommandBytes4", nullptr, 0);
    // Nothing reaches the disk until UpdateFile. Its output always uses CRLF, lists keys in the
    // order they were written, stores booleans as 1 or 0, and writes bytes as upper-case hex
    // pairs.
    ASSERT_TRUE(ini.UpdateFile());

    EXPECT_EQ(ReadFileText(Path), "[Settings]\r\n"
                                  "Port=/dev/ttyUSB0\r\n"
                                  "CustomCommandCaption3=\" Vector 1 = x \"\r\n"
                                  "RemoteHost=\r\n"
                                  "Left=-12\r\n"
                                  "Top=-2147483648\r\n"
                                  "ShowCmd=1\r\n"
                                  "DoubleStop=0\r\n"
                                  "CustomCommandBytes3=FF010000000001\r\n"
                                  "CustomCommandBytes4=\r\n");

    const TIniFile again(Path);
    EXPECT_EQ(again.ReadString("Settings", "Port", ""), "/dev/ttyUSB0");
    EXPECT_EQ(again.ReadString("Settings", "CustomCommandCaption3", ""), " Vector 1 = x ");
    EXPECT_EQ(again.ReadString("Settings", "RemoteHost", "default"), "");
    // An empty value still counts as present, which is why ReadString returned "" and not the
    // default just above.
    EXPECT_TRUE(again.ValueExists("Settings", "RemoteHost"));
    EXPECT_EQ(again.ReadInteger("Settings", "Left", 0), -12);
    EXPECT_EQ(again.ReadInteger("Settings", "Top", 0), INT32_MIN);
    EXPECT_TRUE(again.ReadBool("Settings", "ShowCmd", false));
    EXPECT_FALSE(again.ReadBool("Settings", "DoubleStop", true));
    EXPECT_EQ(again.ReadBytes("Settings", "CustomCommandBytes3"), frame);
    EXPECT_TRUE(again.ReadBytes("Settings", "CustomCommandBytes4").empty());
}

TEST_F(IniFileTest, MatchesSectionsAndKeysWithoutRegardToCase)
{
    // The blanks around the key name are ignored, so "  Port  " matches Port.
    TIniFile ini = FileWith("[SETTINGS]\r\nportSPEED=9600\r\n  Port  =COM3\r\n");
    EXPECT_TRUE(ini.SectionExists("settings"));
    EXPECT_EQ(ini.ReadString("Settings", "PortSpeed", ""), "9600");
    EXPECT_EQ(ini.ReadString("settings", "PORT", ""), "COM3");
    // Writing to an existing key replaces that line with the spelling just written. The section
    // header and other lines keep their own spelling, as the expected text shows.
    ini.WriteString("Settings", "PORTSPEED", "19200");
    EXPECT_EQ(ini.ReadString("Settings", "PortSpeed", ""), "19200");
    EXPECT_EQ(ini.Text(), "[SETTINGS]\r\nPORTSPEED=19200\r\n  Port  =COM3\r\n");
}

TEST_F(IniFileTest, TheFirstOfTwoEqualKeysWins)
{
    // Both lines match ID regardless of case, and the lookup stops at the first one.
    const TIniFile ini = FileWith("[Settings]\nID=1\nid=2\n");
    EXPECT_EQ(ini.ReadInteger("Settings", "ID", 0), 1);
}

// Erasing the section first makes the saved key order follow the writes and drop every hand-added
// key.
TEST_F(IniFileTest, EraseThenWriteGivesExactlyTheKeysInWrittenOrder)
{
    TIniFile ini = FileWith("[Settings]\r\nPTZSpeed=30\r\nHandAdded=x\r\nCustomPresetCaption0=Menu\r\nPort=COM1\r\n");
    ini.EraseSection("settings");
    EXPECT_FALSE(ini.SectionExists("Settings"));
    EXPECT_FALSE(ini.ValueExists("Settings", "HandAdded"));
    ini.WriteString("Settings", "Port", "COM2");
    ini.WriteString("Settings", "PortSpeed", "2400");
    ini.WriteString("Settings", "PTZSpeed", "40");
    EXPECT_EQ(ini.Text(), "[Settings]\r\nPort=COM2\r\nPortSpeed=2400\r\nPTZSpeed=40\r\n");
}

// Section names match regardless of case, so [settings] further down is a second copy and is
// erased as well.
TEST_F(IniFileTest, EraseRemovesEveryCopyOfTheSection)
{
    TIniFile ini = FileWith("[Settings]\nA=1\n[Other]\nB=2\n[settings]\nA=3\n");
    ini.EraseSection("Settings");
    EXPECT_FALSE(ini.ValueExists("Settings", "A"));
    // Text() re-emits the surviving lines with CRLF, even though the input used bare LF.
    EXPECT_EQ(ini.Text(), "[Other]\r\nB=2\r\n");
}

TEST_F(IniFileTest, OtherSectionsAndTheirLinesSurviveASave)
{
    // Comments, blank lines and a line without '=' must all survive the save untouched.
    TIniFile ini = FileWith("; kept comment\n"
                            "[Window]\n"
                            "Theme=dark\n"
                            "; a note\n"
                            "\n"
                            "[Settings]\n"
                            "Port=COM1\n"
                            "\n"
                            "[Last]\n"
                            "not a key line\n");
    ini.EraseSection("Settings");
    ini.WriteString("Settings", "Port", "COM4");
    // Width lands after "; a note" in the existing section, ahead of the blank line. The erased
    // Settings section comes back after the last section of the file.
    ini.WriteString("Window", "Width", "300");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadFileText(Path), "; kept comment\r\n"
                                  "[Window]\r\n"
                                  "Theme=dark\r\n"
                                  "; a note\r\n"
                                  "Width=300\r\n"
                                  "\r\n"
                                  "[Last]\r\n"
                                  "not a key line\r\n"
                                  "[Settings]\r\n"
                                  "Port=COM4\r\n");
}

TEST_F(IniFileTest, AcceptsAnyLineEndAndAByteOrderMark)
{
    // The file opens with a UTF-8 byte order mark and mixes a lone CR, an LF, a CRLF and no final
    // line end. All four end a line, and Text() shows no mark with uniform CRLF.
    const TIniFile ini = FileWith("\xEF\xBB\xBF[Settings]\rA=1\nB=2\r\nC=3");
    EXPECT_EQ(ini.ReadInteger("Settings", "A", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Settings", "B", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Settings", "C", 0), 3);
    EXPECT_EQ(ini.Text(), "[Settings]\r\nA=1\r\nB=2\r\nC=3\r\n");
}

TEST_F(IniFileTest, EveryByteOrderMarkAtTheStartIsSkipped)
{
    // The same section is read before and after a save, which writes no mark.
    TIniFile ini = FileWith("\xEF\xBB\xBF\xEF\xBB\xBF[Settings]\r\nPort=COM9\r\nID=4\r\n");
    EXPECT_EQ(ini.ReadString("Settings", "Port", "COM1"), "COM9");
    ini.EraseSection("Settings");
    ini.WriteString("Settings", "Port", "COM2");
    ASSERT_TRUE(ini.UpdateFile());
    const TIniFile again(Path);
    EXPECT_EQ(again.ReadString("Settings", "Port", "COM1"), "COM2");
    EXPECT_FALSE(again.ValueExists("Settings", "ID"));
    EXPECT_EQ(again.Text(), "[Settings]\r\nPort=COM2\r\n");
}

// Bytes above 0x7F pass through reading and writing with no re-encoding.
TEST_F(IniFileTest, KeepsEightBitTextUnchanged)
{
    const std::string value = "Pr\xEA" "set \xA3\xF3" "d\xBC"; // ISO-8859-2 bytes, not UTF-8
    TIniFile ini(Path);
    ini.WriteString("Settings", "CustomCommandCaption0", value);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(TIniFile(Path).ReadString("Settings", "CustomCommandCaption0", ""), value);
}

TEST_F(IniFileTest, ALineEndInAValueCannotForgeAnotherKey)
{
    TIniFile ini(Path);
    // Each CR and each LF in the value is written as one blank, which keeps the value on a single
    // line.
    ini.WriteString("Settings", "CustomCommandCaption0", "Menu\r\nConnected=1\n[Evil]");
    ASSERT_TRUE(ini.UpdateFile());
    const TIniFile again(Path);
    EXPECT_FALSE(again.ValueExists("Settings", "Connected"));
    EXPECT_FALSE(again.SectionExists("Evil"));
    // "Menu\r\n" gives "Menu" followed by two blanks, and the "\n" before "[Evil]" gives one more
    // blank.
    EXPECT_EQ(again.ReadString("Settings", "CustomCommandCaption0", ""), "Menu  Connected=1 [Evil]");
}

// One integer-parsing case: the raw text after "Value=" and the number ReadInteger should return.
struct TIntegerCase {
    const char* Value;
    int32_t Expected;
};

class IniIntegerTest : public IniFileTest, public ::testing::WithParamInterface<TIntegerCase> {};

TEST_P(IniIntegerTest, ReadsDecimalOrHexElseTheDefault)
{
    // The default of -77 marks the cases where parsing fails.
    const TIniFile ini = FileWith(std::string("[Settings]\r\nValue=") + GetParam().Value + "\r\n");
    EXPECT_EQ(ini.ReadInteger("Settings", "Value", -77), GetParam().Expected) << '"' << GetParam().Value << '"';
}

// Decimal, 0x or 0X, and $ prefixes are accepted, and blanks and one pair of quotes are dropped
// before parsing. Embedded blanks, a fraction and a bare "0x" fall back to the default. So does
// 4294967295, which does not fit a 32-bit signed integer.
INSTANTIATE_TEST_SUITE_P(Cases, IniIntegerTest,
                         ::testing::Values(TIntegerCase{"1", 1}, TIntegerCase{"-5", -5}, TIntegerCase{"0x1", 1},
                                           TIntegerCase{"0X1f", 31}, TIntegerCase{"$FF", 255},
                                           TIntegerCase{" 12", 12}, TIntegerCase{"", -77}, TIntegerCase{"yes", -77},
                                           TIntegerCase{"12 ", 12}, TIntegerCase{"\t-5\t", -5},
                                           TIntegerCase{"\"7\"", 7}, TIntegerCase{"1 2", -77},
                                           TIntegerCase{"\" 3\"", 3}, TIntegerCase{"1.0", -77},
                                           TIntegerCase{"4294967295", -77}, TIntegerCase{"0x", -77}));

// One reading case: the raw text after "Key=" and the string ReadString should return.
struct TValueCase {
    const char* Raw; // as it stands after "Key=" in the file
    const char* Read;
};

class IniValueTest : public IniFileTest, public ::testing::WithParamInterface<TValueCase> {};

// The platform's profile files drop the blanks around a value and one pair
// of double quotes around it, which is how a value keeps blanks of its own.
TEST_P(IniValueTest, ReadsWithoutTheBlanksAndQuotesAroundIt)
{
    const TIniFile ini = FileWith(std::string("[Settings]\r\nKey=") + GetParam().Raw + "\r\n");
    EXPECT_EQ(ini.ReadString("Settings", "Key", "<missing>"), GetParam().Read) << '"' << GetParam().Raw << '"';
}

// Quotes come off only when, after trimming, the value both starts and ends with one. A lone quote
// has no partner and stays, "\"\"x\"\"" loses just the outer pair, and single quotes are never
// special.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniValueTest,
    ::testing::Values(TValueCase{"COM3", "COM3"}, TValueCase{"1 ", "1"}, TValueCase{" \tCOM3\t ", "COM3"},
                      TValueCase{"a  b", "a  b"}, TValueCase{"", ""}, TValueCase{"   ", ""},
                      TValueCase{"\" Menu \"", " Menu "}, TValueCase{" \"x\" ", "x"}, TValueCase{"\"\"", ""},
                      TValueCase{"\"", "\""}, TValueCase{"\"a\" b", "\"a\" b"}, TValueCase{"a \"b\"", "a \"b\""},
                      TValueCase{"\"\"x\"\"", "\"x\""}, TValueCase{"'x'", "'x'"}));

TEST_F(IniFileTest, BlanksAroundAValueLeaveNumbersBooleansAndBytesReadable)
{
    // Each value carries a blank around it, which reading trims before the number, boolean or hex
    // parse.
    const TIniFile ini = FileWith("[Settings]\r\nShowCmd=1 \r\nID=5 \r\nProtocol= 0x1\r\nBytes= FF01 \r\n");
    EXPECT_TRUE(ini.ReadBool("Settings", "ShowCmd", false));
    EXPECT_EQ(ini.ReadString("Settings", "ID", ""), "5");
    EXPECT_EQ(ini.ReadInteger("Settings", "ID", -1), 5);
    EXPECT_EQ(ini.ReadInteger("Settings", "Protocol", -1), 1);
    EXPECT_EQ(Hex(ini.ReadBytes("Settings", "Bytes")), "FF 01");
}

// One writing case: the string written and the exact text expected after "Key=" in the saved file.
struct TWrittenCase {
    const char* Value;
    const char* Written; // as it stands after "Key=" in the file
};

class IniWrittenValueTest : public IniFileTest, public ::testing::WithParamInterface<TWrittenCase> {};

// Only a value that reading would change is quoted; every other one stays
// bare, so files written before look the same after a save.
TEST_P(IniWrittenValueTest, EveryValueReadsBackAsWritten)
{
    // Each case starts from an empty file, so the saved text holds just this one key.
    TIniFile ini(Path);
    ini.WriteString("Settings", "Key", GetParam().Value);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadFileText(Path), std::string("[Settings]\r\nKey=") + GetParam().Written + "\r\n")
        << '"' << GetParam().Value << '"';
    EXPECT_EQ(TIniFile(Path).ReadString("Settings", "Key", "<missing>"), GetParam().Value)
        << '"' << GetParam().Value << '"';
}

// A leading or trailing blank, or a value that both starts and ends with a quote, gets wrapped in
// quotes. A quote on only one side stays bare, because reading would not strip it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrittenValueTest,
    ::testing::Values(TWrittenCase{" pass", "\" pass\""}, TWrittenCase{"pass ", "\"pass \""},
                      TWrittenCase{"\tMenu", "\"\tMenu\""}, TWrittenCase{"Menu\t", "\"Menu\t\""},
                      TWrittenCase{" ", "\" \""}, TWrittenCase{" \"Menu\" ", "\" \"Menu\" \""},
                      TWrittenCase{"\"a\"", "\"\"a\"\""}, TWrittenCase{"\"\"", "\"\"\"\""},
                      TWrittenCase{"\"", "\""}, TWrittenCase{"\"abc", "\"abc"}, TWrittenCase{"abc\"", "abc\""},
                      TWrittenCase{"", ""}, TWrittenCase{"COM3", "COM3"}, TWrittenCase{"a  b", "a  b"},
                      TWrittenCase{"a \"b\" c", "a \"b\" c"}, TWrittenCase{"/dev/ttyUSB0", "/dev/ttyUSB0"},
                      TWrittenCase{"FF010000000001", "FF010000000001"}));

// An older file, hand-edited quotes and blanks included, is written back byte
// for byte when nothing in it changed.
TEST_F(IniFileTest, AnOlderFileIsRewrittenUnchanged)
{
    // ID is never written back, so its trailing blank stays. The quoted caption survives because
    // rewriting an unchanged value keeps its original line.
    const std::string text = "[Settings]\r\nPort=COM1\r\nCustomCommandCaption0=\" Menu \"\r\nID=5 \r\n"
                             "AuthenticateUser=admin\r\n";
    TIniFile ini = FileWith(text);
    for (const char* key : {"Port", "CustomCommandCaption0", "AuthenticateUser"})
        ini.WriteString("Settings", key, ini.ReadString("Settings", key, ""));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadFileText(Path), text);
}

TEST_F(IniFileTest, BooleansAreIntegersAndAnythingButZeroIsTrue)
{
    // Booleans are parsed as integers: "yes" is not a number and gives the default. F is empty and
    // gives the default. G parses as hex zero and so reads false.
    const TIniFile ini = FileWith("[Settings]\nA=0\nB=1\nC=2\nD=-1\nE=yes\nF=\nG=0x0\n");
    EXPECT_FALSE(ini.ReadBool("Settings", "A", true));
    EXPECT_TRUE(ini.ReadBool("Settings", "B", false));
    EXPECT_TRUE(ini.ReadBool("Settings", "C", false));
    EXPECT_TRUE(ini.ReadBool("Settings", "D", false));
    EXPECT_FALSE(ini.ReadBool("Settings", "E", false)); // not a number: the default
    EXPECT_TRUE(ini.ReadBool("Settings", "E", true));
    EXPECT_TRUE(ini.ReadBool("Settings", "F", true));
    EXPECT_FALSE(ini.ReadBool("Settings", "G", true));
}

// One hex-decoding case: the input text and the bytes expected, in the format Hex() prints.
struct TBytesCase {
    const char* Text;
    const char* Bytes; // as Hex() prints them
};

class HexTextToBytesTest : public ::testing::TestWithParam<TBytesCase> {};

TEST_P(HexTextToBytesTest, DecodesPairs)
{
    EXPECT_EQ(Hex(HexTextToBytes(GetParam().Text)), GetParam().Bytes) << '"' << GetParam().Text << '"';
}

// Digits are taken two at a time, so an odd trailing digit is dropped ("F" gives nothing). In
// "0x01" the pair "0x" is invalid and gives 00, followed by 01.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexTextToBytesTest,
    ::testing::Values(TBytesCase{"", ""}, TBytesCase{"FF010000000001", "FF 01 00 00 00 00 01"},
                      TBytesCase{"ff010000000001", "FF 01 00 00 00 00 01"}, TBytesCase{"aBcD", "AB CD"},
                      TBytesCase{"FF01000", "FF 01 00"}, TBytesCase{"F", ""},
                      // A pair that is not two hex digits gives 0 and keeps its place.
                      TBytesCase{"FFG1A0", "FF 00 A0"}, TBytesCase{"FF 1A0", "FF 00 A0"},
                      TBytesCase{"zz", "00"}, TBytesCase{"0x01", "00 01"},
                      TBytesCase{"000000000000000000000000000000",
                                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));

// Encoding all 256 byte values gives 512 characters, and decoding them restores the same bytes in
// order.
TEST(BytesToHexTextTest, WritesUpperCasePairsWithoutSeparator)
{
    const auto bytes = Bytes("FF 01 0a B0 00");
    EXPECT_EQ(BytesToHexText(bytes.data(), bytes.size()), "FF010AB000");
    EXPECT_EQ(BytesToHexText(bytes.data(), 0), "");
    uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    const std::string text = BytesToHexText(all, 256);
    EXPECT_EQ(text.size(), 512u);
    const auto back = HexTextToBytes(text);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), all, all + 256));
}

TEST_F(IniFileTest, ThirtyDigitsDecodeToFifteenBytesOfWhichTheCallerKeepsTwelve)
{
    const TIniFile ini = FileWith("[Settings]\r\nCustomCommandBytes0=0102030405060708090A0B0C0D0E0F\r\n");
    // Thirty hex digits give fifteen bytes, and the key is matched in lower case on purpose.
    const auto bytes = ini.ReadBytes("Settings", "customcommandbytes0");
    ASSERT_EQ(bytes.size(), 15u);
    EXPECT_EQ(Hex(bytes.data(), 12), "01 02 03 04 05 06 07 08 09 0A 0B 0C");
}

TEST_F(IniFileTest, AFailedSaveReportsFalseAndLeavesTheOldFile)
{
    // The file itself stays writable while its folder is made read-only. The child drops
    // privileges because root ignores permission bits. Return codes 2 and 3 flag a setup failure,
    // and 0 means UpdateFile returned false.
    WriteFileText(Path, "[Settings]\r\nPort=COM1\r\n");
    ::chmod(Path.c_str(), 0666);
    ::chmod(Folder.Path().c_str(), 0555);
    const int code = RunInChild([&] {
        if (!DropToUnprivilegedUser())
            return 2;
        TIniFile ini(Path);
        if (ini.ReadFailed() || ini.ReadString("Settings", "Port", "") != "COM1")
            return 3;
        ini.EraseSection("Settings");
        ini.WriteString("Settings", "Port", "COM9");
        return ini.UpdateFile() ? 1 : 0;
    });
    ::chmod(Folder.Path().c_str(), 0755);
    // The folder's permissions were restored before this check, so the temporary folder can still
    // be cleaned up if an assertion fails.
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadFileText(Path), "[Settings]\r\nPort=COM1\r\n");
}

// The settings hold the web panel's password: a new file is the owner's
// alone, while an existing file keeps the permissions someone gave it.
TEST_F(IniFileTest, ANewFileIsReadableByItsOwnerOnly)
{
    // A file created by UpdateFile gets mode 0600. After a chmod to 0640, a second save keeps that
    // mode instead of resetting it.
    TIniFile ini(Path);
    ini.WriteString("Settings", "AuthenticatePass", "vexto");
    ASSERT_TRUE(ini.UpdateFile());
    struct stat info {};
    ASSERT_EQ(::stat(Path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_EQ(::chmod(Path.c_str(), 0640), 0);
    ASSERT_TRUE(ini.UpdateFile());
    ASSERT_EQ(::stat(Path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    // A directory at the path makes reading fail. The defaults still apply, and UpdateFile refuses
    // to write, leaving the directory in place.
    fs::create_directory(Path); // a folder where the file should be
    TIniFile ini(Path);
    EXPECT_TRUE(ini.ReadFailed());
    EXPECT_EQ(ini.ReadString("Settings", "Port", "COM1"), "COM1");
    ini.WriteString("Settings", "Port", "COM2");
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(fs::is_directory(Path));
}

TEST_F(IniFileTest, AFileThatCannotBeReadTellsWhy)
{
    // ReadError is 0 for a missing file, EISDIR for a directory and EINVAL for a FIFO. The child
    // checks a file with mode 0 for EACCES, running unprivileged because root would read it
    // anyway.
    const TIniFile missing(Path);
    EXPECT_EQ(missing.ReadError(), 0);
    fs::create_directory(Path);
    EXPECT_EQ(TIniFile(Path).ReadError(), EISDIR);
    fs::remove(Path);
    ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
    EXPECT_EQ(TIniFile(Path).ReadError(), EINVAL);
    fs::remove(Path);

    WriteFileText(Path, "[Settings]\r\nPort=COM1\r\n");
    ::chmod(Path.c_str(), 0);
    const int code = RunInChild([&] {
        if (!DropToUnprivilegedUser())
            return 2;
        const TIniFile ini(Path);
        return ini.ReadFailed() && ini.ReadError() == EACCES ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

// Something far larger than any settings file in its place is not taken
// into memory, and is never replaced.
TEST_F(IniFileTest, AFileOverTheSizeBoundCountsAsUnreadable)
{
    const std::string head = "[Settings]\r\nPort=COM7\r\n";
    // The semicolon padding forms one comment line and brings the file to exactly kMaxFileBytes,
    // which is still accepted. One more byte gives EFBIG, an empty Text() and a refused save.
    const std::string padding(TIniFile::kMaxFileBytes - head.size(), ';');
    const TIniFile largest = FileWith(head + padding);
    EXPECT_FALSE(largest.ReadFailed());
    EXPECT_EQ(largest.ReadError(), 0);
    EXPECT_EQ(largest.ReadString("Settings", "Port", "COM1"), "COM7");

    TIniFile larger = FileWith(head + padding + ";");
    EXPECT_TRUE(larger.ReadFailed());
    EXPECT_EQ(larger.ReadError(), EFBIG);
    EXPECT_EQ(larger.ReadString("Settings", "Port", "COM1"), "COM1");
    EXPECT_EQ(larger.Text(), "");
    larger.WriteString("Settings", "Port", "COM2");
    EXPECT_FALSE(larger.UpdateFile());
    EXPECT_EQ(ReadFileText(Path), head + padding + ";");
}

TEST_F(IniFileTest, AFileInAMissingFolderReadsEmptyAndCannotBeSaved)
{
    // A missing parent folder reads as an empty file, not a failure, but saving fails because the
    // folder is not created.
    TIniFile ini(Folder.Path("missing/tarvik.ini"));
    EXPECT_FALSE(ini.ReadFailed());
    ini.WriteString("Settings", "Port", "COM2");
    EXPECT_FALSE(ini.UpdateFile());
}

} // namespace
