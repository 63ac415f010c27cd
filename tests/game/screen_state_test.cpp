#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "battle_layout.h"
#include "game.h"
#include "main_state.h"
#include "overlay_page.h"
#include "screen_state.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "sound_player.h"
#include "support/ogg_writer.h"
#include "support/temp_dir.h"
#include "support/title_keys.h"
#include "support/virtual_pad.h"
#include "support/x_display.h"
#include "support/x_server.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

using vorn_test::Pixel;
using vorn_test::pressOnTitle;
using vorn_test::readLines;
using vorn_test::ScopedCwd;
using vorn_test::ScopedEnv;
using vorn_test::TempDir;

namespace {

char argv0[] = "vorn";
char* argv[] = {argv0, nullptr};

const Pixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, yellow{255, 255, 0};

// A 640 x 360 picture, one colour per quadrant, as the picture screen's view is laid out.
bool writeQuadrants(const std::string& file, Pixel topLeft, Pixel topRight, Pixel bottomLeft, Pixel bottomRight)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 640, 360, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    auto fill = [&](int x, int y, Pixel c) {
        SDL_Rect r{x, y, 320, 180};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
    };
    fill(0, 0, topLeft);
    fill(320, 0, topRight);
    fill(0, 180, bottomLeft);
    fill(320, 180, bottomRight);
    const bool ok = IMG_SavePNG(s, file.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

struct ScreenFixture : ::testing::Test {
    // A display of its own: the pixels read back are never another test's window over this one.
    vorn_test::XServer server;
    ScopedEnv display{"DISPLAY", server.name()};
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    ScopedEnv env{"VORN_DATA_DIR", dir.path().string()};
    ScopedEnv dataHome{"XDG_DATA_HOME", dir.path().string()};
    std::unique_ptr<Game> game;

    void SetUp() override
    {
        ASSERT_TRUE(writeQuadrants((dir.path() / "splash.png").string(), red, blue, green, white));
        ASSERT_TRUE(writeQuadrants((dir.path() / "credits.png").string(), yellow, yellow, blue, blue));
        ASSERT_TRUE(vorn_test::writeOggTone(dir.path() / "title.ogg", 1.0, 440.0));
        ASSERT_TRUE(vorn_test::writeOggTone(dir.path() / "credits.ogg", 1.0, 660.0));
        game = std::make_unique<Game>(1, argv);
        ASSERT_TRUE(game->initialize()) << game->startupError();
        ASSERT_NE(game->splashState(), nullptr);
    }
    void TearDown() override
    {
        vorn_test::keyUp("space");
        if (game) game->shutdown();
        game.reset();
    }

    // The screen runs on its own here, without Game::run to pass the quit request on.
    void quitEndsTheScreen()
    {
        game->sys()->onQuit = [this] { game->splashState()->quit(); };
    }

    static void pushQuit()
    {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }

    // Colours at the four corners of the window, as the X server shows it.
    std::vector<Pixel> corners()
    {
        int w = 0, h = 0;
        auto pixels = vorn_test::captureWindow(game->window()->sdlWindow(), &w, &h);
        if (pixels.empty()) return {};
        auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)]; };
        return {at(4, 4), at(w - 5, 4), at(4, h - 5), at(w - 5, h - 5)};
    }

    int count(const std::string& line) const
    {
        auto lines = readLines(dir.path() / "log.txt");
        return int(std::count(lines.begin(), lines.end(), line));
    }
};

} // namespace

TEST_F(ScreenFixture, SpacePressedOnTheKeyboardEndsTheScreenWithThePictureOnScreen)
{
    EXPECT_EQ(count("render_gl2: Texture \"splash.png\" not preloaded."), 1);
    bool pressed = false;
    std::thread player([&] { pressed = vorn_test::keyDownInWindow("vorn", "space"); });
    // The screen's own loop: Space queues the battle screen, which Game::run would then play.
    game->splashState()->run(); // returns only once Space is seen: nothing else ends it here
    player.join();
    ASSERT_TRUE(pressed);
    // The splash is stretched over the whole 1280 x 720 window, top row of the picture at the top.
    EXPECT_EQ(corners(), (std::vector<Pixel>{red, blue, green, white}));
}

