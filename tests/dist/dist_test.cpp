// The build installed into a fresh prefix and packaged as a .deb: the files a packager and a
// desktop expect, checked by their validators, and the installed game played from elsewhere.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/game_process.h"
#include "support/temp_dir.h"
#include "support/x_display.h"
#include "support/x_server.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vorn_test::GameProcess;
using vorn_test::readLines;
using vorn_test::TempDir;

namespace {

// Output and exit status of a shell command.
struct Ran {
    int status = -1;
    std::string output;
};
Ran run(const std::string& command)
{
    Ran r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string quoted(const fs::path& p)
{
    return "'" + p.string() + "'";
}

// Every file an install holds besides the data directory, relative to the prefix.
const std::vector<std::string> kInstalledFiles = {
    "bin/vorn",
    "bin/vorn-sim",
    "share/vorn/rules.json",
    "share/vorn/bg.png",
    "share/vorn/music1.ogg",
    "share/vorn/8-bit_operator+_regular_23.json",
    "share/vorn/icon_64.png",
    "share/applications/org.vorn.vorn.desktop",
    "share/metainfo/org.vorn.vorn.metainfo.xml",
    "share/icons/hicolor/16x16/apps/vorn.png",
    "share/icons/hicolor/32x32/apps/vorn.png",
    "share/icons/hicolor/48x48/apps/vorn.png",
    "share/icons/hicolor/64x64/apps/vorn.png",
    "share/icons/hicolor/128x128/apps/vorn.png",
    "share/icons/hicolor/256x256/apps/vorn.png",
    "share/man/man6/vorn.6.gz",
    "share/man/man6/vorn-sim.6.gz",
    "share/doc/vorn/screenshot.png",
    "share/doc/vorn/copyright",
    "share/doc/vorn/changelog.gz",
    "share/lintian/overrides/vorn",
};

// Installs the build into prefix; the command's output when it fails.
::testing::AssertionResult install(const fs::path& prefix)
{
    const Ran r = run(std::string("'" VORN_CMAKE "' --install '" VORN_BUILD_DIR "' --prefix ") + quoted(prefix));
    if (r.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cmake --install: " << r.output;
}

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    auto be = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    return {be(16), be(20)};
}

// The value of key in the installed desktop entry; empty when it has none.
std::string desktopEntry(const fs::path& prefix, const std::string& key)
{
    std::ifstream in(prefix / "share/applications/org.vorn.vorn.desktop");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// The WM_CLASS (instance, class) of the top-level window titled "vorn"; empty when none is up.
std::pair<std::string, std::string> vornWindowClass(Display* dpy)
{
    std::pair<std::string, std::string> found;
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return found;
    for (unsigned i = 0; i < n && found.first.empty(); ++i) {
        char* name = nullptr;
        if (!XFetchName(dpy, children[i], &name) || !name) continue;
        XClassHint hint{};
        if (std::string(name) == "vorn" && XGetClassHint(dpy, children[i], &hint)) {
            found = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        XFree(name);
    }
    if (children) XFree(children);
    return found;
}

// Share of sample points of the screen that show the battle's background picture (the battle
// screen draws it one texel per 2 x 2 pixels, its bottom 120 units below the view).
double backgroundShown(Display* dpy, SDL_Surface* bg)
{
    const Window root = DefaultRootWindow(dpy);
    XImage* img = XGetImage(dpy, root, 0, 0, 1280, 720, AllPlanes, ZPixmap);
    if (!img) return 0;
    int hits = 0, probes = 0;
    for (int vy = 131; vy < 350; vy += 12)
        for (int vx = 5; vx < 640; vx += 12) {
            const unsigned long p = XGetPixel(img, vx * 2, (360 - vy) * 2 - 1);
            const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
            const auto* texel = static_cast<const uint8_t*>(bg->pixels) + (bg->h - 1 - (vy + 120)) * bg->pitch + vx * 4;
            ++probes;
            if (std::abs(r - texel[0]) <= 3 && std::abs(g - texel[1]) <= 3 && std::abs(b - texel[2]) <= 3) ++hits;
        }
    XDestroyImage(img);
    return double(hits) / probes;
}

// Plays the installed game from an unrelated working directory with a fresh home: the title,
// Space, the battle screen; then checks where it wrote and what it left alone.
void playInstalled(const fs::path& prefix, const fs::path& scratch)
{
    const fs::path cwd = scratch / "somewhere", home = scratch / "home", outputs = scratch / "outputs";
    for (const auto& d : {cwd, home, outputs}) fs::create_directories(d);
    const std::string users = "notes the user keeps in a file of this name\n";
    std::ofstream(cwd / "log.txt") << users;

    vorn_test::XServer x;
    ASSERT_FALSE(x.name().empty());
    setenv("DISPLAY", x.name().c_str(), 1); // for the key presses
    Display* dpy = XOpenDisplay(x.name().c_str());
    ASSERT_NE(dpy, nullptr);
    SDL_Surface* raw = IMG_Load((prefix / "share/vorn/bg.png").c_str());
    ASSERT_NE(raw, nullptr) << IMG_GetError();
    SDL_Surface* bg = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    ASSERT_NE(bg, nullptr);

    const fs::path log = home / ".local/state/vorn/log.txt";
    double shown = 0;
    {
        // A clean environment of its own; its output goes outside its working directory.
        GameProcess game(cwd,
                         {{"VORN_DATA_DIR", std::nullopt}, {"VORN_LOG_FILE", std::nullopt}, {"XDG_STATE_HOME", std::nullopt},
                          {"XDG_DATA_HOME", std::nullopt},
                          {"HOME", home.string()}, {"DISPLAY", x.name()}},
                         {}, fs::canonical(prefix) / "bin/vorn", outputs);
        EXPECT_TRUE(vorn_test::waitForLine(log, "game: Data directory: " + (fs::canonical(prefix) / "share/vorn").string()))
            << "log at " << log;
        const bool pressed = vorn_test::keyDownInWindow("vorn", "space");
        const bool started = vorn_test::waitForLine(log, "game: Starting main state...");
        vorn_test::keyUp("space");
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(started);
        // Docks match the window to its launcher by this class.
        const auto windowClass = vornWindowClass(dpy);
        EXPECT_EQ(windowClass.second, desktopEntry(prefix, "StartupWMClass"));
        EXPECT_FALSE(windowClass.second.empty()) << "no WM_CLASS on the game's window";
        EXPECT_EQ(windowClass.first, windowClass.second);
        for (int i = 0; i < 250 && shown < 0.5; ++i) {
            std::this_thread::sleep_for(20ms);
            shown = backgroundShown(dpy, bg);
        }
        game.signal(SIGTERM);
        EXPECT_EQ(game.waitExit(30s), 0);
    }
    SDL_FreeSurface(bg);
    XCloseDisplay(dpy);

    EXPECT_GE(shown, 0.5) << "the battle's background is not on the screen";
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(cwd)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"log.txt"});
    std::ifstream kept(cwd / "log.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), users);
    const auto lines = readLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "game: Starting game...");
    EXPECT_EQ(lines.back(), "game: Stopping game...");
    EXPECT_TRUE(readLines(outputs / "stderr.txt").empty());
}

} // namespace

TEST(Install, PutsEachFileInItsPlaceAndTheDesktopFilesPassTheirValidators)
{
    TempDir tmp;
    const fs::path prefix = tmp.path() / "prefix";
    ASSERT_TRUE(install(prefix));
    for (const auto& file : kInstalledFiles) EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    for (const char* program : {"bin/vorn", "bin/vorn-sim"}) {
        const auto perms = fs::status(prefix / program).permissions();
        EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << program;
    }
    // Each hicolor icon has the size its directory names.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string n = std::to_string(size);
        EXPECT_EQ(pngSize(prefix / ("share/icons/hicolor/" + n + "x" + n + "/apps/vorn.png")), std::make_pair(size, size));
    }

