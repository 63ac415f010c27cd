// Plays the built game as a player would: a virtual X display of its own, real key presses
// through the X server, the log read back and the window's pixels compared with the pictures
// the scene is made of.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/game_process.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the headers above.
#include "support/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using vorn_test::GameProcess;
using vorn_test::XServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool near(const Rgb& o) const { return std::abs(r - o.r) <= 3 && std::abs(g - o.g) <= 3 && std::abs(b - o.b) <= 3; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A picture of the data directory, RGBA, row 0 at the top.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;

    static Picture load(const fs::path& file)
    {
        Picture p;
        SDL_Surface* raw = IMG_Load(file.string().c_str());
        if (!raw) return p;
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        if (!s) return p;
        p.w = s->w;
        p.h = s->h;
        p.rgba.resize(size_t(p.w) * p.h * 4);
        for (int y = 0; y < p.h; ++y)
            std::copy_n(static_cast<uint8_t*>(s->pixels) + y * s->pitch, p.w * 4, &p.rgba[size_t(y) * p.w * 4]);
        SDL_FreeSurface(s);
        return p;
    }
    bool ok() const { return w > 0 && h > 0; }
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
    Rgb rgb(int x, int y) const { return {at(x, y)[0], at(x, y)[1], at(x, y)[2]}; }
    bool opaque(int x, int y) const { return at(x, y)[3] >= 128; }
};

// The scene is drawn with a view 640 units wide; the 1280 x 720 window shows 2 x 2 pixels
// per unit, y upwards from the bottom. Points are taken at unit centres.
constexpr int viewW = 640, viewH = 360, scale = 2;

// Texel of a frame's skin (3 x 3 tiles) drawn at a view point, with the frame's tiling:
// whole tiles from the top-left, the second-to-last cell squeezed, the last ending on the edge.
struct Texel {
    int x = 0, y = 0;
};
Texel frameTexel(const Picture& skin, float fx, float fy, float fw, float fh, float vx, float vy)
{
    const int tw = skin.w / 3, th = skin.h / 3;
    auto cells = [](float size, int t) { return int(unsigned((size - 1) / float(t) + 1)); };
    auto edge = [](int k, int n, int t, float size) { return k < n - 1 ? float(t * k) : float((k - n) * t) + size; };
    auto locate = [&](float local, int n, int t, float size, int* cell, float* frac) {
        *cell = n - 1;
        *frac = 0.999f;
        for (int c = 0; c < n; ++c) {
            const float a = edge(c, n, t, size), b = edge(c + 1, n, t, size);
            if (local >= a && local < b) {
                *cell = c;
                *frac = (local - a) / (b - a);
                return;
            }
        }
    };
    const int nx = cells(fw, tw), ny = cells(fh, th);
    int c, r;
    float u, v;
    locate(vx - fx, nx, tw, fw, &c, &u);
    locate(fy + fh - vy, ny, th, fh, &r, &v);
    const int tileCol = c == nx - 1 ? 2 : c == 0 ? 0 : 1;
    const int tileRow = r == ny - 1 ? 2 : r == 0 ? 0 : 1;
    return {tileCol * tw + int(u * float(tw)), tileRow * th + int(v * float(th))};
}

// The font's line height and advances, to know where the menus' frames lie.
struct FontMetrics {
    unsigned lineHeight = 0;
    std::map<int, int> advance;

    static FontMetrics load(const fs::path& file)
    {
        FontMetrics m;
        std::ifstream in(file);
        Json::Value doc;
        Json::CharReaderBuilder builder;
        std::string errors;
        if (!Json::parseFromStream(builder, in, &doc, &errors)) return m;
        m.lineHeight = doc["height"].asUInt();
        for (const Json::Value& c : doc["chars"]) m.advance.emplace(c[0].asInt(), c[7].asInt());
        return m;
    }
    unsigned width(const std::string& text) const
    {
        unsigned w = 0;
        for (char ch : text) {
            auto it = advance.find(int(int8_t(ch)));
            if (it != advance.end()) w += unsigned(it->second);
        }
        return w;
    }
};

// A full-screen picture is drawn one texel per view unit from the bottom-left corner.
Rgb pictureAt(const Picture& p, int vx, int vy)
{
    return p.rgb(vx, p.h - 1 - vy);
}

