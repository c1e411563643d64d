#include "common/atomic_file.h"

#include "common/ini_file.h"
#include "common/macro_step.h"
#include "support/run_in_child.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    // Nothing but the target may remain in the folder after a save, whatever its outcome.
    [[nodiscard]] int FilesInFolder() const
    {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Folder.Path()))
            ++count;
        return count;
    }

    TTempFolder Folder;
    std::string Target = Folder.Path("tarvik.ini");
};

TEST_F(AtomicFileTest, CreatesAndReplacesTheFile)
{
    ASSERT_TRUE(WriteFileAtomically(Target, "first\r\n"));
    EXPECT_EQ(ReadFileText(Target), "first\r\n");
    ASSERT_TRUE(WriteFileAtomically(Target, std::string("second\0with a zero\xFF", 19)));
    EXPECT_EQ(ReadFileText(Target), std::string("second\0with a zero\xFF", 19));
    ASSERT_TRUE(WriteFileAtomically(Target, ""));
    EXPECT_EQ(ReadFileText(Target), "");
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheOldFile)
{
    WriteFileText(Target, "old");
    ::chmod(Target.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(Target, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(Target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileTest, ReplacesTheFileALinkNamesAndKeepsTheLink)
{
    const std::string real = Folder.Path("real.ini");
    WriteFileText(real, "old");
    fs::create_symlink(real, Target);
    ASSERT_TRUE(WriteFileAtomically(Target, "new"));
    EXPECT_TRUE(fs::is_symlink(Target));
    EXPECT_EQ(ReadFileText(real), "new");
}

TEST_F(AtomicFileTest, AnAbandonedRenameLeavesTheOldFileAndNoTemporary)
{
    WriteFileText(Target, "old contents");
    std::string temporarySeen;
    const bool saved = WriteFileAtomically(Target, "new contents", [&](const std::string& temporary) {
        temporarySeen = temporary;
        EXPECT_EQ(ReadFileText(temporary), "new contents"); // complete before the rename
        return false;
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_EQ(fs::path(temporarySeen).parent_path(), fs::path(Folder.Path()));
    EXPECT_EQ(ReadFileText(Target), "old contents");
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(AtomicFileTest, ACrashBeforeTheRenameLeavesTheOldFile)
{
    WriteFileText(Target, "old contents");
    const int code = RunInChild([&] {
        static_cast<void>(WriteFileAtomically(Target, "new contents", [](const std::string&) -> bool {
            ::_exit(42); // the process dies with the new file complete but not yet in place
        }));
        return 0;
    });
    ASSERT_EQ(code, 42);
    EXPECT_EQ(ReadFileText(Target), "old contents");
}

TEST_F(AtomicFileTest, AFullDiskLeavesTheOldFileAndNoTemporary)
{
    WriteFileText(Target, "old contents");
    const std::string big(1 << 20, 'x');
    // A file size limit fails the write just as a full disk does (EFBIG instead of ENOSPC).
    const int code = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        return WriteFileAtomically(Target, big) ? 1 : 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadFileText(Target), "old contents");
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(AtomicFileTest, AnUnwritableFolderFailsAndLeavesTheOldFile)
{
    WriteFileText(Target, "old contents");
    ::chmod(Target.c_str(), 0666);
    ::chmod(Folder.Path().c_str(), 0555);
    const int code = RunInChild([&] {
        if (!DropToUnprivilegedUser())
            return 2;
        return WriteFileAtomically(Target, "new contents") ? 1 : 0;
    });
    ::chmod(Folder.Path().c_str(), 0755);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadFileText(Target), "old contents");
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(AtomicFileTest, AFolderInPlaceOfTheFileIsNotReplaced)
{
    fs::create_directory(Target);
    EXPECT_FALSE(WriteFileAtomically(Target, "new"));
    EXPECT_TRUE(fs::is_directory(Target));
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(AtomicFileTest, AMissingFolderFails)
{
    EXPECT_FALSE(WriteFileAtomically(Folder.Path("no such folder/tarvik.ini"), "new"));
    EXPECT_EQ(errno, ENOENT);
}

// A process ID that no process has now: a child that has ended and been reaped.
pid_t EndedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(AtomicFileTest, ASaveRemovesOnlyTheTemporariesOfWritersThatNoLongerRun)
{
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> stale = {".tarvik.ini.tmp-" + ended + "-0", ".tarvik.ini.tmp-" + ended + "-17"};
    const std::vector<std::string> kept = {
        ".tarvik.ini.tmp-" + running + "-3",  // its writer may be saving right now
        ".tarvik.ini.tmp-" + self + "-99",    // so may another thread of this one
        ".other.ini.tmp-" + ended + "-0",     // another file's
        ".tarvik.ini.tmp-" + ended,           // names a save would not make
        ".tarvik.ini.tmp-x" + ended + "-0",
        "tarvik.ini.tmp-" + ended + "-0",
    };
    for (const std::string& name : stale)
        WriteFileText(Folder.Path(name), "half a save");
    for (const std::string& name : kept)
        WriteFileText(Folder.Path(name), "not ours to remove");
    fs::create_directory(Folder.Path(".tarvik.ini.tmp-" + ended + "-5"));

    ASSERT_TRUE(WriteFileAtomically(Target, "new"));
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(Folder.Path(name))) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(ReadFileText(Folder.Path(name)), "not ours to remove") << name;
    EXPECT_TRUE(fs::is_directory(Folder.Path(".tarvik.ini.tmp-" + ended + "-5")));
    EXPECT_EQ(ReadFileText(Target), "new");
}

// The settings file at `path` as the station saves it, in one of two versions.
TIniFile SettingsVersion(const std::string& path, int version)
{
    TIniFile ini(path);
    ini.EraseSection("Settings");
    ini.WriteString("Settings", "ID", std::to_string(version));
    for (int i = 0; i < 17; ++i) {
        ini.WriteInteger("Settings", "CustomCommandType" + std::to_string(i), version);
        ini.WriteString("Settings", "CustomCommandCaption" + std::to_string(i), "Version " + std::to_string(version));
        ini.WriteString("Settings", "CustomCommandBytes" + std::to_string(i), std::string(24, version == 1 ? 'A' : 'B'));
    }
    return ini;
}

// A macro of a few thousand steps, in one of two versions.
std::string MacroVersion(int version)
{
    std::vector<std::string> steps;
    const uint8_t frame[] = {0xFF, 0x01, 0x00, static_cast<uint8_t>(version), 0x20, 0x00, 0x23};
    for (int i = 0; i < 2000 * version; ++i)
        steps.push_back(MakeMacroStep(static_cast<uint32_t>(i), frame, sizeof frame));
    return MacroFileText(steps);
}

// Temporary files of saves left in the folder.
int TemporariesIn(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
    return count;
}

// A process that saves the settings and a macro in a loop with the station's
// own writers, alternating two versions of each, is killed (SIGKILL) at a
// random moment, over and over, each time by a new process: after every
// kill each file is one of its versions, whole, and the temporary files of
// the killed saves do not pile up.
TEST_F(AtomicFileTest, SavesKilledAtRandomMomentsLeaveTheOldOrTheNewFileWhole)
{
    const std::string settings = Target;
    const std::string macro = Folder.Path("tarvik.macro");
    const std::string settingsText[] = {SettingsVersion(settings, 1).Text(), SettingsVersion(settings, 2).Text()};
    const std::string macroText[] = {MacroVersion(1), MacroVersion(2)};
    ASSERT_TRUE(WriteFileAtomically(settings, settingsText[0]));
    ASSERT_TRUE(WriteFileAtomically(macro, macroText[0]));

    std::mt19937 random(20111);
    std::uniform_int_distribution<int> killAfterUs(0, 20000);
    constexpr int kKills = 150;
    int mostTemporaries = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            for (int version = 1;; version = 1 - version) {
                static_cast<void>(SettingsVersion(settings, version + 1).UpdateFile());
                static_cast<void>(WriteFileAtomically(macro, macroText[version]));
            }
        }
        ::usleep(static_cast<useconds_t>(killAfterUs(random)));
        ASSERT_EQ(::kill(saver, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string savedSettings = ReadFileText(settings);
        EXPECT_TRUE(savedSettings == settingsText[0] || savedSettings == settingsText[1])
            << "kill " << kill << ": " << savedSettings.size() << " bytes of settings";
        const std::string savedMacro = ReadFileText(macro);
        EXPECT_TRUE(savedMacro == macroText[0] || savedMacro == macroText[1])
            << "kill " << kill << ": " << savedMacro.size() << " bytes of macro";
        mostTemporaries = std::max(mostTemporaries, TemporariesIn(Folder.Path()));
    }
    // At most what the last killed save of each file left.
    EXPECT_LE(mostTemporaries, 2);
    // A save that completes leaves nothing of the killed ones behind.
    ASSERT_TRUE(WriteFileAtomically(settings, settingsText[0]));
    ASSERT_TRUE(WriteFileAtomically(macro, macroText[0]));
    EXPECT_EQ(TemporariesIn(Folder.Path()), 0);
}

} // namespace
