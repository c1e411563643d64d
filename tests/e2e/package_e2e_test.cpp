// The Debian package as a user gets it: built by CPack from this build tree,
// unpacked into a scratch root with `dpkg -x`, its files checked with the
// desktop's own validators, and the station in it started on the offscreen
// platform and asked for its web panel.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "station_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppId = "example.morwen.Tarvik";
// Building the package strips the programs and asks dpkg-shlibdeps about
// them; generous, for a loaded machine.
constexpr int kToolMs = 240000;

struct TToolRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs a program to its end; its output as text.
TToolRun RunTool(const std::vector<std::string>& args, int timeoutMs = 60000)
{
    TSpawnedProcess process;
    TSpawnedProcess::TOptions options;
    options.Args = args;
    TToolRun run;
    if (!process.Start(options, run.Err))
        return run;
    for (const std::string& line : process.ReadRemainingLines(timeoutMs))
        run.Out += line + "\n";
    run.Status = process.Wait(timeoutMs);
    run.Err += process.Stderr(1000);
    return run;
}

std::string Describe(const std::vector<std::string>& args, const TToolRun& run)
{
    std::string text;
    for (const std::string& arg : args)
        text += arg + " ";
    return text + "-> status " + std::to_string(run.Status) + "\n" + run.Out + run.Err;
}