size_t countLines(const std::vector<std::string>& lines, const std::string& text)
{
    return size_t(std::count(lines.begin(), lines.end(), text));
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(_x.name().empty()) << "no virtual X server";
        setenv("DISPLAY", _x.name().c_str(), 1);
        _dpy = XOpenDisplay(_x.name().c_str());
        ASSERT_NE(_dpy, nullptr);
        // The window may go away under a request (the game closing); that is no test failure.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

        char tmpl[] = "/tmp/vorn-e2e.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        _dir = tmpl;
        _data = _dir / "data";
        fs::copy(VORN_TEST_DATA_DIR, _data, fs::copy_options::recursive);
        writeQuickRules();

        ASSERT_EQ(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, IMG_INIT_PNG);
        _bg = Picture::load(_data / "bg.png");
        _skin = Picture::load(_data / "menu.png");
        _hero0 = Picture::load(_data / "GTP.png");
        _mageling = Picture::load(_data / "minion_mageling.png");
        _sprites = Picture::load(_data / "minion_sprites.png");
        _credits = Picture::load(_data / "credits.png");
        _splash = Picture::load(_data / "splash.png");
        _font = FontMetrics::load(_data / "8-bit_operator+_regular_23.json");
        ASSERT_TRUE(_bg.ok() && _skin.ok() && _hero0.ok() && _credits.ok() && _splash.ok());
        ASSERT_TRUE(_mageling.ok() && _sprites.ok());
        ASSERT_GT(_font.lineHeight, 0u);
    }
    void TearDown() override
    {
        _game.reset();
        if (_dpy) XCloseDisplay(_dpy);
        IMG_Quit();
        if (!_dir.empty() && !HasFailure()) fs::remove_all(_dir);
    }

    // The game's own rules with a boss that changes form at once and falls within two battles,
    // heroes that act every pass, a punch too weak to kill anyone, and summons that need no rest,
    // so the Summon entry stays open and keeps the cursor after the first summon.
    void writeQuickRules()
    {
        Json::Value rules;
        {
            std::ifstream in(_data / "rules.json");
            Json::CharReaderBuilder builder;
            std::string errors;
            ASSERT_TRUE(Json::parseFromStream(builder, in, &rules, &errors)) << errors;
        }
        rules["boss"]["hp"] = Json::arrayValue;
        for (unsigned hp : {bossHp, bossPhase1, 300u}) rules["boss"]["hp"].append(hp);
        rules["boss"]["init"] = 1;
        for (const char* job : {"fighter", "healer", "wizard", "ninja"}) rules["jobs"][job]["init"] = 1;
        rules["curses"]["punch"]["power"] = 1;
        for (const char* summon : {"sprites", "mageling", "tomberry"}) rules["curses"][summon]["cooldown"] = 0;
        std::ofstream out(_data / "rules.json");
        out << rules;
    }

    Window findWindow()
    {
        Window root = DefaultRootWindow(_dpy), parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(_dpy, root, &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(_dpy, children[i], &name) && name) {
                    if (std::string(name) == "vorn") found = children[i];
                    XFree(name);
                }
            }
            if (children) XFree(children);
        }
        return found;
    }

    void key(const char* name)
    {
        XSetInputFocus(_dpy, _win, RevertToParent, CurrentTime);
        XSync(_dpy, False);
        std::string down = std::string("xdotool keydown ") + name, up = std::string("xdotool keyup ") + name;
        ASSERT_EQ(std::system(down.c_str()), 0);
        std::this_thread::sleep_for(70ms);
        ASSERT_EQ(std::system(up.c_str()), 0);
        std::this_thread::sleep_for(90ms);
    }

    // The built game on the test's display, up to its splash.
    void startGame()
    {
        _game = std::make_unique<GameProcess>(
            _dir, GameProcess::Environment{{"VORN_DATA_DIR", _data.string()}, {"DISPLAY", _x.name()}});
        ASSERT_TRUE(waitFor([&] { return (_win = findWindow()) != 0 && logHas("Data directory: "); }, 30s))
            << "no game window\n" << _game->log();
        ASSERT_TRUE(waitFor([&] { return shot().view(320.5f, 180.5f).near(pictureAt(_splash, 320, 180)); }, 30s))
            << "splash not shown\n" << _game->log();
    }

    // What the window's close button sends.
    void close()
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = _win;
        e.xclient.message_type = XInternAtom(_dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(_dpy, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(_dpy, _win, False, NoEventMask, &e);
        XFlush(_dpy);
    }

    struct Shot {
        std::vector<Rgb> px;
        int w = 0, h = 0;
        // At the centre of view unit (vx, vy).
        Rgb view(float vx, float vy) const
        {
            const int sx = int(vx * scale), sy = int((viewH - vy) * scale);
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) return {-100, -100, -100};
            return px[size_t(sy) * w + sx];
        }
    };

    Shot shot()
    {
        Shot s;
        XWindowAttributes attrs;
        XGetWindowAttributes(_dpy, _win, &attrs);
        XImage* img = XGetImage(_dpy, _win, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
        if (!img) return s;
        s.w = attrs.width;
        s.h = attrs.height;
        s.px.resize(size_t(s.w) * s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                s.px[size_t(y) * s.w + x] = {int((p & img->red_mask) >> 16), int((p & img->green_mask) >> 8),
                                             int(p & img->blue_mask)};
            }
        XDestroyImage(img);
        return s;
    }

    // The message box's top-right corner, right of any wrapped text (lines are at most 600
    // wide from x 20), where its skin is opaque and unlike the background.
    bool messageShown(const Shot& s)
    {
        int hits = 0, probes = 0;
        for (float vx : {622.5f, 625.5f, 628.5f})
            for (float vy : {340.5f, 344.5f, 348.5f}) {
                // Only the box's top rows matter, so any height taller than a tile serves.
                const Texel t = frameTexel(_skin, 8, float(viewH - 8 - 1000), 624, 1000, vx, vy);
                if (!_skin.opaque(t.x, t.y) || _skin.rgb(t.x, t.y).near(bgAt(vx, vy))) continue;
                ++probes;
                if (s.view(vx, vy).near(_skin.rgb(t.x, t.y))) ++hits;
            }
        return probes > 0 && hits * 2 > probes;
    }

    Rgb bgAt(float vx, float vy) const
    {
        // The background's bottom edge lies 480 - H below the view's bottom.
        return _bg.rgb(int(vx), _bg.h - 1 - int(vy + float(480 - viewH)));
    }

    // The root menu: its frame at the origin, in front of the bottom panel.
    float rootWidth() const
    {
        unsigned w = 0;
        for (const char* label : {"Attack", "Switch", "Curse", "Summon"}) w = std::max(w, _font.width(label));
        return float(36 + w);
    }
    float rootHeight() const { return float(4 * _font.lineHeight + 24); }

    // A point of the root menu's top-right corner, right of its labels, where its skin
    // differs from the panel's behind it.
    bool findMenuProbe()
    {
        const float w = rootWidth(), h = rootHeight();
        for (float dy = 1.5f; dy < 11; dy += 1)
            for (float dx = 1.5f; dx < 11; dx += 1) {
                const float vx = w - dx, vy = h - dy;
                const Texel menu = frameTexel(_skin, 0, 0, w, h, vx, vy), panel = frameTexel(_skin, 0, 0, 640, 120, vx, vy);
                if (_skin.opaque(menu.x, menu.y) && _skin.opaque(panel.x, panel.y) &&
                    !_skin.rgb(menu.x, menu.y).near(_skin.rgb(panel.x, panel.y))) {
                    _menuProbeX = vx;
                    _menuProbeY = vy;
                    _menuColor = _skin.rgb(menu.x, menu.y);
                    return true;
                }
            }
        return false;
    }
    bool menuShown(const Shot& s) { return s.view(_menuProbeX, _menuProbeY).near(_menuColor); }

    // Boss HP of the last clock step in the log.
    unsigned lastBossHp()
    {
        const std::string marker = "Clock's ticking ! Status : ";
        unsigned hp = bossHp;
        for (const std::string& line : _game->logLines()) {
            const size_t at = line.find(marker);
            if (at != std::string::npos) hp = unsigned(std::stoul(line.substr(at + marker.size())));
        }
        return hp;
    }

    bool logHas(const std::string& text) { return _game->log().find(text) != std::string::npos; }

    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (condition()) return true;
            if (!_game->running()) return false;
            std::this_thread::sleep_for(30ms);
        }
        return condition();
    }

    // The first boss menu: each layer of the scene shows where it belongs.
    void checkScene(const Shot& s)
    {
        // Background, right, under the menus' help line (two lines at most) and over the heroes.
        const float bgY = 276.5f;
        for (float vx : {600.5f, 560.5f})
            EXPECT_TRUE(s.view(vx, bgY).near(bgAt(vx, bgY)))
                << "background at " << vx << ": " << s.view(vx, bgY) << " expected " << bgAt(vx, bgY);
        // The fighter, mirrored, standing at (610, 120).
        int checked = 0;
        for (int row = _hero0.h / 2; row < _hero0.h && checked < 3; ++row)
            for (int col = _hero0.w / 2; col < _hero0.w && checked < 3; col += 3) {
                if (!_hero0.opaque(col, row)) continue;
                const float vx = 610 - col - 0.5f, vy = 120 + (_hero0.h - row) - 0.5f;
                EXPECT_TRUE(s.view(vx, vy).near(_hero0.rgb(col, row)))
                    << "fighter texel " << col << "," << row << ": " << s.view(vx, vy) << " expected " << _hero0.rgb(col, row);
                ++checked;
                col += 7;
            }
        EXPECT_EQ(checked, 3) << "no opaque texels in the fighter's picture";
        // The bottom panel between the menu and the names.
        int panelChecked = 0;
        for (float vy = 110.5f; vy > 10 && panelChecked < 2; vy -= 7) {
            const Texel t = frameTexel(_skin, 0, 0, 640, 120, 200.5f, vy);
            if (!_skin.opaque(t.x, t.y)) continue;
            EXPECT_TRUE(s.view(200.5f, vy).near(_skin.rgb(t.x, t.y)))
                << "panel at 200," << vy << ": " << s.view(200.5f, vy) << " expected " << _skin.rgb(t.x, t.y);
            ++panelChecked;
        }
        EXPECT_EQ(panelChecked, 2);
        // The open root menu.
        EXPECT_TRUE(menuShown(s));
    }

    // The first minion, mirrored, its right edge at x 284 and its feet at y 140: texels of its
    // picture that differ from the hall behind it are on screen.
    bool minionShown(const Shot& s, const Picture& minion)
    {
        int checked = 0, matched = 0;
        for (int row = 0; row < minion.h; row += 3)
            for (int col = 0; col < minion.w; col += 5) {
                if (!minion.opaque(col, row)) continue;
                const float vx = 284 - col - 0.5f, vy = 140 + (minion.h - row) - 0.5f;
                if (minion.rgb(col, row).near(bgAt(vx, vy))) continue;
                ++checked;
                if (s.view(vx, vy).near(minion.rgb(col, row))) ++matched;
            }
        return checked >= 8 && matched == checked;
    }

    static constexpr unsigned bossHp = 1000, bossPhase1 = 900;

    // Larger than the window, as a desktop is: full screen would have to change its size.
    XServer _x{"1920x1080x24"};
    Display* _dpy = nullptr;
    Window _win = 0;
    fs::path _dir, _data;
    Picture _bg, _skin, _hero0, _credits, _splash, _mageling, _sprites;
    FontMetrics _font;
    float _menuProbeX = 0, _menuProbeY = 0;
    Rgb _menuColor;
    std::unique_ptr<GameProcess> _game;
};