TEST_F(ScreenFixture, TheIterationThatSeesSpaceStillDrawsThePicture)
{
    ScreenState* screen = static_cast<ScreenState*>(game->splashState());
    pushQuit();
    game->setNextState(screen);
    game->run();
    ASSERT_EQ(corners(), (std::vector<Pixel>{red, blue, green, white}));

    // Space is already down when the screen runs again with another picture, so its first
    // iteration is also its last.
    screen->setImage("credits.png");
    ASSERT_TRUE(vorn_test::keyDownInWindow("vorn", "space"));
    SDL_Event e;
    for (int i = 0; i < 100 && !game->sys()->getKeyState(SDL_SCANCODE_SPACE); ++i) SDL_WaitEventTimeout(&e, 50);
    ASSERT_TRUE(game->sys()->getKeyState(SDL_SCANCODE_SPACE));
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
    screen->run();
    EXPECT_EQ(corners(), (std::vector<Pixel>{yellow, yellow, blue, blue}));
}

TEST_F(ScreenFixture, AQuitRequestEndsItWithNothingQueued)
{
    pushQuit();
    game->setNextState(game->splashState());
    game->run();
    EXPECT_EQ(corners(), (std::vector<Pixel>{red, blue, green, white}));
    EXPECT_EQ(count("game: Setting next state while an other state is enqueued."), 0);
}

TEST_F(ScreenFixture, SetImageShowsTheNewPictureOnTheSameEntity)
{
    ScreenState* screen = static_cast<ScreenState*>(game->splashState());
    const zeph::EntityRef entity = screen->entity();
    screen->setImage("credits.png");
    EXPECT_EQ(screen->entity(), entity);
    EXPECT_EQ(count("render_gl2: Texture \"credits.png\" not preloaded."), 1);
    pushQuit();
    game->setNextState(screen);
    game->run();
    EXPECT_EQ(corners(), (std::vector<Pixel>{yellow, yellow, blue, blue}));

    // And back: the splash texture is reused without another load.
    screen->setImage("splash.png");
    pushQuit();
    game->setNextState(screen);
    game->run();
    EXPECT_EQ(corners(), (std::vector<Pixel>{red, blue, green, white}));
    EXPECT_EQ(count("render_gl2: Texture \"splash.png\" not preloaded."), 1);
}

TEST_F(ScreenFixture, ATapOfSpaceShorterThanAWaitStillStartsTheBattle)
{
    // Down and up before the screen looks: the key state never shows it.
    vorn_test::pushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    vorn_test::pushKeyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE);
    quitEndsTheScreen();
    pushQuit(); // ends the loop should the tap be lost
    game->splashState()->run();
    EXPECT_EQ(game->nextState(), static_cast<GameState*>(game->mainState()));
}

TEST_F(ScreenFixture, SpacePressedBeforeTheScreenStartedIsNotTakenForIt)
{
    vorn_test::pushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    vorn_test::pushKeyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE);
    game->sys()->dispatchPendingEvents(); // seen by the screen before, as in battle
    quitEndsTheScreen();
    pushQuit();
    game->splashState()->run();
    EXPECT_EQ(game->nextState(), nullptr);
}

TEST_F(ScreenFixture, StartOrAOnAnyGamepadStartsTheBattle)
{
    // The window may be behind the test's own: gamepads count even so.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    for (SDL_GameControllerButton button : {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_A}) {
        SCOPED_TRACE(button);
        vorn_test::VirtualPad idle("idle pad"), pad("pad");
        ASSERT_TRUE(idle.ok() && pad.ok()) << pad.error();
        game->sys()->dispatchPendingEvents();
        ASSERT_EQ(game->sys()->controllerCount(), 2u);
        pad.button(button, true);
        quitEndsTheScreen();
        pushQuit();
        game->splashState()->run();
        EXPECT_EQ(game->nextState(), static_cast<GameState*>(game->mainState()));
        game->setNextState(nullptr);
        pad.button(button, false);
        game->sys()->dispatchPendingEvents();
    }
}

