// The settings file as a person may have edited it: read the way the window
// loads it, custom command bytes decoded the way a button gets them, saved
// the way the window saves it, and read again.
//
// The window itself is Qt; this drives the Qt-free reader, writer and bytes
// decoder it uses, with the same keys in the same order. The input is the
// whole file; it is also decoded as one "CustomCommandBytes" value.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ini_file.h"
#include "fuzz/fuzz_check.h"
#include "protocol/custom_command.h"

namespace {

constexpr std::string_view kSection = "Settings";

// The file's bytes behind a path TIniFile can open, without leaving files around.
class TMemoryFile {
public:
    TMemoryFile() : Fd(memfd_create("tarvik.ini", MFD_CLOEXEC)) { FUZZ_CHECK(Fd >= 0, "a memory file"); }
    ~TMemoryFile() { close(Fd); }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    [[nodiscard]] std::string Holding(std::string_view text) const
    {
        FUZZ_CHECK(ftruncate(Fd, 0) == 0, "the memory file empties");
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = pwrite(Fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
            FUZZ_CHECK(n > 0, "the memory file takes the text");
            written += static_cast<size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(Fd);
    }

private:
    int Fd;
};

std::string Key(const char* name, int index)
{
    return std::string(name) + std::to_string(index);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

// The bytes of one "CustomCommandBytes" value, as a button gets them.
TCustomCommand DecodeCommandBytes(std::string_view text)
{
    const std::vector<uint8_t> bytes = HexTextToBytes(text);
    FUZZ_CHECK(bytes.size() == text.size() / 2, "one byte per two characters, an odd last one ignored");
    const std::string_view pairs = text.substr(0, bytes.size() * 2);
    if (pairs.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos)
        FUZZ_CHECK(BytesToHexText(bytes.data(), bytes.size()) == Upper(std::string(pairs)),
                   "hex digits of either case decode and come back in upper case");
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!IsHexDigit(pairs[2 * i]) || !IsHexDigit(pairs[2 * i + 1]))
            FUZZ_CHECK(bytes[i] == 0, "a pair that is no hex number gives 0");
    }
    FUZZ_CHECK(HexTextToBytes(BytesToHexText(bytes.data(), bytes.size())) == bytes, "bytes come round");