TEST_F(EndToEnd, PlaysFromSplashThroughTwoBattlesToTheCreditsAndANewGame)
{
    ASSERT_TRUE(findMenuProbe()) << "menu corner looks like the panel";
    ASSERT_NO_FATAL_FAILURE(startGame());

    key("space");
    ASSERT_TRUE(waitFor([&] { return logHas("Starting main state..."); }, 20s)) << _game->log();

    // First battle: summon a minion, punch a hero, then change element once the boss has
    // changed form.
    unsigned menus = 0, rootSelection = 0;
    bool switched = false, minionChecked = false;
    const auto firstEnd = Clock::now() + 40s;
    while (!switched && Clock::now() < firstEnd && _game->running()) {
        const Shot s = shot();
        // The menus' help line hangs where a message does, and no menu is drawn over a message.
        if (messageShown(s) && !menuShown(s)) {
            key("Return");
        } else if (menuShown(s)) {
            if (menus++ == 0) {
                checkScene(s);
                key("Up");     // Summon, the last entry: the menu wraps around
                key("Return");
                key("Return"); // the mageling, or the sprites if the boss has already changed form
                rootSelection = 3;
                continue;
            }
            if (!minionChecked) {
                // One minion is no threat the heroes answer: it still stands on the next turn.
                EXPECT_TRUE(minionShown(s, _mageling) || minionShown(s, _sprites)) << "no minion beside the boss";
                minionChecked = true;
            }
            if (rootSelection == 3) {
                key("Down"); // back round to Attack
                rootSelection = 0;
            }
            if (lastBossHp() < bossPhase1) {
                key("Down");   // Switch, unlocked by the new form
                key("Return");
                key("Return"); // Fire: None, the boss's own element, is disabled
                rootSelection = 1;
                switched = true;
            } else {
                key("Return");
                key("Return");
            }
        } else {
            std::this_thread::sleep_for(30ms);
        }
    }
    ASSERT_TRUE(switched) << "no boss turn after the first form change\n" << _game->log();
    EXPECT_GE(menus, 2u);
    EXPECT_TRUE(minionChecked);
    {
        const auto lines = _game->logLines();
        EXPECT_EQ(countLines(lines, "game: Our heroes strike."), 1u);
    }

    // F1 abandons the battle; the next, stronger party arrives.
    key("F1");
    ASSERT_TRUE(waitFor([&] { return logHas("game: Our heroes strike again !"); }, 10s)) << _game->log();

    // Second battle: punch until the heroes bring the boss down.
    const auto secondEnd = Clock::now() + 50s;
    while (!logHas("game: The mighty has fallen...") && Clock::now() < secondEnd && _game->running()) {
        const Shot s = shot();
        if (messageShown(s) && !menuShown(s)) {
            key("Return");
        } else if (menuShown(s)) {
            for (; rootSelection > 0; --rootSelection) key("Up");
            key("Return");
            key("Return");
        } else {
            std::this_thread::sleep_for(30ms);
        }
    }
    ASSERT_TRUE(logHas("game: The mighty has fallen...")) << _game->log();

    // The credits picture replaces the battle.
    ASSERT_TRUE(waitFor([&] {
        const Shot s = shot();
        return s.view(100.5f, 100.5f).near(pictureAt(_credits, 100, 100)) && s.view(500.5f, 300.5f).near(pictureAt(_credits, 500, 300));
    }, 10s)) << "credits not shown";

    // Space starts a new game, then closing the window ends the program.
    key("space");
    ASSERT_TRUE(waitFor([&] { return countLines(_game->logLines(), "game: Starting main state...") == 2; }, 10s));
    ASSERT_TRUE(waitFor([&] { return countLines(_game->logLines(), "game: Our heroes strike.") == 2; }, 10s));
    std::this_thread::sleep_for(300ms);

    close();
    EXPECT_EQ(_game->waitExit(15s), 0) << _game->log();

    // The log tells the story in order.
    const auto lines = _game->logLines();
    std::vector<std::string> story = {
        "game: Starting game...",       "game: Starting main state...", "game: Our heroes strike.",
        "game: Initialize main state.", "game: Turn",                   "game: Our heroes strike again !",
        "game: Initialize main state.", "game: The mighty has fallen...", "game: Stopping main state...",
        "game: Starting main state...", "game: Our heroes strike.",     "game: The mighty has fallen...",
        "game: Stopping main state...", "game: Stopping game...",
    };
    auto at = lines.begin();
    for (const std::string& line : story) {
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "missing, or out of order: " << line << "\n" << _game->log();
    }

    // Frames kept coming with the clock running: one frame-rate line per 60 frames, each a
    // rate of a clock that advanced, never above the paced 60 frames per second. How fast a
    // busy machine draws is for the benchmarks.
    std::vector<double> fps;
    for (const std::string& line : lines)
        if (line.rfind("game: Fps: ", 0) == 0) fps.push_back(std::stod(line.substr(11)));
    ASSERT_GE(fps.size(), 3u);
    for (double rate : fps) {
        EXPECT_TRUE(std::isfinite(rate)) << rate;
        EXPECT_GT(rate, 0.0);
        EXPECT_LT(rate, 62.0);
    }
}

} // namespace