TEST_F(ScreenFixture, InALargerWindowThePictureKeepsWholePixelsBetweenBlackBorders)
{
    SDL_SetWindowSize(game->window()->sdlWindow(), 800, 600);
    for (int i = 0; i < 200 && game->window()->height() != 600; ++i) {
        game->sys()->dispatchPendingEvents();
        SDL_Delay(10);
    }
    ASSERT_EQ(game->window()->width(), 800);
    ASSERT_EQ(game->window()->height(), 600);
    quitEndsTheScreen();
    pushQuit();
    game->splashState()->run();
    // The X server may still show the frame from before the resize: one more.
    pushQuit();
    game->splashState()->run();
    int w = 0, h = 0;
    auto pixels = vorn_test::captureWindow(game->window()->sdlWindow(), &w, &h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)]; };
    // Scale 1: the 640 x 480 view in the middle, the 640 x 360 picture in the middle of it.
    const Pixel black{0, 0, 0};
    const struct {
        int x, y;
        Pixel expected;
    } points[] = {
        {4, 4, black},     {795, 595, black}, {79, 300, black}, {720, 300, black}, {400, 119, black},
        {400, 480, black}, {80, 120, red},    {719, 120, blue}, {80, 479, green},  {719, 479, white},
        {399, 299, red},   {400, 300, white},
    };
    for (const auto& p : points) EXPECT_EQ(at(p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST_F(ScreenFixture, ThePictureIsOnScreenBeforeTheFirstEventArrivesAndTheBattleIsLoadedBehindIt)
{
    ScreenState* screen = static_cast<ScreenState*>(game->splashState());
    // Starting the game leaves the battle screen to the title.
    EXPECT_FALSE(game->mainState()->isInitialized());
    // An event source that never delivers anything: it only looks at the window and ends the screen.
    std::vector<Pixel> seen;
    bool battleLoaded = false;
    int waits = 0;
    screen->setEventWait([&] {
        if (waits++ == 0) seen = corners(), battleLoaded = game->mainState()->isInitialized();
        screen->quit();
    });
    game->setNextState(screen);
    game->run();
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(seen, (std::vector<Pixel>{red, blue, green, white}));
    EXPECT_TRUE(battleLoaded);
}

TEST_F(ScreenFixture, WithoutFramebufferObjectsTheTitleIsDrawnStraightIntoTheWindowAlike)
{
    // The window as the screen's first frame leaves it, from an event source that delivers nothing.
    auto firstFrame = [&] {
        ScreenState* screen = static_cast<ScreenState*>(game->splashState());
        std::vector<Pixel> pixels;
        screen->setEventWait([&] {
            int w = 0, h = 0;
            pixels = vorn_test::captureWindow(game->window()->sdlWindow(), &w, &h);
            EXPECT_EQ(w, 1280);
            screen->quit();
        });
        game->setNextState(screen);
        game->run();
        return pixels;
    };
    ASSERT_TRUE(game->drawsOffscreen());
    const std::vector<Pixel> offscreen = firstFrame();
    game->shutdown();
    game.reset();

    game = std::make_unique<Game>(1, argv);
    game->setOffscreenAllowed(false);
    ASSERT_TRUE(game->initialize()) << game->startupError();
    EXPECT_FALSE(game->drawsOffscreen());
    EXPECT_EQ(count("game: No framebuffer objects: scenes are drawn straight into the window."), 1);
    const std::vector<Pixel> direct = firstFrame();
    ASSERT_FALSE(direct.empty());
    ASSERT_EQ(direct.size(), offscreen.size());
    size_t different = 0;
    for (size_t i = 0; i < direct.size(); ++i) different += !(direct[i] == offscreen[i]);
    EXPECT_EQ(different, 0u);
}

TEST_F(ScreenFixture, ThePromptBlinksByTheScreensClock)
{
    // The game's font beside the test's pictures; a clock and an event source of the test's own.
    for (const char* file : {"8-bit_operator+_regular_23.json", "8-bit_operator+_regular_23.png", "menu.png"})
        std::filesystem::copy_file(std::filesystem::path(VORN_TEST_DATA_DIR) / file, dir.path() / file);
    game->shutdown();
    game = std::make_unique<Game>(1, argv);
    ASSERT_TRUE(game->initialize()) << game->startupError();
    ScreenState* screen = static_cast<ScreenState*>(game->splashState());
    uint64_t now = 0;
    screen->setClock([&] { return now; });
    std::vector<std::vector<Pixel>> frames;
    screen->setEventWait([&] {
        int w = 0, h = 0;
        const auto pixels = vorn_test::captureWindow(game->window()->sdlWindow(), &w, &h);
        // The bottom tenth of the window, where the prompt stands.
        frames.emplace_back(pixels.end() - std::ptrdiff_t(w) * (h / 10), pixels.end());
        now += ScreenState::promptBlinkNs;
        if (frames.size() == 3) screen->quit();
    });
    game->setNextState(screen);
    game->run();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NE(frames[0], frames[1]) << "the prompt does not blink";
    EXPECT_EQ(frames[0], frames[2]);
    // Shown in the first, it is white on the ink of its ring.
    EXPECT_NE(std::count(frames[0].begin(), frames[0].end(), Pixel{20, 12, 28}), 0);
}

TEST_F(ScreenFixture, ThePictureScreenPlaysItsThemeWhileItRunsAndStopsItAtTheEnd)
{
    const struct {
        const char* picture;
        const char* theme;
    } cases[] = {{"splash.png", "title.ogg"}, {"credits.png", "credits.ogg"}, {"splash.png", "title.ogg"}};
    ScreenState* screen = game->splashState();
    SoundPlayer* player = game->soundPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        screen->setImage(c.picture);
        std::string playing;
        int mixerPlaying = 0;
        screen->setEventWait([&] {
            playing = player->currentMusic() ? player->currentMusic()->name : "";
            mixerPlaying = Mix_PlayingMusic();
            screen->quit();
        });
        screen->run();
        EXPECT_EQ(playing, (dir.path() / c.theme).string());
        EXPECT_EQ(mixerPlaying, 1);
        EXPECT_EQ(Mix_PlayingMusic(), 0) << "the theme goes with the screen";
        EXPECT_EQ(player->currentMusic(), nullptr);
    }
}

namespace {

const char* savedRunText60 = R"({"level": 60, "battles_won": 2, "learnt": ["heal", "revive"]})";

} // namespace

TEST_F(ScreenFixture, TheTitlesMenuStartsContinuesOrQuitsAndAsksBeforeANewStartReplacesASavedRun)
{
    const SDL_Scancode Space = SDL_SCANCODE_SPACE, Ret = SDL_SCANCODE_RETURN, Up = SDL_SCANCODE_UP,
                       Down = SDL_SCANCODE_DOWN, Esc = SDL_SCANCODE_ESCAPE;
    enum Saved { None, Good, Broken };
    enum Outcome { NewRun, Continued, Quit, Stays };
    const struct {
        const char* what;
        Saved saved;
        std::vector<SDL_Scancode> keys;
        Outcome outcome;
        bool asking;
    } cases[] = {
        {"nothing saved: Space starts at once", None, {Space}, NewRun, false},
        {"nothing saved: Return on Start", None, {Ret}, NewRun, false},
        {"nothing saved: Up from Start goes round to Quit", None, {Up, Ret}, Quit, false},
        {"nothing saved: Escape leaves the title as it is", None, {Esc}, Stays, false},
        {"a broken save counts as none", Broken, {Space}, NewRun, false},
        {"saved: Space continues at once", Good, {Space}, Continued, false},
        {"saved: Return on Continue", Good, {Ret}, Continued, false},
        {"saved: Start asks, on No", Good, {Up, Ret}, Stays, true},
        {"saved: Start, No keeps the run", Good, {Up, Ret, Ret}, Stays, false},
        {"saved: Start, Escape is No", Good, {Up, Ret, Esc}, Stays, false},
        {"saved: Start, Yes starts anew", Good, {Up, Ret, Up, Ret}, NewRun, false},
        {"saved: Start, No, then Continue", Good, {Up, Ret, Ret, Down, Ret}, Continued, false},
        {"saved: Quit", Good, {Up, Up, Ret}, Quit, false},
    };
    const std::filesystem::path file = game->runFile().path();
    ASSERT_EQ(file, dir.path() / "vorn" / "run.json");
    const TitleMenu& menu = game->splashState()->titleMenu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        std::filesystem::remove(std::filesystem::path(file).concat(".broken"));
        if (c.saved != None) std::ofstream(file) << (c.saved == Good ? savedRunText60 : "{\"level\": 60,");
        // The one report of a broken file: what is wrong, and where the file went.
        auto reports = [&] {
            int n = 0;
            for (const std::string& line : readLines(dir.path() / "log.txt"))
                n += line.rfind("game: Saved run \"" + file.string() + "\" is not valid JSON (", 0) == 0 &&
                     line.find("; it is ignored and kept as \"" + file.string() + ".broken\".") != std::string::npos;
            return n;
        };
        const int reported = reports();
        game->mainState()->startNewRun();
        game->setNextState(nullptr);

        const bool ended = pressOnTitle(*game, c.keys);
        const bool plays = c.outcome == NewRun || c.outcome == Continued;
        EXPECT_EQ(ended, c.outcome != Stays);
        EXPECT_EQ(game->nextState(), plays ? static_cast<GameState*>(game->mainState()) : nullptr);
        EXPECT_EQ(game->mainState()->resumeLevel(), c.outcome == Continued ? 60u : 0u);
        EXPECT_EQ(menu.list().entries()[TitleMenu::ContinueRow].state, c.saved == Good ? Enabled : Disabled);
        EXPECT_EQ(menu.confirmation() != nullptr, c.asking);
        EXPECT_EQ(menu.question().find("level 60") != std::string::npos, c.asking) << menu.question();
        // The title only reads the run: a new one is written when its first battle begins.
        EXPECT_EQ(std::filesystem::exists(file), c.saved == Good);
        if (c.saved == Broken) {
            EXPECT_EQ(reports(), reported + 1);
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file).concat(".broken")));
        }
    }
}