    TCustomCommand command;
    SetCustomCommandBytes(command, bytes);
    const size_t kept = std::min<size_t>(bytes.size(), kCustomCommandMaxBytes);
    FUZZ_CHECK(command.ByteCount == kept, "at most 12 bytes are kept");
    for (size_t i = 0; i < command.Bytes.size(); ++i)
        FUZZ_CHECK(command.Bytes[i] == (i < kept ? bytes[i] : 0), "the kept bytes, then zeros");
    return command;
}

enum class TKind { Text, Integer, Boolean };

// One key as the save writes it, with what a later load must read back.
struct TSaved {
    std::string Key;
    TKind Kind;
    std::string Text;
    int32_t Number = 0;
};

struct TLoadedCommand {
    int8_t CommandType = ccPresetGoto;
    std::string Caption;
    uint8_t PresetNumber = 0;
    TCustomCommand Bytes;
};

// Reads every key in the order the window loads them and lists them in the
// order it saves them, each with the value it would write.
std::vector<TSaved> LoadAsTheWindowDoes(const TIniFile& ini)
{
    std::vector<TSaved> saved;
    auto text = [&](const char* key, const char* fallback) {
        saved.push_back({key, TKind::Text, ini.ReadString(kSection, key, fallback)});
    };
    auto integer = [&](const char* key, int32_t fallback) {
        saved.push_back({key, TKind::Integer, {}, ini.ReadInteger(kSection, key, fallback)});
    };
    auto boolean = [&](const char* key, bool fallback) {
        const bool value = ini.ReadBool(kSection, key, fallback);
        FUZZ_CHECK(value == (ini.ReadInteger(kSection, key, fallback ? 1 : 0) != 0), "a boolean is a number");
        saved.push_back({key, TKind::Boolean, {}, value ? 1 : 0});
    };
    integer("Left", 0);
    integer("Top", 0);
    text("Port", "COM1");
    text("PortSpeed", "2400");
    text("RemoteHost", "");
    text("RemotePort", "8000");
    text("CustomPresetN", "16");
    text("ID", "1");
    text("PTZSpeed", "30");
    boolean("ShowCmd", false);
    boolean("DoubleStop", true);
    integer("Protocol", 0);
    integer("PageControlTopPageIndex", 0);
    text("ServerHTTPLocalPort", "80");
    boolean("Authenticate", false);
    text("AuthenticateUser", "admin");
    text("AuthenticatePass", "vexto");
    text("ServerHTTPLocalAddress", "0.0.0.0");
    boolean("ServerHTTP", false);

    const bool olderForm = ini.ValueExists(kSection, "CustomPresetCaption0");
    for (int i = 0; i < kCustomCommandCount; ++i) {
        TLoadedCommand command;
        if (olderForm) {
            command.Caption = ini.ReadString(kSection, Key("CustomPresetCaption", i), kDefaultCommandCaptions[i]);
            command.PresetNumber = static_cast<uint8_t>(
                ini.ReadInteger(kSection, Key("CustomPresetNumber", i), kDefaultPresetNumbers[i]) & 0xFF);
        } else {
            command.CommandType = static_cast<int8_t>(
                static_cast<uint8_t>(ini.ReadInteger(kSection, Key("CustomCommandType", i), 1) & 0xFF));
            command.Caption = ini.ReadString(kSection, Key("CustomCommandCaption", i), kDefaultCommandCaptions[i]);
            command.PresetNumber = static_cast<uint8_t>(
                ini.ReadInteger(kSection, Key("CustomCommandPresetID", i), kDefaultPresetNumbers[i]) & 0xFF);
            command.Bytes = DecodeCommandBytes(ini.ReadString(kSection, Key("CustomCommandBytes", i), ""));
        }
        saved.push_back({Key("CustomCommandType", i), TKind::Integer, {}, command.CommandType});
        saved.push_back({Key("CustomCommandCaption", i), TKind::Text, command.Caption});
        saved.push_back({Key("CustomCommandPresetID", i), TKind::Integer, {}, command.PresetNumber});
        saved.push_back({Key("CustomCommandBytes", i), TKind::Text,
                         BytesToHexText(command.Bytes.Bytes.data(), command.Bytes.ByteCount)});
    }

    integer("SocketMode", 0);
    boolean("Connected", false);
    text("MacroFile", "tarvik.macro");
    boolean("MacroLoop", false);
    return saved;
}

void SaveAsTheWindowDoes(TIniFile& ini, const std::vector<TSaved>& saved)
{
    ini.EraseSection(kSection);
    for (const TSaved& key : saved) {
        switch (key.Kind) {
        case TKind::Text: ini.WriteString(kSection, key.Key, key.Text); break;
        case TKind::Integer: ini.WriteInteger(kSection, key.Key, key.Number); break;
        case TKind::Boolean: ini.WriteBool(kSection, key.Key, key.Number != 0); break;
        }
    }
}

// A text as the file holds it: bare, unless reading would take blanks at its
// ends or a pair of enclosing quotes off it; then in one more pair of quotes.
std::string FileText(const std::string& text)
{
    const bool blankAtAnEnd = !text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                                text.back() == ' ' || text.back() == '\t');
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    return blankAtAnEnd || quoted ? '"' + text + '"' : text;
}

// The saved section is the file's last, holding exactly these keys in this order.
std::string SavedSection(const std::vector<TSaved>& saved)
{
    std::string block = "[Settings]\r\n";
    for (const TSaved& key : saved)
        block += key.Key + "=" + (key.Kind == TKind::Text ? FileText(key.Text) : std::to_string(key.Number)) + "\r\n";
    return block;
}

// Every key, texts above all: a password or caption must not lose blanks or
// quotes of its own between a save and the next start.
void CheckReadBack(const TIniFile& ini, const std::vector<TSaved>& saved)
{
    FUZZ_CHECK(!ini.ValueExists(kSection, "CustomPresetCaption0"), "a save converts the older form");
    for (const TSaved& key : saved) {
        // The fallbacks differ from the saved values, so a missing key shows.
        if (key.Kind == TKind::Text)
            FUZZ_CHECK(ini.ReadString(kSection, key.Key, "\n") == key.Text, "a saved text reads back");
        else
            FUZZ_CHECK(ini.ReadInteger(kSection, key.Key, key.Number == 0 ? 1 : 0) == key.Number,
                       "a saved number reads back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TMemoryFile file;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)DecodeCommandBytes(text);

    TIniFile ini(file.Holding(text));
    FUZZ_CHECK(!ini.ReadFailed(), "a regular file reads");
    const std::vector<TSaved> saved = LoadAsTheWindowDoes(ini);
    SaveAsTheWindowDoes(ini, saved);
    const std::string written = ini.Text();
    FUZZ_CHECK(written.ends_with(SavedSection(saved)), "the saved keys close the file in the order written");

    const TIniFile again(file.Holding(written));
    CheckReadBack(again, saved);
    FUZZ_CHECK(again.Text() == written, "a saved file reads back as it was written");
    return 0;
}