namespace {

std::string readFile(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Json::Value readJson(const fs::path& file)
{
    std::ifstream in(file);
    Json::Value doc;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &doc, &errors)) return Json::Value();
    return doc;
}

TEST_F(EndToEnd, FullScreenAndMuteAreKeptInTheSettingsAndAQuickTapStartsTheBattle)
{
    const fs::path settings = _dir / "user-data" / "vorn" / "settings.json";
    ASSERT_NO_FATAL_FAILURE(startGame());
    EXPECT_TRUE(logHas("game: Settings file: " + settings.string())) << _game->log();
    EXPECT_FALSE(fs::exists(settings)) << "nothing written before anything changed";

    // No window manager here: the window keeps its size, and the game stays windowed and
    // says so, whichever key asks.
    key("F11");
    ASSERT_TRUE(waitFor([&] { return logHas("sys_sdl2: Cannot enter full screen: "); }, 10s)) << _game->log();
    key("alt+Return");
    key("m");
    ASSERT_TRUE(waitFor([&] { return readJson(settings)["muted"].asBool(); }, 10s)) << readFile(settings);
    key("minus");
    ASSERT_TRUE(waitFor([&] { return readJson(settings)["volume"].asInt() == 90; }, 10s)) << readFile(settings);
    const Json::Value saved = readJson(settings);
    EXPECT_FALSE(saved["fullscreen"].asBool()) << "the mode the window really took";
    EXPECT_FALSE(saved["muted"].asBool()) << "stepping the volume unmutes";
    EXPECT_EQ(saved["volume"].asInt(), 90);
    EXPECT_FALSE(fs::exists(fs::path(settings).concat(".tmp")));

    // A tap, down and up at once, as a player's quick press.
    XSetInputFocus(_dpy, _win, RevertToParent, CurrentTime);
    XSync(_dpy, False);
    ASSERT_EQ(std::system("xdotool key space"), 0);
    ASSERT_TRUE(waitFor([&] { return logHas("game: Starting main state..."); }, 20s)) << _game->log();

    close();
    EXPECT_EQ(_game->waitExit(15s), 0) << _game->log();

    // The next run starts from the saved settings.
    ASSERT_NO_FATAL_FAILURE(startGame());
    key("equal");
    ASSERT_TRUE(waitFor([&] { return readJson(settings)["volume"].asInt() == 100; }, 10s)) << readFile(settings);
    EXPECT_FALSE(readJson(settings)["fullscreen"].asBool());
    close();
    EXPECT_EQ(_game->waitExit(15s), 0) << _game->log();
}