TEST_F(ScreenFixture, AGamepadDrivesTheTitlesMenuAndItsYesNo)
{
    // The window may be behind the test's own: gamepads count even so.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    vorn_test::VirtualPad pad("pad");
    ASSERT_TRUE(pad.ok()) << pad.error();
    game->sys()->dispatchPendingEvents();
    const SDL_GameControllerButton Up = SDL_CONTROLLER_BUTTON_DPAD_UP, Down = SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                   A = SDL_CONTROLLER_BUTTON_A, B = SDL_CONTROLLER_BUTTON_B,
                                   Start = SDL_CONTROLLER_BUTTON_START;
    const struct {
        const char* what;
        std::vector<SDL_GameControllerButton> buttons;
        bool plays;
        unsigned resumes;
    } cases[] = {
        {"Start continues at once", {Start}, true, 60},
        {"up to Start, A asks, B is No, then down and A continues", {Up, A, B, Down, A}, true, 60},
        {"up to Start, A asks, up to Yes, A starts anew", {Up, A, Up, A}, true, 0},
        {"up past Start to Quit, A", {Up, Up, A}, false, 0},
    };
    const std::filesystem::path file = game->runFile().path();
    std::filesystem::create_directories(file.parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file) << savedRunText60;
        game->mainState()->startNewRun();
        game->setNextState(nullptr);
        EXPECT_TRUE(pressOnTitle(*game, c.buttons.size(), [&](size_t i, bool down) { pad.button(c.buttons[i], down); }))
            << "the screen ended on its own";
        EXPECT_EQ(game->nextState(), c.plays ? static_cast<GameState*>(game->mainState()) : nullptr);
        EXPECT_EQ(game->mainState()->resumeLevel(), c.resumes);
        // The press that ended the screen is still down: let go before the next case.
        for (SDL_GameControllerButton button : c.buttons) pad.button(button, false);
        game->sys()->dispatchPendingEvents();
    }
}