    EXPECT_EQ(pngSize(prefix / "share/doc/vorn/screenshot.png"), std::make_pair(1280, 720));
    // The metainfo as a packager who published the screenshot writes it.
    const fs::path published = tmp.path() / "published.metainfo.xml";
    const std::string writeMetainfo = std::string("'" VORN_CMAKE "' -DTEMPLATE='" VORN_SOURCE_DIR
                                                  "/dist/org.vorn.vorn.metainfo.xml.in' -DOUTPUT=") +
                                      quoted(published) + " -DPROJECT_VERSION=" VORN_VERSION
                                      " -DVORN_RELEASE_DATE=2026-12-18"
                                      " -DVORN_SCREENSHOT_URL=https://example.org/vorn/screenshot.png -P '" VORN_SOURCE_DIR
                                      "/dist/metainfo.cmake'";
    const Ran written = run(writeMetainfo);
    ASSERT_EQ(written.status, 0) << written.output;
    const Ran caption = run("grep -c '<caption>' " + quoted(published));
    EXPECT_EQ(caption.output, "1\n");

    const struct {
        std::string command;
    } validators[] = {
        {"desktop-file-validate " + quoted(prefix / "share/applications/org.vorn.vorn.desktop")},
        {"appstreamcli validate --no-net " + quoted(prefix / "share/metainfo/org.vorn.vorn.metainfo.xml")},
        {"appstreamcli validate --no-net " + quoted(published)},
    };
    for (const auto& v : validators) {
        const Ran r = run(v.command);
        EXPECT_EQ(r.status, 0) << v.command << "\n" << r.output;
    }
    const Ran desktop = run("grep -x 'Categories=Game;RolePlaying;' " +
                            quoted(prefix / "share/applications/org.vorn.vorn.desktop"));
    EXPECT_EQ(desktop.status, 0);