TEST_F(EndToEnd, ThePauseMenusOptionsChangeTheGameWithRealKeysAndAreKept)
{
    const fs::path settings = _dir / "user-data" / "vorn" / "settings.json";
    ASSERT_NO_FATAL_FAILURE(startGame());
    key("space");
    ASSERT_TRUE(waitFor([&] {
        const Shot s = shot();
        return messageShown(s) || menuShown(s);
    }, 30s)) << _game->log();

    key("p");          // the pause menu, on Resume
    key("Down");       // Options
    key("Return");     // the page, on Master volume
    key("Down");       // Mute
    key("Down");       // Music
    key("Left");       // 90 %
    ASSERT_TRUE(waitFor([&] { return readJson(settings)["music_volume"].asInt() == 90; }, 10s)) << readFile(settings);
    for (int i = 0; i < 6; ++i) key("Down"); // HP numbers
    key("Return");
    key("Down"); // Difficulty
    key("Right");
    ASSERT_TRUE(waitFor([&] { return readJson(settings)["difficulty"].asString() == "hard"; }, 10s))
        << readFile(settings);
    const Json::Value saved = readJson(settings);
    EXPECT_TRUE(saved["hp_numbers"].asBool()) << readFile(settings);
    EXPECT_EQ(saved["volume"].asInt(), 100);
    EXPECT_EQ(saved["text_speed"].asString(), "instant");

    // Escape goes back to the pause menu, Escape again resumes; the next battle is a hard one.
    key("Escape");
    key("Escape");
    key("F1");
    ASSERT_TRUE(waitFor([&] { return logHas("game: Our heroes strike again !"); }, 10s)) << _game->log();
    EXPECT_TRUE(logHas("game: Difficulty: hard")) << _game->log();
    close();
    EXPECT_EQ(_game->waitExit(15s), 0) << _game->log();
}

} // namespace