TEST_F(ScreenFixture, LeavingTheCreditsClearsTheSavedRunAndTheyHaveNoMenu)
{
    const std::filesystem::path file = game->runFile().path();
    const struct {
        const char* what;
        std::vector<SDL_Scancode> keys;
        bool newRun;
    } cases[] = {
        {"Down is nothing, Space starts a new run", {SDL_SCANCODE_DOWN, SDL_SCANCODE_SPACE}, true},
        {"Return starts a new run", {SDL_SCANCODE_RETURN}, true},
        {"the window closed", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << savedRunText60;
        game->splashState()->setImage("credits.png");
        game->setNextState(nullptr);
        game->mainState()->continueRun(SavedRun{60, {}, 2});
        EXPECT_FALSE(game->splashState()->showsTitle());
        EXPECT_EQ(pressOnTitle(*game, c.keys), c.newRun);
        EXPECT_EQ(game->nextState(), c.newRun ? static_cast<GameState*>(game->mainState()) : nullptr);
        EXPECT_EQ(game->mainState()->resumeLevel(), c.newRun ? 0u : 60u);
        EXPECT_FALSE(std::filesystem::exists(file)) << "the run is complete";
    }
    // Back on the title there is nothing to continue.
    game->splashState()->setImage("splash.png");
    EXPECT_FALSE(pressOnTitle(*game, {SDL_SCANCODE_ESCAPE}));
    EXPECT_EQ(game->splashState()->titleMenu().list().entries()[TitleMenu::ContinueRow].state, Disabled);
}

namespace {

// A page that notes what the title asks of it; it closes itself after a number of frames, as
// a page's own cancel would close it.
struct NotedPage final : OverlayPage {
    explicit NotedPage(int open) : framesOpen(open) {}
    int framesOpen;
    bool shown = false;
    float height = 0;
    int frames = 0, keys = 0;
    void open(float viewHeight) override
    {
        shown = true;
        height = viewHeight;
        frames = 0;
    }
    bool isOpen() const override { return shown; }
    void processInput() override { shown = ++frames < framesOpen; }
    void render(zeph::Renderer*) const override {}
    bool handleKey(const SDL_KeyboardEvent&) override { return ++keys, true; }
};

} // namespace

TEST_F(ScreenFixture, ThePagesGivenToTheTitleAreRowsThatTakeTheKeysWhileOpen)
{
    // Options closes after a key's worth of frames; Controls stays.
    NotedPage options(4), controls(1000);
    ScreenState* screen = game->splashState();
    const TitleMenu& menu = screen->titleMenu();
    std::vector<std::string> own;
    for (const MenuEntry& e : menu.list().entries()) own.push_back(e.label);
    EXPECT_EQ(own, (std::vector<std::string>{"Start", "Continue", "Options", "Controls", "Quit"}))
        << "the title's own pages";
    screen->setPages({{"Options", &options}, {"Controls", &controls}});
    std::vector<std::string> rows;
    for (const MenuEntry& e : menu.list().entries()) rows.push_back(e.label);
    EXPECT_EQ(rows, (std::vector<std::string>{"Start", "Continue", "Options", "Controls", "Quit"}));

    const SDL_Scancode Down = SDL_SCANCODE_DOWN, Ret = SDL_SCANCODE_RETURN;
    // Options opens; the Down held while it is open is its own, and it closes; then Controls.
    EXPECT_FALSE(pressOnTitle(*game, {Down, Ret, Down, Down, Ret}));
    EXPECT_EQ(options.height, 360.0f);
    EXPECT_GE(options.frames, 4);
    EXPECT_FALSE(options.isOpen());
    ASSERT_TRUE(controls.isOpen()) << "the list went on from Options once its page closed";
    EXPECT_EQ(menu.page(), &controls);
    EXPECT_EQ(game->nextState(), nullptr);

    // Key events reach the open page first, and nothing else once it is closed.
    SDL_KeyboardEvent key{};
    key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_TRUE(screen->handleKey(key));
    EXPECT_EQ(controls.keys, 1);
    controls.shown = false;
    EXPECT_FALSE(screen->handleKey(key));
    EXPECT_EQ(controls.keys, 1);
    EXPECT_EQ(options.keys, 1) << "the Down pressed while it was open, and nothing once it closed";
}

TEST_F(ScreenFixture, TheMenuCoversThePictureLegiblyAndTheYesNosQuestionTakesThePromptsPlace)
{
    for (const char* file : {"8-bit_operator+_regular_23.json", "8-bit_operator+_regular_23.png", "menu.png"})
        std::filesystem::copy_file(std::filesystem::path(VORN_TEST_DATA_DIR) / file, dir.path() / file);
    game->shutdown();
    game = std::make_unique<Game>(1, argv);
    ASSERT_TRUE(game->initialize()) << game->startupError();
    std::filesystem::create_directories(game->runFile().path().parent_path());
    std::ofstream(game->runFile().path()) << savedRunText60;
    ScreenState* screen = game->splashState();
    screen->setClock([] { return uint64_t(0); }); // the prompt shown
    const TitleMenu& menu = screen->titleMenu();

    int w = 0, h = 0;
    auto capture = [&] { return vorn_test::captureWindow(game->window()->sdlWindow(), &w, &h); };
    // The window's pixels inside a box of view units (y upwards), two pixels per unit.
    auto inside = [&](const std::vector<Pixel>& pixels, float x, float y, float bw, float bh) {
        std::vector<Pixel> out;
        for (int row = int(2 * (360 - y - bh)); row < int(2 * (360 - y)); ++row)
            for (int col = int(2 * x); col < int(2 * (x + bw)); ++col) out.push_back(pixels[size_t(row * w + col)]);
        return out;
    };
    // Within a box's border: the skin's corners are round.
    auto boxOf = [&](const std::vector<Pixel>& pixels, const Menu& m) {
        const zeph::Vector3& at = m.frame().position;
        return inside(pixels, at.x() + 6, at.y() + 6, float(m.width()) - 12, float(m.height()) - 12);
    };
    auto has = [](const std::vector<Pixel>& pixels, Pixel p) {
        return std::find(pixels.begin(), pixels.end(), p) != pixels.end();
    };

    std::vector<Pixel> first;
    screen->setEventWait([&] {
        first = capture();
        screen->quit();
    });
    screen->run();
    ASSERT_EQ(w, 1280);
    const std::vector<Pixel> list = boxOf(first, menu.list());
    ASSERT_FALSE(list.empty());
    // A box of its own over the red and green quadrants, with white letters on it.
    EXPECT_FALSE(has(list, red) || has(list, green)) << "the picture shows through the menu";
    EXPECT_TRUE(has(list, white));
    EXPECT_EQ(menu.list().frame().position.x(), layout.titleMenuLeft);
    EXPECT_EQ(menu.list().frame().position.y() + float(menu.list().height()), layout.titleMenuTop);

    // Start asks: its Yes/No beside the list, the question where the prompt was.
    EXPECT_FALSE(pressOnTitle(*game, {SDL_SCANCODE_UP, SDL_SCANCODE_RETURN}));
    ASSERT_NE(menu.confirmation(), nullptr);
    const std::vector<Pixel> asking = capture();
    const std::vector<Pixel> yesNo = boxOf(asking, *menu.confirmation());
    EXPECT_FALSE(has(yesNo, red) || has(yesNo, green));
    EXPECT_TRUE(has(yesNo, white));
    EXPECT_GE(menu.confirmation()->frame().position.x(), layout.titleMenuLeft + float(menu.list().width()));
    const std::vector<Pixel> promptLine = inside(first, 0, 0, 640, 40), questionLine = inside(asking, 0, 0, 640, 40);
    EXPECT_TRUE(has(questionLine, white));
    EXPECT_NE(questionLine, promptLine);

    // No, then the options: their page has keys of its own, and the call to start goes.
    EXPECT_FALSE(pressOnTitle(*game, {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN}));
    ASSERT_NE(menu.page(), nullptr) << "the options are open";
    // The prompt's left half, where the picture itself has no white.
    EXPECT_TRUE(has(inside(first, 0, 0, 320, 30), white)) << "the prompt showed before";
    EXPECT_FALSE(has(inside(capture(), 0, 0, 320, 30), white)) << "the prompt shows under a page";
}