    // The manual pages render without warnings and cover the options.
    const struct {
        const char* page;
        std::vector<std::string> mentions;
    } pages[] = {
        {"vorn.6.gz", {"--version", "--help, -h", "--data-dir", "VORN_DATA_DIR", "VORN_LOG_FILE"}},
        {"vorn-sim.6.gz", {"--version", "--help, -h", "--summons", "--jobs N", "VORN_DATA_DIR"}},
    };
    for (const auto& p : pages) {
        const Ran r = run("MANWIDTH=80 man --warnings -l " + quoted(prefix / "share/man/man6" / p.page) + " | col -b");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
        for (const auto& m : p.mentions) EXPECT_NE(r.output.find(m), std::string::npos) << p.page << ": " << m;
    }
    const Ran version = run(quoted(prefix / "bin/vorn") + " --version");
    EXPECT_EQ(version.output, std::string("vorn " VORN_VERSION "\n"));
}

TEST(Install, TheInstalledGamePlaysFromAnyDirectoryAndAfterTheInstallIsMoved)
{
    TempDir tmp;
    const fs::path prefix = tmp.path() / "prefix";
    ASSERT_TRUE(install(prefix));
    {
        SCOPED_TRACE("installed");
        playInstalled(prefix, tmp.path() / "first");
    }
    const fs::path moved = tmp.path() / "moved" / "elsewhere";
    fs::create_directories(moved.parent_path());
    fs::rename(prefix, moved);
    {
        SCOPED_TRACE("moved");
        playInstalled(moved, tmp.path() / "second");
    }
}

TEST(Package, TheDebianPackageHoldsTheInstallTreeAndItsLibraryDependencies)
{
    TempDir tmp;
    const Ran built = run("cd " + quoted(tmp.path()) + " && '" VORN_CPACK "' -G DEB --config '" VORN_BUILD_DIR
                          "/CPackConfig.cmake' -B " + quoted(tmp.path() / "out"));
    ASSERT_EQ(built.status, 0) << built.output;
    fs::path deb;
    for (const auto& e : fs::directory_iterator(tmp.path() / "out"))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << built.output;
    EXPECT_EQ(deb.filename().string().rfind("vorn_" VORN_VERSION "_", 0), 0u) << deb;

    const Ran contents = run("dpkg-deb --contents " + quoted(deb));
    ASSERT_EQ(contents.status, 0) << contents.output;
    // Debian keeps games in /usr/games.
    for (auto file : kInstalledFiles) {
        if (file.rfind("bin/", 0) == 0) file.replace(0, 3, "games");
        EXPECT_NE(contents.output.find(" ./usr/" + file + "\n"), std::string::npos) << file;
    }
    EXPECT_EQ(contents.output.find(" ./usr/bin/"), std::string::npos);
    // Nothing of the build tree or the tests comes along.
    for (const char* stray : {"test_", "bench_", "vorn_paint", "CMakeFiles", "log.txt"})
        EXPECT_EQ(contents.output.find(stray), std::string::npos) << stray;

    const Ran depends = run("dpkg-deb --field " + quoted(deb) + " Depends");
    ASSERT_EQ(depends.status, 0) << depends.output;
    for (const char* lib : {"libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libglew", "libjsoncpp", "libc6"})
        EXPECT_NE(depends.output.find(lib), std::string::npos) << lib << " in " << depends.output;
    const Ran section = run("dpkg-deb --field " + quoted(deb) + " Section");
    EXPECT_EQ(section.output, "games\n");

    // Not a single error or warning; overridden tags carry their reason in the package. The
    // hardening tags are hints: a hardened build leaves none (sanitizer builds are not).
    const Ran lintian = run("lintian --no-cfg --fail-on error,warning --display-info " + quoted(deb));
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    EXPECT_EQ(lintian.output.find("E: "), std::string::npos) << lintian.output;
    EXPECT_EQ(lintian.output.find("W: "), std::string::npos) << lintian.output;
    if (VORN_HARDENED) {
        EXPECT_EQ(lintian.output.find(": hardening-"), std::string::npos) << lintian.output;
    }

    // Unpacked anywhere, the game in games/ finds its data; without a display it says so,
    // and points at no build-tree script.
    const fs::path root = tmp.path() / "root";
    ASSERT_EQ(run("dpkg-deb -x " + quoted(deb) + " " + quoted(root)).status, 0);
    const fs::path log = tmp.path() / "log.txt";
    const Ran started = run("cd " + quoted(tmp.path()) + " && env -u DISPLAY -u VORN_DATA_DIR VORN_LOG_FILE=" +
                            quoted(log) + " " + quoted(root / "usr/games/vorn"));
    EXPECT_EQ(started.status, 1) << started.output;
    EXPECT_EQ(started.output, "vorn: needs an X11 display with OpenGL (GLX), but DISPLAY is not set (see " +
                                  log.string() + ")\n");
    const auto lines = readLines(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "game: Data directory: " + (root / "usr/share/vorn").string()),
              lines.end());
}