namespace {

TEST_F(EndToEnd, ARunLeftByClosingTheWindowIsContinuedFromTheNextGamesTitle)
{
    const fs::path run = _dir / "user-data" / "vorn" / "run.json";
    ASSERT_NO_FATAL_FAILURE(startGame());
    key("space");
    ASSERT_TRUE(waitFor([&] { return logHas("game: Our heroes strike."); }, 20s)) << _game->log();
    // F1 abandons the first battle: the second is begun, and saved as the run's place.
    key("F1");
    ASSERT_TRUE(waitFor([&] { return logHas("game: Our heroes strike again !"); }, 10s)) << _game->log();
    ASSERT_TRUE(waitFor([&] { return readJson(run)["level"].asUInt() == 40; }, 10s)) << readFile(run);
    const Json::Value saved = readJson(run);
    EXPECT_EQ(saved["battles_won"].asUInt(), 1u);
    close();
    EXPECT_EQ(_game->waitExit(15s), 0) << _game->log();
    EXPECT_EQ(readJson(run), saved) << "closing the window keeps the run";

    // The next game: Space on the title takes the run up at the battle that was left.
    ASSERT_NO_FATAL_FAILURE(startGame());
    key("space");
    ASSERT_TRUE(waitFor([&] { return logHas("game: Our heroes strike again !"); }, 20s)) << _game->log();
    EXPECT_FALSE(logHas("game: Our heroes strike.")) << "no new run from the first battle";
    close();
    EXPECT_EQ(_game->waitExit(15s), 0) << _game->log();
    EXPECT_EQ(readJson(run), saved) << "the same battle, level and knowledge";
}

TEST_F(EndToEnd, AKeyChosenOnTheControlsPageTakesOverAtOnceAndIsKept)
{
    const fs::path settings = _dir / "user-data" / "vorn" / "settings.json";
    ASSERT_NO_FATAL_FAILURE(startGame());
    key("space");
    ASSERT_TRUE(waitFor([&] { return logHas("game: Starting main state..."); }, 20s)) << _game->log();
    // The pause menu, then Controls, counted up from Resume round the bottom: Quit, Return to
    // title, Controls. On the page, mute is the sixth row.
    for (const char* k : {"p", "Up", "Up", "Up", "Return", "Down", "Down", "Down", "Down", "Down", "Return", "n"})
        key(k);
    ASSERT_TRUE(waitFor([&] { return readJson(settings)["keys"]["mute"].asString() == "N"; }, 10s))
        << readFile(settings) << _game->log();
    key("Escape"); // the page
    key("p");      // the pause menu
    key("m");
    key("n");
    ASSERT_TRUE(waitFor([&] { return readJson(settings)["muted"].asBool(); }, 10s)) << readFile(settings);
    key("n");
    ASSERT_TRUE(waitFor([&] { return !readJson(settings)["muted"].asBool(); }, 10s)) << readFile(settings);
    close();
    EXPECT_EQ(_game->waitExit(15s), 0) << _game->log();

    // The next run has the key from the start; the old one does nothing (F11 after it, which
    // the log answers, says it was seen).
    ASSERT_NO_FATAL_FAILURE(startGame());
    key("m");
    key("F11");
    ASSERT_TRUE(waitFor([&] { return logHas("sys_sdl2: Cannot enter full screen: "); }, 10s)) << _game->log();
    EXPECT_FALSE(readJson(settings)["muted"].asBool()) << readFile(settings);
    key("n");
    ASSERT_TRUE(waitFor([&] { return readJson(settings)["muted"].asBool(); }, 10s)) << readFile(settings);
    EXPECT_EQ(readJson(settings)["keys"]["mute"].asString(), "N");
    close();
    EXPECT_EQ(_game->waitExit(15s), 0) << _game->log();
}

} // namespace