// The path of `program` on PATH; "" when there is none.
std::string Find(const std::string& program)
{
    std::istringstream path(std::getenv("PATH") == nullptr ? "/usr/bin:/bin" : std::getenv("PATH"));
    std::string folder;
    while (std::getline(path, folder, ':')) {
        const fs::path candidate = fs::path(folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The package names of a Depends field: "libc6 (>= 2.34), a | b" gives libc6, a, b.
std::set<std::string> DependedPackages(const std::string& field)
{
    std::set<std::string> names;
    std::string name;
    bool inName = true;
    for (const char c : field + ",") {
        if (c == ',' || c == '|') {
            if (!name.empty())
                names.insert(name);
            name.clear();
            inName = true;
        } else if (c == ' ' || c == '(') {
            inName = name.empty();
        } else if (inName) {
            name += c;
        }
    }
    return names;
}

// The libraries a program names as needed, from its dynamic section.
std::vector<std::string> NeededLibraries(const std::string& objdump, const std::string& program)
{
    const TToolRun run = RunTool({objdump, "-p", program});
    std::vector<std::string> names;
    std::istringstream lines(run.Out);
    std::string word;
    while (lines >> word) {
        if (word == "NEEDED" && lines >> word)
            names.push_back(word);
    }
    return names;
}

// The installed packages that hold a file of that name, without architecture.
std::set<std::string> OwnersOf(const std::string& fileName)
{
    const TToolRun run = RunTool({"/usr/bin/dpkg-query", "--search", "*/" + fileName});
    std::set<std::string> owners;
    std::istringstream lines(run.Out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream packages(line.substr(0, line.find(": ")));
        std::string package;
        while (std::getline(packages, package, ',')) {
            package.erase(0, package.find_first_not_of(' '));
            owners.insert(package.substr(0, package.find(':')));
        }
    }
    return owners;
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> DesktopEntry(const std::string& path)
{
    std::map<std::string, std::string> keys;
    std::istringstream lines(ReadFileText(path));
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("["))
            inEntry = line == "[Desktop Entry]";
        else if (const size_t equals = line.find('='); inEntry && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

class Package : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing tool fails rather than skips: CTest counts a skip as a
        // pass, and the package would go unchecked on every such machine.
        for (const auto& [tool, package] : std::vector<std::pair<std::string, std::string>>{
                 {"dpkg-shlibdeps", "dpkg-dev"},
                 {"file", "file"},
                 {"objdump", "binutils"},
                 {"desktop-file-validate", "desktop-file-utils"},
                 {"appstreamcli", "appstream"},
                 {"man", "man-db"}}) {
            Tools[tool] = Find(tool);
            ASSERT_FALSE(Tools[tool].empty()) << tool << " is not installed (Debian package " << package
                                              << "): run scripts/install-deps.sh";
        }
    }

    // Builds the package into the scratch folder; its path.
    std::string BuildPackage()
    {
        const std::vector<std::string> cpack = {TARVIK_CPACK, "-G", "DEB", "--config",
                                                TARVIK_BUILD_DIR "/CPackConfig.cmake", "-B", Work.Path("out")};
        const TToolRun run = RunTool(cpack, kToolMs);
        EXPECT_EQ(run.Status, 0) << Describe(cpack, run);
        std::vector<std::string> packages;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Work.Path("out"), error)) {
            if (entry.path().extension() == ".deb")
                packages.push_back(entry.path().string());
        }
        EXPECT_EQ(packages.size(), 1u) << Describe(cpack, run);
        return packages.empty() ? std::string() : packages.front();
    }

    [[nodiscard]] std::string Field(const std::string& package, const std::string& name)
    {
        return Trimmed(RunTool({"/usr/bin/dpkg-deb", "--field", package, name}).Out);
    }

    [[nodiscard]] std::string Installed(const std::string& relative) const { return Work.Path("root/usr/" + relative); }

    TTempFolder Work;
    std::map<std::string, std::string> Tools;
};

TEST_F(Package, InstallsTheStationWithItsMenuEntryIconsAndManualPagesAndItRuns)
{
    const std::string package = BuildPackage();
    ASSERT_FALSE(package.empty());

    // What apt reads: the name, the version, this machine's architecture,
    // and a dependency on the package of every library a program links.
    const std::string architecture = Trimmed(RunTool({"/usr/bin/dpkg", "--print-architecture"}).Out);
    EXPECT_EQ(fs::path(package).filename().string(), "tarvik_5.6_" + architecture + ".deb");
    EXPECT_EQ(Field(package, "Package"), "tarvik");
    EXPECT_EQ(Field(package, "Version"), "5.6");
    EXPECT_EQ(Field(package, "Architecture"), architecture);
    const std::string depends = Field(package, "Depends");
    const std::set<std::string> depended = DependedPackages(depends);
    for (const std::string extra : {"fonts-liberation", "gstreamer1.0-plugins-good", "gstreamer1.0-libav"})
        EXPECT_TRUE(depended.contains(extra)) << depends;

    const TToolRun unpack = RunTool({"/usr/bin/dpkg", "-x", package, Work.Path("root")});
    ASSERT_EQ(unpack.Status, 0) << unpack.Err;

    for (const std::string program : {"tarvik", "tarvikd", "tarvik-sim", "tarvik-sniff"}) {
        const std::string path = Installed("bin/" + program);
        ASSERT_EQ(::access(path.c_str(), X_OK), 0) << path;
        const std::vector<std::string> needed = NeededLibraries(Tools["objdump"], path);
        EXPECT_FALSE(needed.empty()) << program;
        for (const std::string& library : needed) {
            const std::set<std::string> owners = OwnersOf(library);
            const bool declared =
                std::any_of(owners.begin(), owners.end(), [&](const std::string& p) { return depended.contains(p); });
            EXPECT_TRUE(declared) << program << " links " << library << ", which no package of \"" << depends
                                  << "\" holds";
        }
    }
    for (const std::string qtLibrary : {"libqt6core6", "libqt6gui6", "libqt6widgets6"})
        EXPECT_TRUE(depended.contains(qtLibrary)) << depends;

    // The menu entry, the icons and the software-centre file, as the
    // desktop's own validators see them.
    const std::string desktopFile = Installed(std::string("share/applications/") + kAppId + ".desktop");
    const std::string metainfo = Installed(std::string("share/metainfo/") + kAppId + ".metainfo.xml");
    const TToolRun desktopCheck = RunTool({Tools["desktop-file-validate"], desktopFile});
    EXPECT_EQ(desktopCheck.Status, 0) << desktopCheck.Out << desktopCheck.Err;
    const TToolRun metainfoCheck = RunTool({Tools["appstreamcli"], "validate", "--no-net", metainfo});
    EXPECT_EQ(metainfoCheck.Status, 0) << metainfoCheck.Out << metainfoCheck.Err;
    const TToolRun treeCheck = RunTool({Tools["appstreamcli"], "validate-tree", "--no-net", Work.Path("root")});
    EXPECT_EQ(treeCheck.Status, 0) << treeCheck.Out << treeCheck.Err;

    // The entry starts the installed program and names an icon the theme
    // has, drawn and in every size a menu asks for.
    const std::map<std::string, std::string> entry = DesktopEntry(desktopFile);
    ASSERT_TRUE(entry.contains("Exec") && entry.contains("Icon")) << ReadFileText(desktopFile);
    const std::string exec = entry.at("Exec").substr(0, entry.at("Exec").find(' '));
    EXPECT_EQ(::access(Installed("bin/" + exec).c_str(), X_OK), 0) << exec;
    const std::string icon = entry.at("Icon");
    EXPECT_EQ(icon, kAppId);
    EXPECT_TRUE(fs::is_regular_file(Installed("share/icons/hicolor/scalable/apps/" + icon + ".svg")));
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = Installed("share/icons/hicolor/" + folder + "/apps/" + icon + ".png");
        const TToolRun kind = RunTool({Tools["file"], "--brief", png});
        EXPECT_NE(kind.Out.find("PNG image data, " + std::to_string(size) + " x " + std::to_string(size)),
                  std::string::npos)
            << png << ": " << kind.Out << kind.Err;
    }

    // tarvikd's unit names the installed program; it is installed, not enabled.
    const std::string unit = ReadFileText(Installed("lib/systemd/system/tarvikd.service"));
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/tarvikd "), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos) << unit;
    EXPECT_TRUE(fs::is_regular_file(Installed("share/doc/tarvik/tarvikd.ini.example")));

    // A manual page for each program, which man renders without a warning.
    for (const auto& [program, section] : {std::pair<std::string, std::string>{"tarvik", "1"},
                                           {"tarvikd", "8"},
                                           {"tarvik-sim", "1"},
                                           {"tarvik-sniff", "1"}}) {
        const std::string page = Installed("share/man/man" + section + "/" + program + "." + section + ".gz");
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        TSpawnedProcess man;
        TSpawnedProcess::TOptions options;
        options.Args = {Tools["man"], "--warnings", "-E", "UTF-8", "-l", "-Tutf8", page};
        options.Environment = {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}};
        std::string error;
        ASSERT_TRUE(man.Start(options, error)) << error;
        std::string text;
        for (const std::string& line : man.ReadRemainingLines(60000))
            text += line + "\n";
        EXPECT_EQ(man.Wait(60000), 0) << page;
        EXPECT_EQ(man.Stderr(1000), "") << page;
        EXPECT_NE(text.find(program + " -"), std::string::npos) << text;
    }

    // The installed station as an ordinary user runs it: /usr/bin is not
    // the user's to write, so its settings live in the user's folder. It
    // starts without a display, serves its web panel behind the password,
    // and saves its settings there again when it ends.
    constexpr uid_t kNobody = 65534;
    const bool asRoot = ::geteuid() == 0;
    fs::permissions(Installed("bin"), fs::perms(0555));
    for (const std::string folder : {"home", "config", "config/tarvik", "run"}) {
        fs::create_directories(Work.Path(folder));
        fs::permissions(Work.Path(folder), folder == "run" ? fs::perms(0700) : fs::perms(0777));
    }
    const uint16_t httpPort = FreeLoopbackPort();
    const std::string userSettings = Work.Path("config/tarvik/tarvik.ini");
    WriteFileText(userSettings, "[Settings]\nAuthenticate=1\nAuthenticateUser=panel\nAuthenticatePass=s3cret\n"
                                "ServerHTTPLocalAddress=127.0.0.1\nServerHTTPLocalPort=" +
                                    std::to_string(httpPort) + "\nServerHTTP=1\n");
    // The user's own files, as they are after a first run.
    if (asRoot) {
        ASSERT_EQ(::chown(Work.Path("run").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(userSettings.c_str(), kNobody, kNobody), 0);
    }
    TSpawnedProcess station;
    TSpawnedProcess::TOptions options;
    options.Args = {Installed("bin/tarvik")};
    if (asRoot)
        options.Args.insert(options.Args.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                                   "--regid=" + std::to_string(kNobody), "--clear-groups"});
    options.Environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"HOME", Work.Path("home")},
                           {"XDG_CONFIG_HOME", Work.Path("config")},
                           {"XDG_RUNTIME_DIR", Work.Path("run")}};
    options.WorkingDirectory = Work.Path("run");
    std::string error;
    ASSERT_TRUE(station.Start(options, error)) << error;
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << station.Stderr();
    const auto refused = HttpGet(httpPort, "/");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, 401);
    const auto credentials = std::make_pair(std::string("panel"), std::string("s3cret"));
    const auto page = HttpGet(httpPort, "/", credentials);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Status, 200);
    EXPECT_NE(page->Body.find("Tarvik 5.6 (Server)"), std::string::npos);
    const auto script = HttpGet(httpPort, "/control.js?cmd=0&id=1", credentials);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->Body, "var pcCmd = 0;\r\n");

    station.Signal(SIGTERM);
    EXPECT_EQ(station.Wait(kStartMs), 0) << station.Stderr();
    EXPECT_FALSE(fs::exists(Installed("bin/tarvik.ini")));
    const std::string savedText = ReadFileText(userSettings);
    for (const std::string& key : {"ServerHTTPLocalPort=" + std::to_string(httpPort), std::string("ServerHTTP=1"),
                                   std::string("MacroLoop=0")})
        EXPECT_NE(savedText.find("\n" + key + "\r\n"), std::string::npos) << key << " in:\n" << savedText;
}

} // namespace
} // namespace e2e
