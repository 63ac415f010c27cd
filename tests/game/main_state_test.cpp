// The battle screen's pieces, on a real game: window and GL context on the virtual display,
// the generated data directory, the real battle behind the menus.
#include <GL/glew.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "battle/shipped_rules.h"
#include "support/gl_context.h"
#include "support/temp_dir.h"
#include "support/title_keys.h"
#include "support/virtual_pad.h"
#include "support/x_display.h"
#include "support/x_server.h"
#include "zeph/core/assert.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"

#include "battle_layout.h"
#include "campaign.h"
#include "difficulty.h"
#include "font.h"
#include "frame.h"
#include "game.h"
#include "main_state.h"
#include "screen_state.h"
#include "sound_player.h"

using zeph::EntityRef;

// Reaches into the screen the way only its tests may.
struct MainStateProbe {
    // The probe holds a reference to the screen and copies nothing, so it must not be used once
    // that screen is gone. Several accessors hand out references or pointers to live members:
    // assigning to stack() or changing rules() changes the screen itself.
    MainState& m;
    std::deque<std::string>& messages() { return m._messages; }
    std::vector<Menu*>& stack() { return m._menuStack; }
    Menu* root() { return m._rootMenu.get(); }
    Menu* element() { return m._elementMenu.get(); }
    Menu* curse() { return m._curseMenu.get(); }
    Menu* target() { return m._targetMenu.get(); }
    Menu* summon() { return m._summonMenu.get(); }
    Font* font() { return m._font.get(); }
    Frame* messageFrame() { return m._messageFrame.get(); }
    float messageTextY() { return m._messageTextY; }
    const std::string& helpText() { return m._helpText; }
    Frame* helpFrame() { return m._helpFrame.get(); }
    zeph::Box3 viewBox() { return m._camera.viewBox(); }
    void setViewport(int w, int h) { m._setViewport(w, h); }
    EntityRef createFloatingText(const std::string& text, const zeph::Vector3& at, const zeph::Vector4& color)
    {
        return m.createFloatingText(text, at, color);
    }
    zeph::EntityManager& entities() { return m._entities; }
    zeph::SpriteComponentManager& sprites() { return m._sprites; }
    // The entity returned for a bar is the layer that shows the fill, not the bar as a whole.
    // Callers go to its parent() for the bar's place in the scene and to the parent's children for
    // both layers.
    EntityRef heroBar(unsigned i) { return m._heroBars[i]; }
    EntityRef bossBar(unsigned k) { return m._bossBars[k]; }
    EntityRef boss() { return m._bossEntity; }
    EntityRef hero(unsigned i) { return m._heroEntities[i]; }
    EntityRef status(unsigned hero, unsigned k) { return m._statusEntities[hero][k]; }
    TextComponentManager& texts() { return m._texts; }
    AnimationComponentManager& anims() { return m._anims; }
    zeph::Sprite* minionSprite(unsigned kind) { return &m._minionSprites[kind]; }
    zeph::Sprite* statusSprite() { return &m._statusSprite; }
    zeph::Sprite* tombSprite() { return &m._tombSprite; }
    zeph::Sprite* heroSprite(unsigned i) { return &m._heroSprites[i]; }
    zeph::Sprite* bossSprite(unsigned form) { return &m._bossSprites[form]; }
    Frame* hudFrame() { return m._hudFrame.get(); }
    uint32_t maxHeroHp() { return m._maxHeroHp; }
    // Sets the state and nothing else. Menus, messages and clocks stay as they are, so a test that
    // needs a consistent scene has to arrange those itself.
    void setState(BattleState s) { m._state = s; }
    Rules& rules() { return m._rules; }
    // The screen's own steps, run the way its loop and its menus run them.
    void startBattle(unsigned level) { m.startBattle(level); }
    void updateFrame() { m.updateFrame(); }
    void updateHud() { m.updateHud(); }
    void updateMenuStates() { m.updateMenuStates(); }
    void turnTick() { m.turnTick(); }
    void openSubmenu(Menu* sub, Menu* parent, unsigned row) { m.openSubmenu(sub, parent, row); }
    void confirmCommand() { m.confirmCommand(); }
    Music* bossMusic(unsigned i) { return m._bossMusic[i]; }
    void popMenu() { m.popMenu(); }
    void popMessage() { m.popMessage(); }
    EntityRef targetMarker() { return m._targetMarker; }
    EntityRef continueMarker() { return m._continueMarker; }
    void announceParty(unsigned level) { m._announceParty(level); }
    void nextBattle(Campaign& campaign, bool resumed = false) { m._nextBattle(campaign, resumed); }
    const std::string& partyCard() { return m._partyCard; }
    uint64_t partyCardLeft() { return m._partyCardNs; }
    zeph::Sprite* tomb() { return &m._tombSprite; }
    // As inside run(): only a running battle holds its sound.
    void setRunning(bool running) { m._running = running; }
    // A fall still being shown holds the battle's clock.
    void holdFall(uint64_t ns) { m._fallHoldNs = ns; }
    bool running() { return m._running; }
    Knowledge& knowledge() { return m._knowledge; }
    ControlsPage& controls() { return *m._controlsPage; }
    void mapKeys() { m._mapKeys(); }
    OptionsPage* options() { return m._optionsPage.get(); }
    // How much of the front message shows.
    size_t typed() { return m._typedChars(); }
    // The minions shown, in their places: each one's picture and its HP number.
    std::vector<std::pair<EntityRef, EntityRef>> minions()
    {
        // The list is a copy of the handles in the order of the screen's views. It goes stale when
        // a minion falls, so tests ask again after such a change.
        std::vector<std::pair<EntityRef, EntityRef>> out;
        for (const auto& view : m._minionViews) out.emplace_back(view.body, view.hp);
        return out;
    }
};

namespace {

// Each test gets a whole game of its own: a private X server, a temporary working directory and a
// temporary data home. SetUp starts the game and leaves it without a battle; the tests then call
// the screen's steps through the probe instead of entering its loop, apart from the one that calls
// run().
class MainStateTest : public ::testing::Test {
protected:
    // A display of the test's own: no other test's window takes the focus away, which would
    // pause the battle.
    virtual const char* screen() const { return "1280x720x24"; }

    void SetUp() override
    {
        // The server has to be running and DISPLAY has to name it before the game starts, because
        // SDL looks the display up when it opens its video driver.
        _x = std::make_unique<vorn_test::XServer>(screen());
        // A fatal assertion leaves only this function. Fixtures that extend SetUp therefore check
        // HasFatalFailure() before they touch the game or the probe.
        ASSERT_FALSE(_x->name().empty()) << "no virtual X server";
        _display = std::make_unique<vorn_test::ScopedEnv>("DISPLAY", _x->name());
        // The arguments are laid out as main() would receive them: writable text, and a null
        // pointer after the last one.
        char arg0[] = "vorn_test";
        char* argv[] = {arg0, nullptr};
        game = std::make_unique<Game>(1, argv);
        ASSERT_TRUE(game->initialize()) << "the game did not start; its log:\n" << log();
        game->prepareMainState();
        ms = game->mainState();
        ASSERT_NE(ms, nullptr);
        probe = std::make_unique<MainStateProbe>(MainStateProbe{*ms});
    }
    void TearDown() override
    {
        // The game goes first, while its display still exists; the DISPLAY setting and the server
        // follow. The check is for a SetUp that stopped before there was a game.
        if (game) game->shutdown();
        game.reset();
        _display.reset();
        _x.reset();
    }

    // Reads the whole log afresh on each call, so a test sees what has been written up to that
    // moment. If the file cannot be opened the result is an empty string.
    std::string log() const
    {
        std::ifstream in(_dir.path() / "log.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::unique_ptr<vorn_test::XServer> _x;
    std::unique_ptr<vorn_test::ScopedEnv> _display;
    // Each test has a working directory of its own for the game's log.txt.
    vorn_test::TempDir _dir;
    // This member and the data home below take their paths from _dir, so _dir has to stay declared
    // before them. All three are in place before SetUp runs, which is what lets a derived SetUp
    // put files there for the game to find.
    vorn_test::ScopedCwd _cwd{_dir.path()};
    vorn_test::ScopedEnv _dataDir{"VORN_DATA_DIR", std::string(VORN_TEST_DATA_DIR)};
    // The player's settings go here, never into the real user's data directory.
    vorn_test::ScopedEnv _dataHome{"XDG_DATA_HOME", _dir.path().string()};
    std::unique_ptr<Game> game;
    MainState* ms = nullptr;
    std::unique_ptr<MainStateProbe> probe;

    // The window at a size, as the X server gives it.
    bool resize(int w, int h)
    {
        // The X server answers a size request later, so events are pumped until the window reports
        // the new size. The wait is at most 200 rounds of 10 ms, about two seconds, and the result
        // tells whether the size arrived.
        SDL_SetWindowSize(game->window()->sdlWindow(), w, h);
        for (int i = 0; i < 200 && (game->window()->width() != w || game->window()->height() != h); ++i) {
            game->sys()->dispatchPendingEvents();
            SDL_Delay(10);
        }
        // The loop stops as soon as both numbers match, which may leave events of the same change
        // in the queue; this delivers them before the caller looks at the scene.
        game->sys()->dispatchPendingEvents();
        return game->window()->width() == w && game->window()->height() == h;
    }
    // Hands a window event straight to the system module instead of putting it in SDL's queue, so
    // its effect is there when the call returns. The event carries the ID of the game's own
    // window.
    void windowEvent(uint8_t event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = game->window()->windowId();
        e.window.event = event;
        game->sys()->dispatchSystemEvent(e);
    }
    static void enableAll(Menu* menu)
    {
        // Overrides what the battle allows. A later updateMenuStates() works the entries out
        // again, so tests that need this call it after the battle has started and before they
        // drive the menus.
        for (unsigned i = 0; i < menu->entries().size(); ++i) menu->setEntryEnabled(i, true);
    }
    // Each entry's state, E (enabled), D (disabled) or H (hidden), in order.
    static std::string enabled(Menu* menu)
    {
        std::string s;
        for (const MenuEntry& e : menu->entries()) s += e.state == Enabled ? 'E' : e.state == Disabled ? 'D' : 'H';
        return s;
    }
    static void select(Menu* menu, unsigned row)
    {
        // Moves the cursor the way the player would, at most once round the menu. A row that
        // cannot be reached ends in the assertion below instead of an endless loop.
        for (unsigned n = 0; menu->selected() != row && n < menu->entries().size(); ++n) menu->selectNext();
        ASSERT_EQ(menu->selected(), row);
    }
    // The message as said: wrapping only turned spaces into line feeds.
    static std::string unwrapped(std::string text)
    {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }
    // Steps the clock until the boss's turn has come, as the turn step would.
    void runToBossTurn()
    {
        // Ticks the battle directly, so neither the screen's state nor its menu stack changes. It
        // is the quick way to a change of form, which takes effect only when the boss's turn
        // comes. The bound turns a battle that never gets there into a failure.
        for (int i = 0; i < 1000; ++i)
            if (ms->battle()->tick()) return;
        FAIL() << "the boss never got a turn";
    }
    // The window's pixels of each bar, the boss's three and the heroes' four.
    std::vector<std::vector<vorn_test::Rgba>> readBars()
    {
        // Pixels per view unit, 2 for the 1280 x 720 window. It is a whole number only for widths
        // that are multiples of 640 and filled by the view, so the pixel tests keep to such
        // windows.
        const int scale = game->window()->width() / 640;
        std::vector<EntityRef> bars;
        for (unsigned k = 0; k < 3; ++k) bars.push_back(probe->bossBar(k));
        for (unsigned i = 0; i < 4; ++i) bars.push_back(probe->heroBar(i));
        std::vector<std::vector<vorn_test::Rgba>> out;
        for (EntityRef bar : bars) {
            // A bar's place is that of the parent, as the layer only has an offset inside it. The
            // area read is 200 x 14 units, which is 400 x 28 pixels at a scale of 2.
            const zeph::Vector3 at = bar.parent().transform().translation();
            out.push_back(vorn_test::readPixels(int(at.x()) * scale, int(at.y()) * scale, 200 * scale, 14 * scale));
        }
        return out;
    }
    // The fill is the right edge of the part of the picture that is shown, from 0 for an empty bar
    // to 1 for a full one.
    float barFill(EntityRef bar) { return probe->sprites().get(bar)->view().max().x(); }
    float barAlpha(EntityRef full) { return probe->sprites().get(full)->color().w(); }

};

// Counts the direct children of the root by name. Layers inside a bar are one level deeper and do
// not appear, so the totals in the tests are totals of whole scene objects.
std::map<std::string, int> namesUnderRoot(zeph::EntityManager& entities)
{
    std::map<std::string, int> names;
    for (EntityRef e = entities.root().firstChild(); e.isValid(); e = e.nextSibling()) ++names[e.name()];
    return names;
}

// A picture's rectangle in view units, y upwards.
struct Rect {
    float left, bottom, right, top;
    bool inside(const Rect& o) const
    {
        // Edges that coincide count as inside, so a picture may stand exactly on the border of the
        // panel or of the view.
        return left >= o.left && right <= o.right && bottom >= o.bottom && top <= o.top;
    }
    // The comparisons are strict, so rectangles that merely share an edge do not overlap: one from
    // 0 to 10 and one from 10 to 20 are apart.
    bool overlaps(const Rect& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
};
// GoogleTest prints a Rect through this operator when an assertion streams it, so a failed layout
// check shows the coordinates.
std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "[" << r.left << ", " << r.right << "] x [" << r.bottom << ", " << r.top << "]";
}

TEST_F(MainStateTest, StartBattleLaysTheSceneOutOnScreenInOrderWithoutOverlaps)
{
    // Where an entity's picture lies: mirrored characters stand left of their x.
    auto rect = [&](EntityRef e) {
        zeph::Vector3 at = e.transform().translation(); // the bars' layers sit in their bar
        // Adds up the translations of all ancestors, because a layer's own transform is relative
        // to its bar. Only translations are summed; scaling and mirroring of the parents are left
        // out of the sum.
        for (EntityRef up = e.parent(); up.isValid(); up = up.parent()) at += up.transform().translation();
        const zeph::Vector2 size = probe->sprites().get(e)->sprite()->tileSize();
        // A negative first matrix element means the picture is flipped and extends to the left of
        // its position. A mirrored picture 48 wide at x = 100 covers 52 to 100, not 100 to 148.
        const bool mirrored = e.transform().matrix()(0, 0) < 0;
        const float left = mirrored ? at.x() - size.x() : at.x();
        return Rect{left, at.y(), left + size.x(), at.y() + size.y()};
    };
    struct Window {
        int w, h;
    };
    // A wide window and a 4:3 one give views of 360 and 480 units in height, so the layout is
    // checked for both. The second pass also starts a battle over the scene of the first.
    for (const Window& window : {Window{1280, 720}, Window{1024, 768}}) {
        SCOPED_TRACE(std::to_string(window.w) + "x" + std::to_string(window.h));
        probe->setViewport(window.w, window.h);
        probe->startBattle(20);
        // Read after the viewport was set, since the height of the view depends on the window. The
        // rectangles below, and with them all the checks, follow from it.
        const float top = probe->viewBox().max().y();
        const Rect view{0, 0, 640, top};
        const Rect panel{0, 0, probe->hudFrame()->size.x(), probe->hudFrame()->size.y()};
        const Rect scene{0, panel.top, 640, top};

        std::vector<EntityRef> halls;
        for (EntityRef e = probe->entities().root().firstChild(); e.isValid(); e = e.nextSibling())
            if (std::string(e.name()) == "bg") halls.push_back(e);
        // Exactly one hall must be there even in the second pass, when the scene of the battle
        // before had to be cleared away.
        ASSERT_EQ(halls.size(), 1u);
        EXPECT_TRUE(view.inside(rect(halls[0]))) << "the hall covers the view: " << rect(halls[0]);

        // The characters stand above the panel, the boss left of every hero, the heroes from the
        // fighter on the right leftwards; each picture apart from the others.
        const Rect boss = rect(probe->boss());
        EXPECT_TRUE(boss.inside(scene)) << boss;
        std::vector<Rect> heroes;
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_STREQ(probe->hero(i).name(), ms->battle()->hero(i).name.c_str());
            heroes.push_back(rect(probe->hero(i)));
            EXPECT_TRUE(heroes[i].inside(scene)) << i << ": " << heroes[i];
            EXPECT_LE(boss.right, heroes[i].left) << i;
            if (i > 0) {
                EXPECT_LT(heroes[i].right, heroes[i - 1].right) << i;
                // The view box reaches from -1 to 1 in depth, so a hero at -1 or further back
                // would lie at or beyond its limit and could be cut away.
                EXPECT_GT(probe->hero(i).transform().translation().z(), -1.0f);
                // Further left is further back: the hero on the right is drawn over it.
                EXPECT_LT(probe->hero(i).transform().translation().z(),
                          probe->hero(i - 1).transform().translation().z());
            }
        }

        // The boss's bars: in the view above the boss, the later form's on top, none over another.
        for (unsigned k = 0; k < 3; ++k) {
            const Rect bar = rect(probe->bossBar(k));
            EXPECT_TRUE(bar.inside(scene)) << k << ": " << bar;
            EXPECT_FALSE(bar.overlaps(boss)) << k;
            if (k > 0) {
                const Rect below = rect(probe->bossBar(k - 1));
                // Touching is allowed: the lower edge of a later form's bar may lie exactly on the
                // upper edge of the one before it.
                EXPECT_GE(bar.bottom, below.top) << k;
            }
        }

        // Panel rows from the bottom up in hero order: name, status icons, HP bar, left to right.
        for (unsigned i = 0; i < 4; ++i) {
            const Rect bar = rect(probe->heroBar(i));
            EXPECT_TRUE(bar.inside(panel)) << i << ": " << bar;
            if (i > 0) {
                EXPECT_GE(bar.bottom, rect(probe->heroBar(i - 1)).top) << i;
                EXPECT_GE(rect(probe->status(i, 0)).bottom, rect(probe->status(i - 1, 0)).top) << i;
            }
            // This is the right end of what has been passed so far in the row. It moves from the
            // name to each icon in turn, and the next piece has to begin at or after it.
            float left = 0;
            // There is no handle for the name texts, so the row's name is looked up by its text
            // and by lying within a line height of the bar. The hero's picture bears the same
            // entity name, but it has no text component and is passed over.
            for (EntityRef name = probe->entities().root().firstChild(); name.isValid(); name = name.nextSibling()) {
                const TextComponent* text = probe->texts().get(name);
                if (text && text->text() == ms->battle()->hero(i).name &&
                    std::abs(name.transform().translation().y() - bar.bottom) < probe->font()->_lineHeight)
                    left = name.transform().translation().x() + float(probe->font()->textWidth(text->text()));
            }
            // Zero is the starting value, so it also stands for a name that was never found;
            // without this check the icon tests would pass for a row without a name.
            EXPECT_GT(left, 0) << "no name in row " << i;
            for (unsigned k = 0; k < 3; ++k) {
                const Rect icon = rect(probe->status(i, k));
                EXPECT_TRUE(icon.inside(panel)) << i << " " << k << ": " << icon;
                EXPECT_GE(icon.left, left) << i << " " << k;
                left = icon.right;
            }
            EXPECT_GE(bar.left, left) << i;
        }
    }

    // The target menu lists the ninja first and the fighter last.
    EXPECT_EQ(probe->target()->entries()[0].label, "Grey Vigil");
    EXPECT_EQ(probe->target()->entries()[3].label, "Ombel");
}

TEST_F(MainStateTest, AHitNumberRisesFromOverItsTarget)
{
    probe->startBattle(20);
    // The rising numbers now in the scene, by where they are.
    auto numbers = [&] {
        std::vector<zeph::Vector3> out;
        // A rising number is told from the other texts by having an animation as well as a text
        // component; the names in the panel have no animation.
        for (EntityRef e = probe->entities().root().firstChild(); e.isValid(); e = e.nextSibling())
            if (probe->texts().get(e) && probe->anims().get(e)) out.push_back(e.transform().translation());
        return out;
    };
    // Targets 0 to 3 are the heroes and 4 is the boss. Minions follow from 5 on in other tests.
    for (unsigned target = 0; target < 5; ++target) {
        const EntityRef body = target < 4 ? probe->hero(target) : probe->boss();
        const zeph::Vector3 at = body.transform().translation();
        const zeph::Vector2 size = probe->sprites().get(body)->sprite()->tileSize();
        ms->showHit(target, 12);
        const std::vector<zeph::Vector3> shown = numbers();
        // One number and no more, which also relies on the one from the target before having gone
        // by the end of its pass.
        ASSERT_EQ(shown.size(), 1u) << target;
        const zeph::Vector3 start = shown[0];
        // Over the mirrored picture, around the top of its head, in front of the scene.
        EXPECT_GT(start.x(), at.x() - size.x()) << target;
        // The picture is mirrored, so its right edge is the entity's x. The width of the text is
        // added to make sure that the whole number, and not just its start, lies over the picture.
        EXPECT_LT(start.x() + float(probe->font()->textWidth("12")), at.x()) << target;
        EXPECT_NEAR(start.y(), at.y() + size.y(), 12) << target;
        EXPECT_GT(start.z(), at.z()) << target;
        // Then it rises and goes.
        for (int frame = 0; frame < 31; ++frame) probe->anims().update(16666666);
        // 31 frames of 16666666 ns are a little over half a second, by which time the number's
        // entity has to be removed from the scene and not merely be out of sight.
        EXPECT_TRUE(numbers().empty()) << target;
    }
}

// Holds a key in SDL's own key-state table, as its event pump does while the key is down.
class HeldKey {
public:
    // Pressing lasts as long as the object lives, so the braces round it in the tests decide when
    // the key is let go. No event is sent: only code that looks at the key table notices, which is
    // why tests that need key events push those separately.
    explicit HeldKey(SDL_Scancode code) : _code(code) { table()[code] = 1; }
    ~HeldKey() { table()[_code] = 0; }
    // A copy would let the key go when it is destroyed, while the first object still claims to
    // hold it.
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    // SDL returns a pointer to its own table, which stays valid while the program runs. Casting
    // the const away is what allows the tests to press a key without a keyboard.
    static Uint8* table() { return const_cast<Uint8*>(SDL_GetKeyboardState(nullptr)); }
    SDL_Scancode _code;
};

TEST_F(MainStateTest, KeysOnTheBossTurnDriveTheMenusAndF1AbandonsTheBattle)
{
    const struct {
        const char* what;
        SDL_Scancode key;
        BattleState state;
        size_t menus;        // left on the stack
        unsigned selected;   // in the target menu, the top one while it is open
    } cases[] = {
        {"F1 abandons the battle and closes the menus", SDL_SCANCODE_F1, BattleOver, 0, 0},
        {"Escape goes back", SDL_SCANCODE_ESCAPE, AwaitingCommand, 1, 0},
        {"Left goes back", SDL_SCANCODE_LEFT, AwaitingCommand, 1, 0},
        {"Down moves down", SDL_SCANCODE_DOWN, AwaitingCommand, 2, 1},
        {"Up wraps round to the last", SDL_SCANCODE_UP, AwaitingCommand, 2, 3},
    };
    probe->startBattle(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same point again: all rows enabled, the cursor on the first
        // one and two menus open. The case before may have closed them or moved the cursor.
        enableAll(probe->target());
        select(probe->target(), 0);
        probe->setState(AwaitingCommand);
        probe->stack() = {probe->root(), probe->target()};
        // A press counts when a key goes from up to down between frames. This frame records the
        // key as up, so the next one sees a new press.
        probe->updateFrame(); // nothing held
        {
            HeldKey held(c.key);
            probe->updateFrame();
        }
        // Only F1 changes the state. The other keys work inside the menus, where going back takes
        // one menu off the stack and moving wraps from row 0 to row 3.
        EXPECT_EQ(ms->state(), c.state);
        EXPECT_EQ(probe->stack().size(), c.menus);
        EXPECT_EQ(probe->target()->selected(), c.selected);
        EXPECT_TRUE(probe->messages().empty());
        // Lets the screen see the key released; otherwise a following case with the same key would
        // look like one long press.
        probe->updateFrame(); // released
    }
}

TEST_F(MainStateTest, WhileAMessageShowsOnlyOkAndCancelReachItAndTheLastOkStopsThere)
{
    const struct {
        const char* what;
        SDL_Scancode key;
        size_t messages; // left afterwards
        size_t menus;    // on the stack
        unsigned selected; // in the root menu
    } presses[] = {
        {"down does nothing", SDL_SCANCODE_DOWN, 3, 1, 0},
        {"up does nothing", SDL_SCANCODE_UP, 3, 1, 0},
        {"cancel dismisses one", SDL_SCANCODE_ESCAPE, 2, 1, 0},
        {"ok dismisses one", SDL_SCANCODE_SPACE, 1, 1, 0},
        {"the ok that dismisses the last opens no menu", SDL_SCANCODE_RETURN, 0, 1, 0},
        {"the next ok reaches the menu", SDL_SCANCODE_RETURN, 0, 2, 0},
    };
    probe->startBattle(20);
    // Whatever the start of the battle had to say is dropped, so exactly the three messages added
    // below are waiting.
    probe->messages().clear();
    enableAll(probe->root());
    probe->setState(AwaitingCommand);
    probe->stack() = {probe->root()};
    for (const char* text : {"One.", "Two.", "Three."}) ms->addMessage(text);
    probe->updateFrame(); // nothing held
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        {
            HeldKey held(p.key);
            // Holding the key for three frames shows that one press counts once. If it repeated,
            // the Return that dismisses the last message would go on to open a menu in the next
            // frame.
            for (int frame = 0; frame < 3; ++frame) probe->updateFrame();
        }
        probe->updateFrame(); // released
        EXPECT_EQ(probe->messages().size(), p.messages);
        // The stack grows only in the last row. The press before it took away the last message and
        // must not have reached the menu as well.
        EXPECT_EQ(probe->stack().size(), p.menus);
        EXPECT_EQ(probe->root()->selected(), p.selected);
        EXPECT_EQ(ms->state(), AwaitingCommand);
    }
}

// The sounds the mixer is playing now, by the file each came from.
std::vector<std::string> playingSounds(SoundPlayer* player, const std::filesystem::path& dir,
                                       std::initializer_list<const char*> files)
{
    std::vector<std::string> out;
    // Called with -1, Mix_AllocateChannels only reports how many channels there are and changes
    // nothing.
    for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel) {
        if (!Mix_Playing(channel)) continue;
        // A sound that is not among the given files keeps the question mark, so an unexpected
        // sound makes the comparison fail instead of going unnoticed.
        std::string name = "?";
        for (const char* file : files) {
            Sound* s = player->loadSound((dir / file).string()); // the cached record
            // The player keeps one record per file, so asking for the file again gives the same
            // chunk that is playing and the pointers can be compared.
            if (s && s->chunk == Mix_GetChunk(channel)) name = file;
        }
        out.push_back(name);
    }
    return out;
}

TEST_F(MainStateTest, EachMenuKeyPlaysItsSoundOnceAndANoOpIsSilent)
{
    enum Entries { All, First, None }; // enabled in the target menu
    const struct {
        const char* what;
        SDL_Scancode key;
        bool onRoot; // else the target menu is open over it
        Entries entries;
        const char* sound; // nullptr: none
    } cases[] = {
        {"down moves", SDL_SCANCODE_DOWN, false, All, "menu_move.ogg"},
        {"up wraps round", SDL_SCANCODE_UP, false, All, "menu_move.ogg"},
        {"return opens a sub-menu", SDL_SCANCODE_RETURN, true, All, "menu_confirm.ogg"},
        {"escape goes back", SDL_SCANCODE_ESCAPE, false, All, "menu_cancel.ogg"},
        // As the summons are with five minions out: the menu opens, nothing in it may be taken.
        {"return where every entry is disabled", SDL_SCANCODE_RETURN, false, None, "menu_refuse.ogg"},
        // The cursor rests on disabled entries too, so their help line can say why.
        {"down onto a disabled entry", SDL_SCANCODE_DOWN, false, First, "menu_move.ogg"},
        {"escape on the root menu", SDL_SCANCODE_ESCAPE, true, All, nullptr},
    };
    const auto files = {"menu_move.ogg", "menu_confirm.ogg", "menu_cancel.ogg", "menu_refuse.ogg"};
    const std::filesystem::path data = VORN_TEST_DATA_DIR;
    probe->startBattle(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Menu* target = probe->target();
        enableAll(target);
        select(target, 0);
        select(probe->root(), 0);
        // The start and the condition together cover the three choices: None disables from row 0
        // on, First from row 1 on, and for All the loop ends before its first step.
        for (unsigned i = c.entries == None ? 0 : 1; c.entries != All && i < target->entries().size(); ++i)
            target->setEntryEnabled(i, false);
        probe->setState(AwaitingCommand);
        probe->stack() = c.onRoot ? std::vector<Menu*>{probe->root()} : std::vector<Menu*>{probe->root(), target};
        probe->updateFrame(); // nothing held
        // Silences what earlier steps may have started, so the sounds found afterwards belong to
        // this press alone.
        Mix_HaltChannel(-1);
        {
            // Held for a few frames: one press, one sound.
            HeldKey held(c.key);
            for (int frame = 0; frame < 3; ++frame) probe->updateFrame();
        }
        // The whole list is compared, so the same sound on two channels fails just as a wrong
        // sound or a missing one does.
        EXPECT_EQ(playingSounds(game->soundPlayer(), data, files),
                  c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
        probe->updateFrame(); // released
    }
}

// The mixer is held still so the fade stays where the change of form left it.
TEST_F(MainStateTest, AChangeOfFormFadesTheOldMusicOutAndItsOwnIn)
{
    probe->startBattle(20);
    SoundPlayer* player = game->soundPlayer();
    // The second form must have music of its own, or the comparisons with the pending track below
    // would hold for a null pointer.
    ASSERT_NE(probe->bossMusic(1), nullptr);
    ASSERT_EQ(player->currentMusic(), probe->bossMusic(0));
    Mix_PauseMusic();
    ms->bossTransformed(1);
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
    EXPECT_EQ(player->pendingMusic(), probe->bossMusic(1));
    // A frame in which the old track is still fading: the screen has to keep waiting and must not
    // start the new one early.
    probe->updateFrame();
    EXPECT_EQ(player->currentMusic(), probe->bossMusic(0)) << "the old music has not gone yet";
    // Halting stands in for the fade running out, which cannot happen while the mixer is paused.
    // The frame after it is the one that finds the old track gone and starts the pending one.
    Mix_HaltMusic(); // the fade-out's end
    probe->updateFrame();
    EXPECT_EQ(player->pendingMusic(), nullptr);
    EXPECT_EQ(player->currentMusic(), probe->bossMusic(1));
    EXPECT_EQ(Mix_PlayingMusic(), 1);
}

TEST_F(MainStateTest, AFallBlinksToTheTombAndARevivalBackToTheHero)
{
    constexpr uint64_t step = 50000000; // half a blink
    probe->startBattle(20);
    // Runs the entity's animation to its end: how often its picture changed, and the last one.
    auto blink = [&](EntityRef e) {
        const zeph::SpriteComponent* sprite = probe->sprites().get(e);
        const zeph::Sprite* shown = sprite->sprite();
        unsigned changes = 0;
        // The limit makes an animation that never ends fail in the check below instead of hanging
        // the test.
        for (int n = 0; n < 100 && probe->anims().get(e)->animation(); ++n) {
            probe->anims().update(step);
            // The step is as long as the time between two changes, so each change is seen once.
            // Nine is odd, which is what leaves the other picture showing: an even number of
            // changes would end on the one it started with.
            if (sprite->sprite() != shown) ++changes;
            shown = sprite->sprite();
        }
        EXPECT_EQ(probe->anims().get(e)->animation(), nullptr) << "still blinking";
        return std::make_pair(changes, shown);
    };
    // The battle is started once for all the cases, so their order matters: a hero can rise only
    // because the case before made that hero fall.
    const struct {
        const char* what;
        unsigned target;
        bool revive;
    } cases[] = {{"the fighter falls", 0, false}, {"the fighter rises", 0, true}, {"the ninja falls", 3, false},
                 {"the ninja rises", 3, true},    {"the boss falls", 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const EntityRef body = c.target < 4 ? probe->hero(c.target) : probe->boss();
        const zeph::Sprite* before = probe->sprites().get(body)->sprite();
        if (c.revive)
            ms->showRevive(c.target);
        else
            ms->showDeath(c.target);
        const auto [changes, last] = blink(body);
        EXPECT_EQ(changes, 9u) << "four and a half blinks";
        // The check names the exact picture, so a hero who rises must not come back with another
        // hero's.
        EXPECT_EQ(last, c.revive ? probe->heroSprite(c.target) : probe->tombSprite());
        EXPECT_NE(last, before);
    }
}

TEST_F(MainStateTest, ATransformationTakesTheBossOffAndBringsItsNextFormBack)
{
    const struct {
        unsigned phase;
        float restsAt;  // its right edge, after the walk back
    } cases[] = {{1, 240}, {2, 220}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        // A new battle for each phase puts the boss back in its first form, so the third form is
        // reached here directly and not by way of the second.
        probe->startBattle(20);
        const EntityRef boss = probe->boss();
        const zeph::SpriteComponent* sprite = probe->sprites().get(boss);
        ms->bossTransformed(c.phase);
        float leftmost = boss.transform().translation().x();
        bool changedOffScreen = true;
        const zeph::Sprite* shown = sprite->sprite();
        for (int n = 0; n < 200 && probe->anims().get(boss)->animation(); ++n) {
            probe->anims().update(16666666);
            const float x = boss.transform().translation().x();
            // The boss is mirrored, so its x is its right edge. Once that is at 0 or less the
            // whole picture is outside the view, and only then may it change.
            leftmost = std::min(leftmost, x);
            // The new form appears only once the old one is out of sight.
            if (sprite->sprite() != shown && x > 0) changedOffScreen = false;
            shown = sprite->sprite();
        }
        EXPECT_EQ(probe->anims().get(boss)->animation(), nullptr);
        EXPECT_LE(leftmost, 0) << "the boss leaves the view";
        EXPECT_TRUE(changedOffScreen);
        EXPECT_EQ(sprite->sprite(), probe->bossSprite(c.phase));
        // The new form has its own resting place, so the walk back does not simply end where the
        // walk off began: the third form stands 20 units further left than the second.
        EXPECT_FLOAT_EQ(boss.transform().translation().x(), c.restsAt);
        EXPECT_FLOAT_EQ(boss.transform().translation().y(), 120);
    }
}

TEST_F(MainStateTest, SecondBattleReplacesTheWholeScene)
{
    probe->startBattle(20);
    // This and the next two calls leave behind something of each kind that the next battle has to
    // clear away: a moving text, a minion and a lit status icon.
    ms->showHit(0, 42); // a floating number still rising when the next battle starts
    ms->battle()->bossCommand(11, NoTarget); // and a minion
    ms->battle()->inflictStatus(1, Status::Mute);
    probe->startBattle(40);

    // Looking a name up in the map adds it with a count of 0 when it is missing. That is harmless
    // for the total further down, since zeros add nothing.
    auto names = namesUnderRoot(probe->entities());
    EXPECT_EQ(names["bg"], 1);
    EXPECT_EQ(names["Boss"], 1);
    EXPECT_EQ(names["text"], 5); // the heroes' names and the boss's element
    EXPECT_EQ(names[""], 7); // three boss bars and four hero bars
    EXPECT_EQ(names["status"], 12); // three per hero, all clear again
    EXPECT_EQ(names["minion"], 0);
    for (const Hero& hero : ms->battle()->heroes()) EXPECT_EQ(names[hero.name], 1) << hero.name;
    int total = 0;
    for (auto& [name, n] : names) total += n;
    EXPECT_EQ(names["marker"], 2); // over a target and at the foot of a message
    // The sum is 32, exactly the objects named above. It catches leftovers under a name that the
    // single checks do not ask for.
    EXPECT_EQ(total, 1 + 1 + 5 + 4 + 7 + 12 + 2);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(probe->sprites().get(probe->status(i, k))->color().w(), 0);

    // Every bar has its two layers.
    for (EntityRef e = probe->entities().root().firstChild(); e.isValid(); e = e.nextSibling()) {
        // The bars are the entities without a name, so the rest of the scene is skipped and only
        // they are searched for layers.
        if (*e.name() != '\0') continue;
        std::map<std::string, int> layers;
        for (EntityRef c = e.firstChild(); c.isValid(); c = c.nextSibling()) ++layers[c.name()];
        EXPECT_EQ(layers, (std::map<std::string, int>{{"healthEmpty", 1}, {"healthFull", 1}}));
    }
    EXPECT_EQ(ms->battle()->hero(0).level / 20, 2u); // level 40 to 43

    // The new battle's first minion takes the first place again.
    ms->battle()->bossCommand(10, NoTarget);
    // One, not two: the minion called in the battle before must not be counted along with the new
    // one.
    EXPECT_EQ(namesUnderRoot(probe->entities())["minion"], 1);
}

struct CommandCase {
    // Also used as the name of the test case, so it may hold only letters, digits and underscores,
    // and no two rows may share it.
    const char* path;
    unsigned rootRow;
    int secondRow;   // -1: the second menu is the target menu
    int targetRow;   // -1: no target menu
    const char* expected;
    // The default lets the rows for commands that summon nothing leave this field out.
    int minionKind = -1; // the minion the command summons
};

class ConfirmCommandTest : public MainStateTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ConfirmCommandTest, IssuesTheChosenCommand)
{
    const CommandCase& c = GetParam();
    probe->startBattle(20);
    // In the first form many of these rows are locked. They are opened by force, because the test
    // is about which command a path through the menus gives and not about when it is allowed.
    for (Menu* menu : {probe->root(), probe->element(), probe->curse(), probe->target(), probe->summon()})
        enableAll(menu);
    probe->setState(AwaitingCommand);

    // The root row decides which menu comes second: Attack goes straight to the targets, the other
    // three rows have menus of their own.
    Menu* second = c.rootRow == 0   ? probe->target()
                   : c.rootRow == 1 ? probe->element()
                   : c.rootRow == 2 ? probe->curse()
                                    : probe->summon();
    // Only the root is pushed by hand. The other menus go through openSubmenu(), which puts them
    // on the stack the way the screen does.
    probe->stack().push_back(probe->root());
    select(probe->root(), c.rootRow);
    probe->openSubmenu(second, probe->root(), c.rootRow);
    if (c.secondRow >= 0) select(second, unsigned(c.secondRow));
    // Only a curse can need a third menu. For Attack the target menu is already the second one, so
    // its row is picked by the last line alone.
    if (c.rootRow == 2 && c.targetRow >= 0) probe->openSubmenu(probe->target(), second, unsigned(c.secondRow));
    if (c.targetRow >= 0) select(probe->target(), unsigned(c.targetRow));

    probe->confirmCommand();
    ASSERT_FALSE(probe->messages().empty());
    EXPECT_EQ(unwrapped(probe->messages().front()), c.expected);
    EXPECT_EQ(ms->state(), TurnsRunning);
    EXPECT_TRUE(probe->stack().empty());
    // A summon must add exactly one minion, and every other command none.
    EXPECT_EQ(ms->battle()->minions().size(), c.minionKind >= 0 ? 1u : 0u);
    if (c.minionKind >= 0 && !ms->battle()->minions().empty()) {
        EXPECT_EQ(ms->battle()->minions()[0].kind, unsigned(c.minionKind));
    }
}

// The target rows run from the ninja to the fighter, so rows 0 to 3 are Grey Vigil, Vesna, Tarsin
// and Ombel. The minion kinds do not follow the menu either: rows 0, 1 and 2 of the summons give
// kinds 0, 2 and 1.
INSTANTIATE_TEST_SUITE_P(
    MenuTree, ConfirmCommandTest,
    ::testing::Values(
        CommandCase{"AttackFirstTargetIsTheNinja", 0, -1, 0, "You inflict a unholy punch on Grey Vigil !"},
        CommandCase{"AttackLastTargetIsTheFighter", 0, -1, 3, "You inflict a unholy punch on Ombel !"},
        CommandCase{"SwitchToIce", 1, 2, -1, "You become a chilling threat !"},
        CommandCase{"SwitchToAcid", 1, 4, -1, "You start oozing corrosive fluids !"},
        CommandCase{"Storm", 2, 0, -1, "You unleash a unholy storm !"},
        CommandCase{"Strike", 2, 1, 1, "You inflict a unholy curse on Vesna !"},
        CommandCase{"CripplingStrike", 2, 2, 2, "You inflict a crippling blow on Tarsin !"},
        CommandCase{"SoulDrain", 2, 3, 0, "You inflict a soul-draining curse on Grey Vigil !"},
        CommandCase{"VorpalSword", 2, 4, 3, "You inflict a lethal strike on Ombel !"},
        CommandCase{"MudPit", 2, 5, -1, "You unleash a flood of mud !"},
        CommandCase{"DispelMagic", 2, 6, 1, "You inflict a magical disjunction on Vesna !"},
        CommandCase{"SummonSprites", 3, 0, -1, "You unleash a swarm of healing sprites !", 0},
        CommandCase{"SummonTomberry", 3, 1, -1, "You unleash a deadly knifeling !", 2},
        CommandCase{"SummonMageling", 3, 2, -1, "You unleash a mageling minion against your foes !", 1}),
    [](const ::testing::TestParamInfo<CommandCase>& p) { return std::string(p.param.path); });

TEST_F(MainStateTest, ConfirmCommandAssertsTheShapeOfTheMenuStack)
{
    probe->startBattle(20);
    // Returns the text of the failed assertion, or an empty string when none was raised. Searching
    // that text for the condition shows that the right check stopped the command and not some
    // other one.
    auto failure = [&]() -> std::string {
        try {
            probe->confirmCommand();
        } catch (const zeph::AssertionFailedError& e) {
            return e.what();
        }
        return "";
    };
    // A battle starts with no menu open, so this first call meets an empty stack.
    EXPECT_NE(failure().find("!_menuStack.empty()"), std::string::npos);

    probe->stack() = {probe->root()}; // Attack without a target
    EXPECT_NE(failure().find("_menuStack.size() == 2"), std::string::npos);

    enableAll(probe->curse());
    select(probe->root(), 2);
    select(probe->curse(), 1); // Strike without a target
    probe->stack() = {probe->root(), probe->curse()};
    EXPECT_NE(failure().find("_menuStack.size() == 3"), std::string::npos);

    // A stack that is too deep has to be refused as well as one that is too short: Storm with a
    // target menu on top is one menu too many.
    select(probe->curse(), 0); // Storm takes none
    probe->stack() = {probe->root(), probe->curse(), probe->target()};
    EXPECT_NE(failure().find("_menuStack.size() == 2"), std::string::npos);

    select(probe->root(), 3); // a summon takes none either
    probe->stack() = {probe->root(), probe->summon(), probe->target()};
    EXPECT_NE(failure().find("_menuStack.size() == 2"), std::string::npos);
    // Each failed call stopped before it did anything, so no command has left a message.
    EXPECT_TRUE(probe->messages().empty());
}

TEST_F(MainStateTest, OpenSubmenuPutsTheMenuBesideTheRowThatOpenedIt)
{
    probe->startBattle(20);
    Menu* root = probe->root();
    Menu* curse = probe->curse();
    const unsigned lh = probe->font()->_lineHeight;

    // Placed high enough, the sub-menu's top is level with the parent's row.
    curse->frame().position = zeph::Vector3(100, 200, 0.1f);
    probe->openSubmenu(probe->target(), curse, 1);
    const zeph::Vector3 p = probe->target()->frame().position;
    EXPECT_FLOAT_EQ(p.x(), 100 + float(curse->width()));
    // Positions are bottom-left corners with y upwards. The parent's top is 200 plus its height;
    // one line down is the top of row 1, and taking off the sub-menu's own height gives its
    // bottom.
    EXPECT_FLOAT_EQ(p.y(), 200 + float(curse->height()) - float(lh + probe->target()->height()));
    // Each menu lies 0.1 in front of its parent, so where the two overlap the one opened later is
    // on top.
    EXPECT_FLOAT_EQ(p.z(), 0.2f);

    // Near the bottom it stops at 0.
    probe->openSubmenu(curse, root, 2);
    EXPECT_FLOAT_EQ(curse->frame().position.x(), float(root->width()));
    EXPECT_FLOAT_EQ(curse->frame().position.y(), 0);
    // Only the opened menu is pushed, never the parent. That is why the stack holds just these
    // two, although the second was opened with the root as its parent.
    EXPECT_EQ(probe->stack(), (std::vector<Menu*>{probe->target(), curse}));

    probe->popMenu();
    EXPECT_EQ(probe->stack(), (std::vector<Menu*>{probe->target()}));
}

TEST_F(MainStateTest, MessagesQueueAndTheBoxFitsTheFrontOne)
{
    probe->startBattle(20);
    Font* font = probe->font();
    const float lh = float(font->_lineHeight);
    const float top = probe->viewBox().max().y();

    ms->addMessage("Short.");
    // The box is as high as its lines of text plus 24 units of border, and it hangs 8 units below
    // the top of the view.
    EXPECT_FLOAT_EQ(probe->messageFrame()->size.y(), lh + 24);
    EXPECT_FLOAT_EQ(probe->messageFrame()->position.y(), top - 8 - (lh + 24));
    // The first line is drawn 8 + 12 + 12 = 32 units below the top: the gap above the box, its
    // inset and the step down to the pen line.
    EXPECT_FLOAT_EQ(probe->messageTextY(), top - 8 - 12 - 12);

    std::string longText;
    while (font->textWidth(longText) <= 600) longText += "word ";
    // The loop above stops at the first text wider than 600 units. It therefore needs a second
    // line, but it is far too short for a third.
    longText += "end";
    ms->addMessage(longText);
    // The box keeps the front message's layout until that one is dismissed.
    EXPECT_FLOAT_EQ(probe->messageFrame()->size.y(), lh + 24);
    ASSERT_EQ(probe->messages().size(), 2u);
    // Taking the front element off a deque leaves references to the others valid, so this text may
    // still be read after the first popMessage(). After the second one it is gone.
    const std::string& wrapped = probe->messages().back();
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\n'), 1);
    EXPECT_EQ(unwrapped(wrapped), longText);
    std::istringstream lines(wrapped);
    // Each line is measured by itself, so a break in the wrong place fails even when the number of
    // lines is right.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(font->textWidth(line), 600u) << line;

    probe->popMessage();
    EXPECT_EQ(probe->messages().front(), wrapped);
    EXPECT_FLOAT_EQ(probe->messageFrame()->size.y(), 2 * lh + 24);
    EXPECT_FLOAT_EQ(probe->messageFrame()->position.y(), top - 8 - (2 * lh + 24));

    probe->popMessage();
    EXPECT_TRUE(probe->messages().empty());
    // Dismissing without a message is an error of the caller and raises an assertion; callers have
    // to look whether one is waiting.
    EXPECT_THROW(probe->popMessage(), zeph::AssertionFailedError);
}

TEST_F(MainStateTest, TurnStepWaitsForMessagesAndOpensTheRootMenuOnTheBossTurn)
{
    probe->startBattle(20);
    ms->addMessage("Wait for me.");
    const unsigned clock = ms->battle()->bossClock();
    // A waiting message stops the step before it does anything: the boss's clock stays and no turn
    // is logged.
    probe->turnTick();
    EXPECT_EQ(ms->battle()->bossClock(), clock);
    EXPECT_EQ(log().find("game: Turn\n"), std::string::npos);
    probe->popMessage();

    // Messages are taken away on the way, because each would stop the clock again. The limit ends
    // the loop when the boss's turn never comes, and the assertion after it reports that.
    for (int frame = 0; frame < 200 && ms->state() == TurnsRunning; ++frame) {
        while (!probe->messages().empty()) probe->popMessage();
        probe->turnTick();
    }
    ASSERT_EQ(ms->state(), AwaitingCommand);
    EXPECT_EQ(probe->stack(), (std::vector<Menu*>{probe->root()}));
    EXPECT_NE(log().find("game: Turn\n"), std::string::npos);

    // Nothing moves while the boss decides.
    const unsigned cursor = ms->battle()->clockCursor();
    probe->turnTick();
    // The step has to leave the clock alone now, and it must not push the root menu a second time,
    // which the size of the stack shows.
    EXPECT_EQ(ms->battle()->clockCursor(), cursor);
    EXPECT_EQ(probe->stack().size(), 1u);
}

TEST_F(MainStateTest, HudBarsFollowTheHeroesAndTheBossPhases)
{
    probe->startBattle(20);
    Battle* battle = ms->battle();
    const uint32_t maxHp = probe->maxHeroHp();
    // All hero bars share one scale: the HP of the toughest hero fills a bar, and the others are
    // drawn in proportion. The loop looks for that hero; among equals the last one is taken.
    unsigned toughest = 0;
    for (unsigned i = 0; i < 4; ++i)
        if (battle->hero(i).hp == maxHp) toughest = i;

    probe->updateHud();
    EXPECT_FLOAT_EQ(barFill(probe->heroBar(toughest)), 1);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(barFill(probe->heroBar(i)), float(battle->hero(i).hp) / float(maxHp));

    battle->damage(toughest, maxHp / 2, 0);
    probe->updateHud();
    // Half is rounded down in the division, so what is left is written as the difference: of 101
    // HP, 50 are lost and 51 remain.
    EXPECT_FLOAT_EQ(barFill(probe->heroBar(toughest)), float(maxHp - maxHp / 2) / float(maxHp));

    // Below the next threshold before the boss's turn: the fraction is above 1, shown empty.
    battle->damage(4, battle->bossHp() - (battle->rules().bossHp[1] - 100), 0);
    // The loss is worked out so that the boss is left 100 below the next form's full HP. The form
    // itself changes only on the boss's turn, so until then the fraction is measured in the old
    // form and goes past 1.
    ASSERT_GT(battle->phaseFraction(), 1.0);
    probe->updateHud();
    EXPECT_FLOAT_EQ(barFill(probe->bossBar(0)), 0);
    EXPECT_FLOAT_EQ(barAlpha(probe->bossBar(0)), 1);

    runToBossTurn();
    ASSERT_EQ(battle->phase(), 1u);
    probe->updateHud();
    EXPECT_FLOAT_EQ(barFill(probe->bossBar(1)), float(battle->phaseFraction()));
    // Both layers have to vanish. If only the fill went, the empty bar of the finished form would
    // stay in the scene.
    for (EntityRef layer = probe->bossBar(0).parent().firstChild(); layer.isValid(); layer = layer.nextSibling())
        EXPECT_FLOAT_EQ(probe->sprites().get(layer)->color().w(), 0) << layer.name();
    EXPECT_FLOAT_EQ(barAlpha(probe->bossBar(1)), 1);

    battle->damage(4, battle->bossHp() - (battle->rules().bossHp[2] - 100), 0);
    runToBossTurn();
    ASSERT_EQ(battle->phase(), 2u);
    probe->updateHud();
    EXPECT_FLOAT_EQ(barAlpha(probe->bossBar(0)), 0);
    EXPECT_FLOAT_EQ(barAlpha(probe->bossBar(1)), 0);
    EXPECT_FLOAT_EQ(barAlpha(probe->bossBar(2)), 1);
    // In the last form the fraction is simply the HP left over the HP at which that form begins.
    EXPECT_FLOAT_EQ(barFill(probe->bossBar(2)), float(battle->bossHp()) / float(battle->rules().bossHp[2]));
}

TEST_F(MainStateTest, MenuEntriesFollowWhatTheBossMayDo)
{
    probe->startBattle(20);
    Battle* battle = ms->battle();
    // Curse rows: storm, strike, cripple, drain, vorpal, mud, dispel. Summon rows: sprites,
    // tomberry, mageling; only the mageling answers the first form.
    EXPECT_EQ(enabled(probe->root()), "EDEE");
    EXPECT_EQ(enabled(probe->summon()), "DDE");
    EXPECT_EQ(enabled(probe->element()), "DDDDD");
    EXPECT_EQ(enabled(probe->curse()), "DEEEDDD");
    EXPECT_EQ(enabled(probe->target()), "EEEE");

    battle->damage(0, 100000, 0); // the fighter falls: the last target
    probe->updateMenuStates();
    // Hero 0 is the last row, since the menu lists the heroes in reverse.
    EXPECT_EQ(enabled(probe->target()), "EEED");

    // The mageling cools down: nothing is left to summon in the first form.
    battle->bossCommand(11, NoTarget);
    ASSERT_GT(battle->curseCooldown(11), 0u);
    probe->updateMenuStates();
    EXPECT_EQ(enabled(probe->summon()), "DDD");
    // The summons' row in the root closes as well when its only unlocked minion is resting. Being
    // full does not have this effect, as the test with five minions shows.
    EXPECT_EQ(enabled(probe->root()), "EDED");

    battle->damage(4, battle->bossHp() - (battle->rules().bossHp[1] - 100), 0);
    runToBossTurn();
    probe->updateMenuStates();
    EXPECT_EQ(enabled(probe->root()), "EEEE");
    // The boss takes the second form with the first element, so that row alone is closed.
    EXPECT_EQ(enabled(probe->element()), "DEEEE"); // not the element the boss already has
    EXPECT_EQ(enabled(probe->curse()), "EEEEDED");
    EXPECT_EQ(enabled(probe->summon()), "EED"); // the second form adds sprites and tomberry

    // The amount brings the boss to 100 HP below the start of the third form, whatever it has now;
    // the form then changes when its turn comes.
    battle->damage(4, battle->bossHp() - (battle->rules().bossHp[2] - 100), 0);
    runToBossTurn();
    probe->updateMenuStates();
    EXPECT_EQ(enabled(probe->curse()), "EEEEEEE");
    EXPECT_EQ(enabled(probe->root()), "EEEE");
    EXPECT_EQ(enabled(probe->summon()), "EED"); // the mageling still cools down
}

TEST_F(MainStateTest, FiveMinionsLeaveNothingToSummonButSummonStaysOpen)
{
    for (unsigned c : {10u, 11u, 12u}) probe->rules().curseCooldown[c] = 0; // only the count can refuse
    probe->startBattle(20);
    Battle* battle = ms->battle();
    // Five is the most the boss may have at its side, so after this loop there is no room for
    // another.
    for (int k = 0; k < 5; ++k) battle->bossCommand(11, NoTarget);
    probe->updateMenuStates();
    EXPECT_EQ(enabled(probe->summon()), "DDD");
    EXPECT_EQ(enabled(probe->root()), "EDEE"); // like Switch, Summon follows the unlock test

    // Minions are targets from 5 on, so 7 is the third of the five.
    battle->damage(7, 100000, 0); // one falls: there is room again
    probe->updateMenuStates();
    EXPECT_EQ(enabled(probe->summon()), "DDE");
}

TEST_F(MainStateTest, TheHelpLineSaysWhatTheHighlightedEntryDoesAndWhyItIsDisabled)
{
    // Rests that the cases name, whatever the shipped rules say.
    Rules& rules = probe->rules();
    rules.curseCooldown[Curse::Strike] = 2;
    rules.curseCooldown[Curse::Cripple] = 1;
    rules.curseCooldown[Curse::Mageling] = 5;
    rules.curseCooldown[Curse::Sprites] = rules.curseCooldown[Curse::Tomberry] = 0;
    // The HP goes by the kind of minion: 30 for the sprites, 150 for the mageling and 200 for the
    // tomberry. The help texts below quote these numbers.
    rules.minionHp = {{30, 150, 200}};
    probe->startBattle(20);
    Battle* battle = ms->battle();
    auto hero = [&](unsigned i) { return battle->hero(i).name; };
    // Called while the table of cases is being built, before any case has run, so the expected
    // text holds the HP at the start of the battle.
    auto hp = [&](unsigned i) {
        return std::to_string(battle->hero(i).hp) + "/" + std::to_string(battle->rules().maxHp(battle->hero(i))) +
               " HP";
    };
    auto toSecondForm = [&] {
        battle->damage(4, battle->bossHp() - (battle->rules().bossHp[1] - 100), 0);
        runToBossTurn();
    };
    Menu* root = probe->root();
    // The cases build on one another: a fallen hero stays fallen and a resting curse goes on
    // resting. A new case has to fit the position its predecessors left, and moving one may change
    // the texts after it.
    const struct {
        const char* what;
        std::function<void()> before; // then the entry states are brought up to date
        std::vector<Menu*> menus;     // the top one is read
        unsigned row;
        std::string expected;
    } cases[] = {
        {"Attack", nullptr, {root}, 0, "Punch one hero; it needs no rest."},
        {"Switch in the first form",
         nullptr,
         {root},
         1,
         "An element: hit and be hit harder.\nLocked until your second form."},
        {"an element in the first form",
         nullptr,
         {root, probe->element()},
         2,
         "Hit harder; immune to ice magic.\nLocked until your second form."},
        {"a curse to come in the third form",
         nullptr,
         {root, probe->curse()},
         4,
         "A plain blade that may slay outright.\nLocked until your third form."},
        {"a curse at hand", nullptr, {root, probe->curse()}, 1, "A heavy bolt on one hero."},
        {"a summon to come",
         nullptr,
         {root, probe->summon()},
         0,
         "A swarm of sprites, 30 HP.\nLocked until your second form."},
        {"a hero to strike", nullptr, {root, probe->target()}, 0, hero(3) + ", ninja: " + hp(3)},
        {"a fallen hero",
         [&] { battle->damage(0, 100000, 0); },
         {root, probe->target()},
         3,
         hero(0) + ", fighter: 0/" + std::to_string(battle->rules().maxHp(battle->hero(0))) + " HP\n" + hero(0) +
             " has already fallen."},
        {"a curse cooling down",
         [&] { battle->bossCommand(Curse::Strike, 1); },
         {root, probe->curse()},
         1,
         "A heavy bolt on one hero.\nCooling down: ready in 2 turns."},
        {"a curse ready next turn",
         [&] { battle->bossCommand(Curse::Cripple, 1); },
         {root, probe->curse()},
         2,
         "A plain blow that may cripple.\nCooling down: ready next turn."},
        {"Summon closed by the mageling's rest",
         [&] { battle->bossCommand(Curse::Mageling, NoTarget); },
         {root},
         3,
         "Call a minion to stand beside you.\nCooling down: ready in 5 turns."},
        {"the element the boss has",
         toSecondForm,
         {root, probe->element()},
         0,
         "Plain form: every hit as it is.\nYou already have this element."},
        {"a summon with five minions out",
         [&] {
             // Four sprites and the mageling from an earlier case make five minions.
             for (int k = 0; k < 4; ++k) battle->bossCommand(Curse::Sprites, NoTarget);
         },
         {root, probe->summon()},
         1,
         "A knifeling, 200 HP.\n5 minions already: no more room."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty function counts as false, so cases without a change go straight on.
        if (c.before) c.before();
        // A message would take the place of the help line, so it has to go before the frame is
        // run. The entry states are refreshed next, because they decide whether a reason is added.
        probe->messages().clear();
        probe->updateMenuStates();
        probe->setState(AwaitingCommand);
        probe->stack() = c.menus;
        select(c.menus.back(), c.row);
        probe->updateFrame();
        EXPECT_EQ(probe->helpText(), c.expected);
        probe->setState(BattleOver); // the clock stays where the case left it
    }
}

TEST_F(MainStateTest, EveryEntrysHelpFitsOneLineAndGivesAReasonExactlyWhenItIsDisabled)
{
    probe->startBattle(20);
    Battle* battle = ms->battle();
    // What is left of the view's width after the right margin, the left edge of the box and the
    // inset on both sides. A help line has to fit in this, since its line break is reserved for
    // the reason.
    const unsigned width = unsigned(layout.viewWidth - layout.screenMargin - layout.messageLeft -
                                    2 * layout.frameInset);
    const struct {
        const char* what;
        // As in the test before, each position grows out of the one before it, from the first turn
        // to the third form.
        std::function<void()> change;
    } positions[] = {
        {"the first turn", [] {}},
        {"with the fighter fallen and five minions out",
         [&] {
             battle->damage(0, 100000, 0);
             for (int k = 0; k < 5; ++k) battle->bossCommand(Curse::Mageling, NoTarget);
         }},
        {"in the second form",
         [&] {
             battle->damage(4, battle->bossHp() - (battle->rules().bossHp[1] - 100), 0);
             runToBossTurn();
         }},
        {"in the third form",
         [&] {
             battle->damage(4, battle->bossHp() - (battle->rules().bossHp[2] - 100), 0);
             runToBossTurn();
         }},
    };
    for (const auto& p : positions) {
        SCOPED_TRACE(p.what);
        p.change();
        probe->messages().clear();
        probe->updateMenuStates();
        probe->setState(AwaitingCommand);
        for (Menu* menu : {probe->root(), probe->element(), probe->curse(), probe->summon(), probe->target()}) {
            for (unsigned row = 0; row < menu->entries().size(); ++row) {
                SCOPED_TRACE(menu->entries()[row].label + " (row " + std::to_string(row) + ")");
                // The root menu is read alone and the others lie over it, as they do in play. The
                // top menu is the one whose highlighted row is explained.
                probe->stack() = menu == probe->root() ? std::vector<Menu*>{menu}
                                                       : std::vector<Menu*>{probe->root(), menu};
                select(menu, row);
                probe->updateFrame();
                const std::string& help = probe->helpText();
                const bool enabled = menu->entries()[row].state == Enabled;
                // An enabled entry has one line. A disabled one has two, with exactly one line
                // feed between what it does and why it cannot be chosen now.
                EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), enabled ? 0 : 1) << help;
                std::istringstream lines(help);
                for (std::string line; std::getline(lines, line);) {
                    EXPECT_FALSE(line.empty());
                    EXPECT_LE(probe->font()->textWidth(line), width) << line;
                }
            }
        }
        probe->setState(BattleOver);
    }

    // The help box hangs in the message box's place: clear of the boss's bars, and the heroes'
    // bars read back the same with the root menu and its help open.
    const zeph::Vector3 bar = probe->bossBar(0).parent().transform().translation();
    // The box has to begin at or after the right end of the boss's bar, which is the bar's
    // position plus the width of its picture.
    EXPECT_GE(probe->helpFrame()->position.x(),
              bar.x() + float(probe->sprites().get(probe->bossBar(0))->sprite()->tileSize().x()));
    const int scale = game->window()->width() / 640;
    auto heroBars = [&] {
        std::vector<std::vector<vorn_test::Rgba>> out;
        for (unsigned i = 0; i < 4; ++i) {
            const zeph::Vector3 at = probe->heroBar(i).parent().transform().translation();
            out.push_back(vorn_test::readPixels(int(at.x()) * scale, int(at.y()) * scale, 200 * scale, 14 * scale));
        }
        return out;
    };
    probe->stack().clear();
    probe->updateFrame();
    // The two readings differ only in the open menu and its help, so a difference in the pixels
    // would mean that one of them covers a bar.
    const auto plain = heroBars();
    probe->stack() = {probe->root()};
    probe->updateFrame();
    EXPECT_EQ(heroBars(), plain);
}

// What one minion looks like on screen, read from its entities.
struct ShownMinion {
    // Everything here is copied out of the scene, so a snapshot taken before a fall can still be
    // compared with the scene after it.
    zeph::Sprite* sprite;
    zeph::Vector3 at;     // the mirrored picture's right edge, on its feet
    std::string hp;
    zeph::Vector3 hpAt;   // start of the number's pen line
};

TEST_F(MainStateTest, MinionsStandInSummoningOrderWithTheirHpAndCloseUpWhenOneFalls)
{
    for (unsigned c : {10u, 11u, 12u}) probe->rules().curseCooldown[c] = 0;
    probe->startBattle(20);
    Battle* battle = ms->battle();
    auto shown = [&] {
        std::vector<ShownMinion> out;
        for (auto [body, hp] : probe->minions()) {
            EXPECT_FLOAT_EQ(body.transform().matrix()(0, 0), -1) << "mirrored like the boss";
            out.push_back({probe->sprites().get(body)->sprite(), body.transform().translation(),
                           probe->texts().get(hp)->text(), hp.transform().translation()});
        }
        return out;
    };
    // Kinds 1, 0, 2, 1, 0 with their HP from the rules.
    for (unsigned curse : {11u, 10u, 12u, 11u, 10u}) battle->bossCommand(curse, NoTarget);
    // The row is kept as the picture of the full line-up; the checks after the fall measure
    // against it.
    std::vector<ShownMinion> row = shown();
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(namesUnderRoot(probe->entities())["minion"], 5);
    // Commands 10, 11 and 12 call kinds 0, 1 and 2, so the order of the commands above gives this
    // order of pictures.
    const unsigned kinds[] = {1, 0, 2, 1, 0};
    // Hero 3 stands furthest to the left, so being left of it means being left of all the heroes.
    const float heroRight = probe->hero(3).transform().translation().x(); // the nearest hero
    for (unsigned k = 0; k < 5; ++k) {
        EXPECT_EQ(row[k].sprite, probe->minionSprite(kinds[k])) << k;
        EXPECT_EQ(row[k].hp, std::to_string(battle->rules().minionHp[kinds[k]])) << k;
        EXPECT_GT(row[k].at.z(), probe->boss().transform().translation().z()) << "in front of the boss";
        EXPECT_GT(row[k].at.x(), probe->boss().transform().translation().x() - 60) << k;
        EXPECT_LT(row[k].at.x(), heroRight) << k << ": (the pictures themselves do not touch, see the readability test)";
        // The number is centred under the picture and stays above the bottom panel.
        const float width = float(probe->font()->textWidth(row[k].hp));
        // The picture is 48 units wide and mirrored, so its middle is 24 to the left of its x. The
        // middle of the number has to meet that within one unit.
        EXPECT_NEAR(row[k].hpAt.x() + width / 2, row[k].at.x() - 24, 1) << k;
        EXPECT_LT(row[k].hpAt.y(), row[k].at.y()) << k;
        EXPECT_GE(row[k].hpAt.y() - 12, 120) << k;
        if (k > 0) {
            EXPECT_GT(row[k].at.x(), row[k - 1].at.x()) << "summoning order runs away from the boss";
        }
        // No two pictures, and no two numbers, lie on top of each other.
        for (unsigned j = 0; j < k; ++j) {
            // It is enough to be apart in one direction: 48 units is the width of a picture, so
            // two in different rows may share the same x.
            const bool apart = std::abs(row[k].at.x() - row[j].at.x()) >= 48 || std::abs(row[k].at.y() - row[j].at.y()) >= 56;
            EXPECT_TRUE(apart) << j << " and " << k;
            const bool numbersApart = std::abs(row[k].hpAt.x() - row[j].hpAt.x()) >= 40 ||
                                      std::abs(row[k].hpAt.y() - row[j].hpAt.y()) >= 24;
            EXPECT_TRUE(numbersApart) << j << " and " << k;
        }
    }

    // The sprites in second place fall: once the action is over and the HUD refreshed, the later
    // ones step up into the places before them.
    battle->damage(6, 100000, 0);
    EXPECT_EQ(namesUnderRoot(probe->entities())["minion"], 4);
    // The fall alone moves nobody. The former third minion is now second in the list but still
    // stands in the third place until the HUD is refreshed.
    EXPECT_EQ(shown()[1].at, row[2].at);
    probe->updateHud();
    std::vector<ShownMinion> after = shown();
    ASSERT_EQ(after.size(), 4u);
    // The kinds from before without the second one.
    const unsigned left[] = {1, 2, 1, 0};
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(after[k].sprite, probe->minionSprite(left[k])) << k;
        EXPECT_EQ(after[k].at, row[k].at) << k;
        EXPECT_EQ(after[k].hp, std::to_string(battle->minions()[k].hp)) << k;
        // Only the height is compared. The number is centred, so its x shifts with the width of
        // the text and may differ from that of the minion which stood there before.
        EXPECT_FLOAT_EQ(after[k].hpAt.y(), row[k].hpAt.y()) << k;
    }

    // A hit that leaves the minion standing rewrites its number in place.
    battle->damage(5, 40, 0);
    // The first minion is a mageling with 150 HP, so a hit of 40 leaves 110. Nobody fell, so no
    // refresh is needed for the number or the place.
    EXPECT_EQ(shown()[0].hp, "110");
    EXPECT_EQ(shown()[0].at, row[0].at);
}

TEST_F(MainStateTest, AreaHitsShowTheirNumbersAtEachMinion)
{
    probe->startBattle(20);
    Battle* battle = ms->battle();
    battle->bossCommand(11, NoTarget);
    battle->bossCommand(10, NoTarget); // 30 HP: the swipe fells it
    battle->bossCommand(12, NoTarget);
    // The places are copied before the spell, because the entity of the fallen minion is gone
    // afterwards while its number still has to appear where it stood.
    const std::vector<std::pair<EntityRef, EntityRef>> before = probe->minions();
    std::vector<zeph::Vector3> places;
    for (auto [body, hp] : before) places.push_back(body.transform().translation());

    const unsigned power = battle->rules().spellPowerFor(4, battle->hero(3));
    // The sprites have 30 HP, so with less power than this they could survive and the counts below
    // would not hold.
    ASSERT_GE(power, 30u);
    // What each one loses: the plain swipe by its element, at most what it has.
    std::multiset<std::string> lost{std::to_string(power)};
    for (const Minion& m : battle->minions())
        lost.insert(std::to_string(std::min(unsigned(battle->rules().elementFactor(0, m.element) * power), m.hp)));
    battle->castSpell(3, 4, NoTarget); // the ninja's swipe: the boss and every minion
    std::vector<zeph::Vector3> numbers;
    std::multiset<std::string> shown;
    for (EntityRef e = probe->entities().root().firstChild(); e.isValid(); e = e.nextSibling())
        if (probe->anims().get(e) && probe->texts().get(e) && e.name() == std::string("text")) {
            shown.insert(probe->texts().get(e)->text());
            // Kept together with the texts, so the same pass gives both what was lost and where it
            // is shown.
            numbers.push_back(e.transform().translation());
        }
    EXPECT_EQ(shown, lost);
    ASSERT_EQ(numbers.size(), 1u + places.size()); // the boss's, then one per minion
    for (size_t k = 0; k < places.size(); ++k) {
        bool found = false;
        // A number counts for a minion when it starts within the 48 units of the mirrored picture,
        // lies between its feet and 60 units above them, and is in front of the scene.
        for (const zeph::Vector3& n : numbers)
            found = found || (n.x() >= places[k].x() - 48 && n.x() < places[k].x() && n.y() > places[k].y() &&
                              n.y() <= places[k].y() + 60 && n.z() >= 0.5f);
        EXPECT_TRUE(found) << "no number over minion " << k;
    }
    // Only the sprites fell. The view of the fallen one has gone at once, while the step into its
    // place waits for the refresh below.
    ASSERT_EQ(probe->minions().size(), 2u);
    probe->updateHud(); // the tomberry steps up beside the mageling
    EXPECT_EQ(probe->minions()[1].first.transform().translation(), places[1]);
    EXPECT_EQ(probe->sprites().get(probe->minions()[1].first)->sprite(), probe->minionSprite(2));
    EXPECT_EQ(probe->texts().get(probe->minions()[1].second)->text(), std::to_string(battle->minions()[1].hp));
}

TEST_F(MainStateTest, StatusIconsShowWhatTheBattleInflicted)
{
    probe->startBattle(20);
    const int scale = game->window()->width() / 640;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned k = 0; k < 3; ++k) {
            EntityRef icon = probe->status(i, k);
            // The icons form a grid: 16 units from one status to the next and 24 from one hero's
            // row to the next. The last icon of hero 2 is thus at 392, 66.
            EXPECT_EQ(icon.transform().translation(), zeph::Vector3(360 + 16.0f * k, 18 + 24.0f * i, -0.01f));
            const zeph::SpriteComponent* sprite = probe->sprites().get(icon);
            EXPECT_EQ(sprite->sprite(), probe->statusSprite());
            EXPECT_EQ(sprite->tileIndex(), k);
            // The icon of a status that is not set exists but is fully transparent. Inflicting or
            // clearing a status changes only this last component, so no entity is made or removed.
            EXPECT_EQ(sprite->color(), zeph::Vector4(1, 1, 1, 0));
        }
    // Window pixels of one icon.
    auto icon = [&](unsigned i, unsigned k) {
        return vorn_test::readPixels((360 + 16 * int(k)) * scale, (18 + 24 * int(i)) * scale, 16 * scale, 16 * scale);
    };
    // In this state the clock does not run, so the two frames compared below can differ only by
    // the icons.
    probe->setState(BattleOver);
    probe->updateFrame();
    const auto muteBefore = icon(2, 2), slowedBefore = icon(2, 0);

    ms->battle()->inflictStatus(2, Status::Mute);
    ms->battle()->inflictStatus(0, Status::Slowed);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned k = 0; k < 3; ++k) {
            // The same tile number picks the picture and names the status, so k can be compared
            // with the status directly.
            const bool set = (i == 2 && k == Status::Mute) || (i == 0 && k == Status::Slowed);
            EXPECT_EQ(probe->sprites().get(probe->status(i, k))->color().w(), set ? 1 : 0) << i << " " << k;
        }
    while (!probe->messages().empty()) probe->popMessage();
    // The messages about the new statuses have been dismissed first, so the frame can be compared
    // with the one from before.
    probe->updateFrame();
    EXPECT_NE(icon(2, 2), muteBefore);
    // The neighbouring icon of the same hero shows that only the inflicted status lit up.
    EXPECT_EQ(icon(2, 0), slowedBefore);

    ms->statusCleared(2, Status::Mute);
    EXPECT_EQ(probe->sprites().get(probe->status(2, 2))->color().w(), 0);
}

TEST_F(MainStateTest, ABattleEndsOnlyOnceItsLastFallAndWordsHaveBeenShown)
{
    // The last fall comes one frame before the end, in the middle of its death blink. The last
    // words wait for a key like any message; the fall is held for a second and a half; only
    // then is the battle over, the fallen on their tombs, and the credits queued if the boss fell.
    const struct {
        const char* name;
        bool bossFalls;
        const char* lastWords;
    } cases[] = {
        {"the boss falls", true, "The Overlord has fallen..."},
        {"a storm fells the last heroes", false, "Sadly, no trace of them was ever found."},
    };
    const uint64_t frame = 16666666;
    const int holdFrames = 90; // 1.5 s of battle time
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The game object is shared by both cases, so the next state that the boss's fall queued
        // must not be taken for the work of the second one.
        game->setNextState(nullptr);
        probe->startBattle(20);
        Battle* battle = ms->battle();
        probe->setState(TurnsRunning);
        // A storm of power 1 keeps the heroes alive while the boss falls by other means; one of
        // 100000 fells all that are left. The running battle reads the rules, so the change works
        // after the start.
        probe->rules().cursePower[Curse::Storm] = c.bossFalls ? 1 : 100000;
        auto sprite = [&](EntityRef e) { return probe->sprites().get(e)->sprite(); };

        battle->damage(0, 100000, 0); // long fallen: its blink is over
        // Sixty frames are one second. The blink of a fall takes nine changes of 50 ms, about 0.45
        // s, so it is certainly over.
        for (int i = 0; i < 60; ++i) probe->anims().update(frame);
        ASSERT_EQ(sprite(probe->hero(0)), probe->tomb());
        battle->bossCommand(Curse::Storm, NoTarget); // hits the fallen one again
        // The largest 32-bit number, more than the boss has in any form, so the fall does not
        // depend on the rules.
        if (c.bossFalls) battle->damage(4, 4294967295u, 0);
        int frames = 0;
        // The comma joins the frame and its count, so each frame run from the last fall on is
        // included in the total checked at the end.
        probe->updateFrame(), ++frames;
        EntityRef last = c.bossFalls ? probe->boss() : probe->hero(3);
        ASSERT_NE(sprite(last), probe->tomb()) << "the blink starts on the standing picture";
        EXPECT_EQ(sprite(probe->hero(0)), probe->tomb()) << "hit again, it stays on its tomb";

        while (!probe->messages().empty()) probe->popMessage();
        probe->updateFrame(), ++frames; // the turn step finds the battle decided
        EXPECT_EQ(ms->state(), BattleEnding);
        ASSERT_EQ(probe->messages().size(), 1u);
        EXPECT_EQ(unwrapped(probe->messages().front()), c.lastWords);
        for (int i = 0; i < 5; ++i) probe->updateFrame(), ++frames;
        EXPECT_EQ(ms->state(), BattleEnding) << "the last words wait for a key";
        probe->popMessage();
        // The limit keeps a battle that never ends from hanging the test.
        while (ms->state() == BattleEnding && frames < 200) {
            EXPECT_EQ(game->nextState(), nullptr) << "credits queued before the end was shown";
            probe->updateFrame(), ++frames;
        }
        ASSERT_EQ(ms->state(), BattleOver);
        // Ninety frames of 16666666 ns are 1499999940 ns, just short of a second and a half. One
        // more frame is needed to pass it, which is why the upper bound leaves some room.
        EXPECT_GE(frames, holdFrames);
        EXPECT_LE(frames, holdFrames + 2);
        // Both sides of the choice need one common type, so the splash screen is cast to the base
        // class. When the heroes fall nothing is queued, because what follows is another battle.
        EXPECT_EQ(game->nextState(), c.bossFalls ? static_cast<GameState*>(game->splashState()) : nullptr);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(sprite(probe->hero(i)) == probe->tomb(), battle->hero(i).hp == 0) << "hero " << i;
        EXPECT_EQ(sprite(probe->boss()) == probe->tomb(), c.bossFalls);

        // Nothing of it is said in the next battle, whether the heroes or the boss fell.
        ms->addMessage("A word of the battle before.");
        probe->startBattle(40);
        EXPECT_TRUE(probe->messages().empty());
    }
    game->setNextState(nullptr);
}

TEST_F(MainStateTest, AfterTheHeroesFallTheirWordsComeBeforeTheNextPartyThenItsCard)
{
    // The campaign gets a pointer to this object, so it has to be declared first and outlive it.
    Knowledge knowledge{};
    Campaign campaign(&knowledge);
    probe->nextBattle(campaign);
    EXPECT_EQ(probe->partyCardLeft(), 0u) << "no card before the first battle";
    Battle* battle = ms->battle();
    for (unsigned i = 0; i < 4; ++i) battle->damage(i, 100000, 0);
    while (!probe->messages().empty()) probe->popMessage();
    probe->updateFrame(); // the turn step finds the party fallen
    ASSERT_EQ(ms->state(), BattleEnding);
    EXPECT_EQ(unwrapped(probe->messages().front()), "Sadly, no trace of them was ever found.");
    for (int frame = 0; frame < 200 && ms->state() == BattleEnding; ++frame) {
        // The words are left standing for 100 frames, longer than the fall is held. The battle may
        // end only after they are dismissed, so both conditions have been met by then.
        if (frame == 100) probe->popMessage();
        probe->updateFrame();
    }
    ASSERT_EQ(ms->state(), BattleOver);
    ASSERT_TRUE(Campaign::continuesAfter(*ms->battle()));

    // The second battle of a run brings heroes of level 40, after 20 in the first.
    probe->nextBattle(campaign);
    EXPECT_NE(ms->battle(), battle);
    EXPECT_TRUE(probe->messages().empty());
    EXPECT_EQ(probe->partyCard(), "A stronger party arrives: level 40");
    // The full time is still there, since no frame has run since the card was put up.
    EXPECT_EQ(probe->partyCardLeft(), layout.partyCardNs);
    EXPECT_EQ(ms->state(), TurnsRunning);
}

TEST_F(MainStateTest, ANewPartysCardHoldsTheClockUntilItGoesOrIsDismissed)
{
    const float top = probe->viewBox().max().y();
    // The numbers are window pixels: 480 x 60 of them from x = 400, so the middle is at 640. The
    // view's height of 360 units, used as a pixel row, is half of the 720 in the window.
    auto centre = [&] { return vorn_test::readPixels(400, int(top), 480, 60); }; // window pixels
    for (bool dismiss : {false, true}) {
        SCOPED_TRACE(dismiss ? "dismissed" : "left to go");
        probe->startBattle(40);
        probe->setState(BattleOver); // a still scene to compare with
        probe->updateFrame();
        const auto plain = centre();
        probe->setState(TurnsRunning);
        probe->announceParty(40);
        EXPECT_EQ(probe->partyCard(), "A stronger party arrives: level 40");
        const unsigned cursor = ms->battle()->clockCursor();
        probe->updateFrame();
        EXPECT_NE(centre(), plain) << "the card is drawn";
        // Starts at one for the frame that has already been run to show the card.
        int frames = 1;
        if (dismiss) {
            // A frame without a key, so that Return is a new press in the one after it. With the
            // first frame that makes three when the card is dismissed.
            probe->updateFrame(), ++frames; // nothing held
            HeldKey held(SDL_SCANCODE_RETURN);
            probe->updateFrame(), ++frames;
        }
        while (probe->partyCardLeft() > 0 && frames < 300) {
            EXPECT_EQ(ms->battle()->clockCursor(), cursor) << "the clock waits for the card";
            probe->updateFrame(), ++frames;
        }
        const uint64_t tick = 16666666;
        // The division rounds up. A hundred and twenty frames of 16666666 ns reach only 1999999920
        // ns, so a card of two seconds needs the 121st.
        EXPECT_EQ(frames, dismiss ? 3 : int((layout.partyCardNs + tick - 1) / tick)); // two seconds of frames
        probe->setState(BattleOver);
        probe->updateFrame();
        EXPECT_EQ(centre(), plain);
    }
}

namespace {

struct SavedDifficulty {
    const char* name;
    const char* settings; // settings.json as saved; null: none
    // Also the name written in the log, so it has to be one that findDifficulty() knows.
    const char* plays;
};
// Without this, GoogleTest would print the raw bytes of the struct beside each test's name.
void PrintTo(const SavedDifficulty& saved, std::ostream* out) { *out << saved.name; }

// The game started with a settings file of the case's own, on a display of its own.
class DifficultyTest : public MainStateTest, public ::testing::WithParamInterface<SavedDifficulty> {
protected:
    void SetUp() override
    {
        // The file has to be there before the base class starts the game, which reads its settings
        // while starting. A null text leaves the folder empty, as on a first run.
        if (GetParam().settings) {
            std::filesystem::create_directories(_dir.path() / "vorn");
            // The stream is a temporary and closes at the end of the statement, so the text is
            // completely written before the game starts.
            std::ofstream(_dir.path() / "vorn" / "settings.json") << GetParam().settings;
        }
        MainStateTest::SetUp();
    }
};

} // namespace

TEST_P(DifficultyTest, TheSettingsDifficultyScalesTheRulesTheBattlesArePlayedWith)
{
    // Scaled once, as vorn-sim scales them.
    const Rules normal = shippedRules();
    Rules expected = normal;
    // The same function that the game uses is applied once to a fresh copy of the rules. Scaling
    // them twice, or not at all, would show in the comparisons.
    findDifficulty(GetParam().plays)->apply(expected);
    EXPECT_EQ(probe->rules().hitDice, expected.hitDice);
    EXPECT_EQ(probe->rules().spellPowerUp, expected.spellPowerUp);
    EXPECT_EQ(probe->rules().bossHp, expected.bossHp);
    EXPECT_EQ(probe->rules().cursePower, expected.cursePower);
    // The mana pool is compared with the unscaled rules, as a difficulty is not meant to touch it.
    EXPECT_EQ(probe->rules().manaPool, normal.manaPool);
    EXPECT_NE(log().find("game: Difficulty: " + std::string(GetParam().plays) + "\n"), std::string::npos) << log();
    // And a battle starts from them: the fighter's HP is its hit dice times 20 plus 0 to 3.
    probe->startBattle(20);
    EXPECT_EQ(ms->battle()->bossHp(), expected.bossHp[0]);
    EXPECT_EQ(ms->battle()->hero(Job::Fighter).hp / 20, expected.hitDice[Job::Fighter]);
}

INSTANTIATE_TEST_SUITE_P(
    Saved, DifficultyTest,
    ::testing::Values(SavedDifficulty{"none", nullptr, "normal"},
                      SavedDifficulty{"gentle", R"({"difficulty": "gentle"})", "gentle"},
                      SavedDifficulty{"hard", R"({"volume": 80, "difficulty": "hard"})", "hard"},
                      SavedDifficulty{"unknown", R"({"difficulty": "brutal"})", "normal"}),
    [](const ::testing::TestParamInfo<SavedDifficulty>& saved) { return std::string(saved.param.name); });

TEST_F(MainStateTest, ViewportHasWholePixelsAndTheViewFollowsWhatItCovers)
{
    struct Case {
        int w, h;
        float viewHeight;
        GLint x, y, width, height;
    };
    // The picture is enlarged by whole numbers only and centred in what is left. At 1024 x 768 it
    // stays at 640 x 480 with borders of (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144. At 1000
    // x 333 it keeps the full height of 333 with 180 on each side.
    for (const Case& c : {Case{1280, 720, 360, 0, 0, 1280, 720}, Case{1024, 768, 480, 192, 144, 640, 480},
                          Case{1000, 333, 333, 180, 0, 640, 333}, Case{1920, 1080, 360, 0, 0, 1920, 1080}}) {
        probe->setViewport(c.w, c.h);
        const zeph::Box3 box = probe->viewBox();
        EXPECT_EQ(box.min(), zeph::Vector3(0, 0, -1)) << c.w << "x" << c.h;
        EXPECT_EQ(box.max(), zeph::Vector3(640, c.viewHeight, 1)) << c.w << "x" << c.h;
        GLint viewport[4];
        // Asks OpenGL itself, so the test covers what was really set and not just what the screen
        // remembers.
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{c.x, c.y, c.width, c.height}))
            << c.w << "x" << c.h;
    }
    // A window without width keeps the previous view.
    probe->setViewport(0, 500);
    // The last size that counted was 1920 x 1080, whose view is 360 units high. Keeping it avoids
    // a division by the width of 0.
    EXPECT_EQ(probe->viewBox().max(), zeph::Vector3(640, 360, 1));
}

TEST_F(MainStateTest, WindowEventsReachTheViewport)
{
    SDL_SetWindowSize(game->window()->sdlWindow(), 1024, 768);
    // The signal is raised by hand, so the test need not wait for the X server to report the new
    // size.
    game->window()->onWindowEvent.emit();
    // The expected height comes from the window's own numbers in whole-number arithmetic: 768 *
    // 640 / 1024 = 480.
    EXPECT_EQ(probe->viewBox().max().y(), float(game->window()->height() * 640 / game->window()->width()));
    EXPECT_EQ(game->window()->width(), 1024);
}

TEST_F(MainStateTest, FrameShowsTheMenusOrInsteadTheMessageBox)
{
    probe->startBattle(20);
    Menu* root = probe->root();
    const int scale = game->window()->width() / 640; // 2 for the 1280 x 720 window
    const float top = probe->viewBox().max().y();
    // Window pixels (bottom-left origin) of the root menu and of where a one-line message box hangs.
    auto menuArea = [&] { return vorn_test::readPixels(0, 0, int(root->width()) * scale, int(root->height()) * scale); };
    // One line of text and the 24 units of border, the size that the message and the help are
    // expected to have here.
    const int boxHeight = int(probe->font()->_lineHeight) + 24;
    auto boxArea = [&] {
        return vorn_test::readPixels(8 * scale, int(top - 8 - float(boxHeight)) * scale, 624 * scale, boxHeight * scale);
    };

    // Nothing open: the scene and the bottom panel only. The turn step stays put.
    probe->setState(BattleOver);
    probe->updateFrame();
    // These are the pictures without a menu or a box. Each later step is compared with them, so
    // nothing else may move in between.
    const auto plainMenu = menuArea(), plainBox = boxArea();

    // The boss's turn: the root menu is drawn over the panel, its help line in the box's place.
    probe->setState(AwaitingCommand);
    probe->stack().push_back(root);
    probe->updateFrame();
    EXPECT_NE(menuArea(), plainMenu);
    const auto helpBox = boxArea();
    EXPECT_NE(helpBox, plainBox);

    // A message waiting: its box is drawn and the menus and their help are not.
    ms->addMessage("You are somewhat irritated.");
    probe->updateFrame();
    // With a message waiting, the menu's area is back to the plain scene, pixel for pixel.
    EXPECT_EQ(menuArea(), plainMenu);
    EXPECT_NE(boxArea(), plainBox);
    EXPECT_NE(boxArea(), helpBox);
    // The menu is only hidden. It stays on the stack and can come back when the message is gone.
    EXPECT_EQ(probe->stack().size(), 1u);
}

TEST_F(MainStateTest, AMessageNeverHidesTheBarsAndHitNumbersRiseInFrontOfIt)
{
    probe->startBattle(20);
    probe->setState(BattleOver); // a still scene
    const int scale = game->window()->width() / 640;
    probe->updateFrame();
    // Read before the message, in a scene that does not move, so a later difference can only come
    // from the box.
    const auto plain = readBars();

    // A message of several lines.
    ms->addMessage("Sadly, no trace of them was ever found. Sadly, no trace of them was ever found. Sadly, no "
                   "trace of them.");
    // At least one line feed means two lines or more. A box of one line would not show whether a
    // higher one reaches down to the bars.
    EXPECT_GE(std::count(probe->messages().front().begin(), probe->messages().front().end(), '\n'), 1);
    probe->updateFrame();
    const auto withMessage = readBars();
    for (size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(withMessage[k], plain[k]) << "bar " << k << " is covered";

    // A number over the middle of the box shows its own colour there.
    const Frame* box = probe->messageFrame();
    // The middle of the box, at the depth that hit numbers really use. With another depth the test
    // would say nothing about the numbers in play.
    const zeph::Vector3 at(box->position.x() + box->size.x() / 2, box->position.y() + box->size.y() / 2, layout.hitNumberZ);
    probe->createFloatingText("888", at, zeph::Vector4(1.0f, 0.94f, 0.62f, 1.0f));
    probe->updateFrame();
    const auto area = vorn_test::readPixels(int(at.x()) * scale, int(at.y()) * scale, 40 * scale, 20 * scale);
    // The colour given above is about 255, 240, 158 in bytes. The ranges leave room for rounding
    // but shut out white and grey, which have as much blue as red.
    auto near = [](const vorn_test::Rgba& p) { return p.r > 230 && p.g > 215 && p.b > 130 && p.b < 190; };
    EXPECT_TRUE(std::any_of(area.begin(), area.end(), near)) << "the number is hidden behind the box";
}

TEST_F(MainStateTest, TheTargetMenuMarksItsHeroAndAWaitingMessageShowsItWaits)
{
    probe->startBattle(20);
    probe->setState(AwaitingCommand);
    // The markers stay in the scene all the time and are hidden by their transparency, so looking
    // for the entity would not tell whether one shows.
    auto shown = [&](EntityRef marker) { return probe->sprites().get(marker)->color().w() == 1; };
    // Nothing open, nothing said: no marker.
    probe->updateFrame();
    EXPECT_FALSE(shown(probe->targetMarker()));
    EXPECT_FALSE(shown(probe->continueMarker()));

    // Each row of the target menu marks its own hero, over the middle of its picture.
    enableAll(probe->target());
    probe->stack() = {probe->root(), probe->target()};
    for (unsigned row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        select(probe->target(), row);
        probe->updateFrame();
        ASSERT_TRUE(shown(probe->targetMarker()));
        // The row has to be turned into a hero number first, because the menu lists the heroes
        // from the last to the first.
        const EntityRef hero = probe->hero(heroOfTargetRow(row));
        const zeph::Vector3 at = hero.transform().translation(), marker = probe->targetMarker().transform().translation();
        const zeph::Vector2 size = probe->sprites().get(hero)->sprite()->tileSize();
        // The marker is 18 units wide and not mirrored, so its middle is 9 to the right of its x.
        // The hero is mirrored, so the middle of that picture lies half a width to the left.
        EXPECT_NEAR(marker.x() + 9, at.x() - size.x() / 2, 2) << "centred over the picture";
        EXPECT_NEAR(marker.y(), at.y() + size.y(), 4) << "just over its head";
    }
    // Back in the root menu, the marker goes.
    probe->stack() = {probe->root()};
    probe->updateFrame();
    EXPECT_FALSE(shown(probe->targetMarker()));

    // A message waits: its marker sits in the box's bottom-right corner and bobs.
    ms->addMessage("You are somewhat irritated.");
    probe->updateFrame();
    ASSERT_TRUE(shown(probe->continueMarker()));
    const Frame* box = probe->messageFrame();
    // A set keeps each height once, so its size after 40 frames is the number of different heights
    // the marker had.
    std::set<float> heights;
    for (int frame = 0; frame < 40; ++frame) {
        const zeph::Vector3 m = probe->continueMarker().transform().translation();
        EXPECT_GE(m.x(), box->position.x() + box->size.x() - 40);
        // The marker measures 18 x 12 units, and all of it has to stay inside the box at both
        // heights.
        EXPECT_LE(m.x() + 18, box->position.x() + box->size.x());
        EXPECT_GE(m.y(), box->position.y());
        EXPECT_LE(m.y() + 12, box->position.y() + box->size.y());
        heights.insert(m.y());
        probe->updateFrame();
    }
    EXPECT_EQ(heights.size(), 2u) << "it bobs between two heights";
    EXPECT_FALSE(shown(probe->targetMarker())) << "the message hides the menus and their marker";
}

TEST_F(MainStateTest, EachSpellFamilyBurstsInItsElementWhereItLands)
{
    const struct {
        const char* what;
        // A spell number is the first of its family plus the element, so Nuke + Fire is the fire
        // spell of that family. Targets are 0 to 3 for heroes, 4 for the boss and 5 on for
        // minions.
        unsigned spell, target;
        std::vector<unsigned> over;  // the targets a burst shows over
        unsigned tile;               // its element
    } cases[] = {
        {"a fire bolt on the boss", Spell::Nuke + Element::Fire, 4, {4}, Element::Fire},
        {"an ice shield on the healer", Spell::Shield + Element::Ice, 1, {1}, Element::Ice},
        {"a heal on the fighter", Spell::Heal, 0, {0}, Element::Plain},
        {"a group heal", Spell::Nurse, NoTarget, {0, 1, 2, 3}, Element::Plain},
        {"a lightning storm on the boss and both minions", Spell::Aoe + Element::Lightning, NoTarget, {4, 5, 6},
         Element::Lightning},
        {"a sword blow: no burst, the hit shows it", Spell::Attack, 4, {}, 0},
    };
    auto bursts = [&] {
        std::vector<EntityRef> out;
        // Bursts are recognised by the name of their entity, which separates them from the hit
        // numbers and the minions.
        for (EntityRef e = probe->entities().root().firstChild(); e.isValid(); e = e.nextSibling())
            if (e.name() == std::string("spell")) out.push_back(e);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new battle with two minions, which are then targets 5 and 6. The bursts
        // of the case before cannot be counted again.
        probe->startBattle(20);
        ms->battle()->bossCommand(Curse::Sprites, NoTarget);
        ms->battle()->bossCommand(Curse::Tomberry, NoTarget);
        ASSERT_EQ(probe->minions().size(), 2u);
        // Tells the screen directly what a hero does. The battle is not asked, so no damage or
        // healing gets in the way of counting the bursts.
        ms->heroActs(2, c.spell, c.target);
        const std::vector<EntityRef> shown = bursts();
        ASSERT_EQ(shown.size(), c.over.size());
        for (EntityRef burst : shown) EXPECT_EQ(probe->sprites().get(burst)->tileIndex(), c.tile);
        // One burst in the middle of each target's picture, in front of it.
        for (unsigned t : c.over) {
            // The numbering of targets is turned back into the entity on screen; a minion's place
            // in the list is its target number less 5.
            const EntityRef body = t < 4 ? probe->hero(t) : t == 4 ? probe->boss() : probe->minions()[t - 5].first;
            const zeph::Vector3 at = body.transform().translation();
            const zeph::Vector2 size = probe->sprites().get(body)->sprite()->tileSize();
            const auto centred = [&](EntityRef burst) {
                const zeph::Vector3 b = burst.transform().translation();
                // A burst is 48 units wide and high, so 24 is added to reach its middle. The
                // middle of the mirrored target lies half a width left of its x.
                return std::abs(b.x() + 24 - (at.x() - size.x() / 2)) <= 2 &&
                       std::abs(b.y() + 24 - (at.y() + size.y() / 2)) <= 2 && b.z() > at.z();
            };
            // Exactly one for each target. Together with the total above, this leaves no burst
            // over the wrong figure and none twice over the same one.
            EXPECT_EQ(std::count_if(shown.begin(), shown.end(), centred), 1) << "over target " << t;
        }
        // Twenty-five frames are about 0.4 s.
        for (int frame = 0; frame < 25; ++frame) probe->anims().update(16666666);
        EXPECT_TRUE(bursts().empty()) << "the bursts go after their moment";
    }
}

TEST_F(MainStateTest, WithoutTheFocusTheBattleStandsStillAndGoesOnWhereItStopped)
{
    probe->startBattle(20);
    probe->messages().clear();
    probe->setState(TurnsRunning);
    const EntityRef number = probe->createFloatingText("12", zeph::Vector3(300, 200, 0.5f), zeph::Vector4(1, 1, 1, 1));
    // The component is watched through this pointer, which is only good while the number exists;
    // the test checks later that the entity is still valid.
    AnimationComponent* rise = probe->anims().get(number);
    ASSERT_NE(rise, nullptr);
    ASSERT_EQ(Mix_PausedMusic(), 0);
    probe->updateFrame();
    auto clock = [&] {
        // These three numbers change as the battle goes on, so comparing them together shows
        // whether a step was taken.
        return std::vector<unsigned>{ms->battle()->clockCursor(), ms->battle()->bossClock(), ms->battle()->bossHp()};
    };
    // The middle of the 640 x 360 view in window pixels, at a scale of 2.
    const int centre = 320 * 2, middle = 180 * 2;
    const auto runningCentre = vorn_test::readPixels(centre - 40, middle - 20, 80, 40);

    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(ms->paused());
    EXPECT_EQ(Mix_PausedMusic(), 0) << "only a running battle holds its music";
    const auto before = clock();
    const uint64_t riseTime = rise->time();
    const float riseY = number.transform().translation().y();
    // Three hundred frames are five seconds. A floating number normally goes after about half a
    // second, so it would be long gone if its time ran on.
    for (int frame = 0; frame < 300; ++frame) probe->updateFrame();
    EXPECT_EQ(clock(), before) << "no clock step while paused";
    EXPECT_EQ(rise->time(), riseTime) << "the floating number stands still";
    EXPECT_EQ(number.transform().translation().y(), riseY);
    EXPECT_TRUE(number.isValid());
    EXPECT_NE(vorn_test::readPixels(centre - 40, middle - 20, 80, 40), runningCentre) << "\"Paused\" in the middle";

    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_FALSE(ms->paused());
    for (int frame = 0; frame < 3; ++frame) probe->updateFrame();
    EXPECT_GT(rise->time(), riseTime) << "the number rises on from where it stood";
    bool moved = false;
    // The clock does not have to move in each frame, so the loop waits for a change, up to ten
    // seconds of battle time. Messages would stop it and are cleared.
    for (int frame = 0; frame < 600 && !moved; ++frame) {
        if (!probe->messages().empty()) probe->messages().clear();
        if (ms->state() != TurnsRunning) break;
        probe->updateFrame();
        moved = clock() != before;
    }
    // The boss's turn may have come within the few frames before. Leaving the running state also
    // proves that the battle went on.
    EXPECT_TRUE(moved || ms->state() != TurnsRunning) << "the battle goes on";

    // Minimised counts as in the background too.
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    // The two ways of going into the background are separate events, so each has to pause the
    // battle by itself and have its counterpart end the pause.
    EXPECT_TRUE(ms->paused());
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(ms->paused());
}

// The pause menu's tests: keys and gamepad buttons, each held for a few frames, then let go.
class PauseMenuTest : public MainStateTest {
protected:
    void SetUp() override
    {
        MainStateTest::SetUp();
        // When the start of the game failed there may be no probe, and the calls below would use a
        // null pointer.
        if (HasFatalFailure()) return;
        probe->startBattle(20);
        probe->messages().clear();
        probe->setState(TurnsRunning);
        // The screen holds the music only while it counts as running. The tests call its frames
        // themselves instead of entering the loop, so the flag has to be set for them.
        probe->setRunning(true);
    }
    void TearDown() override
    {
        // Taken back before the game shuts down. The probe is missing when SetUp failed early.
        if (probe) probe->setRunning(false);
        MainStateTest::TearDown();
    }
    void frame()
    {
        // Events are delivered before the frame is run, so a gamepad button or a pushed key
        // reaches the screen in the same frame.
        game->sys()->dispatchPendingEvents();
        probe->updateFrame();
    }
    // Frames stop once the screen is left, as its loop does.
    void press(SDL_Scancode key)
    {
        {
            HeldKey held(key);
            // The key is held for three frames so that a menu which took each frame as a new press
            // would be found out. The loop ends early when a choice leaves the screen.
            for (int i = 0; i < 3 && probe->running(); ++i) frame();
        }
        if (probe->running()) frame();
    }
    void press(vorn_test::VirtualPad& pad, SDL_GameControllerButton button)
    {
        // Unlike a key, the button is a change on a virtual device: it reaches the game as an
        // event, so frame() has to deliver it.
        pad.button(button, true);
        for (int i = 0; i < 3; ++i) frame();
        pad.button(button, false);
        frame();
    }
    std::vector<unsigned> clock() const
    {
        return {ms->battle()->clockCursor(), ms->battle()->bossClock(), ms->battle()->bossHp()};
    }
    // Runs the battle until its clock moves, clearing what it says on the way.
    bool clockMoves()
    {
        const auto before = clock();
        for (int i = 0; i < 600; ++i) {
            probe->messages().clear();
            // Leaving the running state counts as progress, because it takes a step of the clock
            // to get to the boss's turn or to the end.
            if (ms->state() != TurnsRunning) return true;
            frame();
            if (clock() != before) return true;
        }
        return false;
    }
};

TEST_F(PauseMenuTest, KeysAndTheGamepadOpenItAndItHoldsTheBattleUntilResumed)
{
    auto pad = std::make_unique<vorn_test::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << pad->error();
    // Keys and buttons share one table, so a button is stored as -1 minus its number. Button 0
    // becomes -1 and cannot be mistaken for a scancode, which is never negative. The lambda push()
    // turns it back the same way.
    const int KeyP = SDL_SCANCODE_P, Esc = SDL_SCANCODE_ESCAPE, Ret = SDL_SCANCODE_RETURN;
    const int Back = -1 - SDL_CONTROLLER_BUTTON_BACK, B = -1 - SDL_CONTROLLER_BUTTON_B,
              Start = -1 - SDL_CONTROLLER_BUTTON_START; // buttons below zero
    const struct {
        const char* what;
        int open, resume;
    } cases[] = {
        {"Escape opens, Escape resumes", Esc, Esc},
        {"P opens, P resumes", KeyP, KeyP},
        {"P opens, ok on Resume resumes", KeyP, Ret},
        {"Back opens, B resumes", Back, B},
        {"Back opens, Back resumes", Back, Back},
        {"Start opens, Start resumes", Start, Start},
    };
    auto push = [&](int input) {
        if (input >= 0)
            press(SDL_Scancode(input));
        else
            press(*pad, SDL_GameControllerButton(-1 - input));
    };
    // The number is there to watch the animations: its time has to stand still while the menu is
    // open.
    const EntityRef number = probe->createFloatingText("12", zeph::Vector3(300, 200, 0.5f), zeph::Vector4(1, 1, 1, 1));
    AnimationComponent* rise = probe->anims().get(number);
    ASSERT_NE(rise, nullptr);
    frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe->messages().clear();
        // The case before may have let the battle run up to the boss's turn, so the state is set
        // back before the menu is opened again.
        probe->setState(TurnsRunning);
        push(c.open);
        ASSERT_TRUE(ms->pauseMenu().isOpen());
        // The cursor begins on Resume each time, which is what lets a single ok close the menu in
        // the third case.
        EXPECT_EQ(ms->pauseMenu().list().selected(), 0u) << "on Resume";
        EXPECT_EQ(Mix_PausedMusic(), 1) << "the music holds";
        const auto before = clock();
        const uint64_t riseTime = rise->time();
        // Two seconds of frames with nothing pressed, long enough for the clock to step if the
        // menu did not hold it.
        for (int i = 0; i < 120; ++i) frame();
        EXPECT_EQ(clock(), before) << "no clock step while the menu is open";
        EXPECT_EQ(rise->time(), riseTime) << "the animations stand still";
        push(c.resume);
        EXPECT_FALSE(ms->pauseMenu().isOpen());
        EXPECT_EQ(Mix_PausedMusic(), 0) << "the music goes on";
        EXPECT_TRUE(clockMoves()) << "the battle goes on";
    }
}

TEST_F(PauseMenuTest, EscapePausesOnlyWhenNoMenuOrMessageTakesItButPAlways)
{
    const struct {
        const char* what;
        SDL_Scancode key;
        bool message;
        unsigned menus; // open: none, the root, the root and the curses
        bool card;
        bool opens;
        size_t messagesLeft;
    } cases[] = {
        {"Escape dismisses a message", SDL_SCANCODE_ESCAPE, true, 0, false, false, 0},
        {"Escape over the root menu, which has nothing to go back to", SDL_SCANCODE_ESCAPE, false, 1, false, true, 0},
        {"Escape goes back from the curses to the root menu, and only that", SDL_SCANCODE_ESCAPE, false, 2, false, false, 0},
        {"Escape dismisses a party's card", SDL_SCANCODE_ESCAPE, false, 0, true, false, 0},
        {"Escape with nothing on screen", SDL_SCANCODE_ESCAPE, false, 0, false, true, 0},
        {"P over a message", SDL_SCANCODE_P, true, 0, false, true, 1},
        {"P over the root menu", SDL_SCANCODE_P, false, 1, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe->messages().clear();
        probe->stack().clear();
        // The end's fall holds the clock: no word of the battle comes between.
        probe->setState(c.menus > 0 ? AwaitingCommand : BattleEnding);
        // Ten seconds, far more than the few frames of a case, so the battle cannot come to its
        // end in the middle of one.
        probe->holdFall(10000000000);
        if (c.menus > 0) probe->stack().push_back(probe->root());
        if (c.menus > 1) probe->stack().push_back(probe->curse());
        if (c.message) ms->addMessage("A word.");
        if (c.card) probe->announceParty(21);
        // One frame with no key down, so the press that follows is seen as new.
        frame();
        press(c.key);
        EXPECT_EQ(ms->pauseMenu().isOpen(), c.opens);
        EXPECT_EQ(probe->messages().size(), c.messagesLeft);
        // With two menus open, Escape closes the upper one; the root menu stays when it is alone.
        // So at most one is left, and none when none was open.
        EXPECT_EQ(probe->stack().size(), std::min(c.menus, 1u));
        // Closed again so that the next case does not begin with the menu open.
        if (ms->pauseMenu().isOpen()) press(SDL_SCANCODE_P);
    }
}

TEST_F(PauseMenuTest, QuitAndReturnToTitleAskFirstAndNoKeepsTheBattle)
{
    const SDL_Scancode P = SDL_SCANCODE_P, Down = SDL_SCANCODE_DOWN, Up = SDL_SCANCODE_UP,
                       Ok = SDL_SCANCODE_RETURN, Esc = SDL_SCANCODE_ESCAPE;
    enum Next { Battle, Title, Nothing };
    // ToTitle and ToQuit stand for the Downs from Resume to that row, wherever the pages put it.
    const SDL_Scancode ToTitle = SDL_SCANCODE_UNKNOWN, ToQuit = SDL_NUM_SCANCODES;
    const struct {
        const char* what;
        std::vector<SDL_Scancode> keys;
        bool open, asking;
        Next next;
    } cases[] = {
        {"Quit asks, on No", {P, ToQuit, Ok}, true, true, Battle},
        {"Quit, No", {P, ToQuit, Ok, Ok}, true, false, Battle},
        {"Quit, Escape is No", {P, ToQuit, Ok, Esc}, true, false, Battle},
        {"Quit, Yes ends the game", {P, ToQuit, Ok, Up, Ok}, false, false, Nothing},
        {"Return to title, No", {P, ToTitle, Ok, Ok}, true, false, Battle},
        {"Return to title, Yes", {P, ToTitle, Ok, Up, Ok}, false, false, Title},
    };
    const auto& rows = ms->pauseMenu().list().entries();
    // Gives the place of the row in the list, or the number of rows when the label is missing. The
    // assertion below catches that for Quit before the loop starts.
    const auto rowOf = [&rows](const std::string& label) {
        return unsigned(std::find_if(rows.begin(), rows.end(), [&](const MenuEntry& e) { return e.label == label; }) -
                        rows.begin());
    };
    ASSERT_LT(rowOf("Quit"), rows.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SDL_Scancode> keys;
        // The menu opens on row 0, so the row's number is the number of Downs needed. All other
        // keys are passed on as they are.
        for (const SDL_Scancode key : c.keys)
            if (key == ToTitle || key == ToQuit)
                keys.insert(keys.end(), rowOf(key == ToQuit ? "Quit" : "Return to title"), Down);
            else
                keys.push_back(key);
        probe->startBattle(20);
        probe->messages().clear();
        probe->setState(TurnsRunning);
        probe->setRunning(true);
        // Something the heroes have learnt is set by hand, so the last case can show that it
        // outlives a battle given up.
        probe->knowledge().flags[Strategy::Heal] = 1;
        // What would follow were nothing chosen: this screen again.
        game->setNextState(ms);
        frame();
        for (const SDL_Scancode key : keys) {
            // A message of the battle waits under the menu.
            if (key == P) ms->addMessage("A word of the battle.");
            press(key);
        }
        EXPECT_EQ(ms->pauseMenu().isOpen(), c.open);
        EXPECT_EQ(ms->pauseMenu().confirmation() != nullptr, c.asking);
        // Three different results can be told apart: this screen for an unchanged plan, the splash
        // screen for the title, and null for the end of the game.
        const GameState* expected = c.next == Battle ? static_cast<GameState*>(ms)
                                    : c.next == Title ? static_cast<GameState*>(game->splashState())
                                                      : nullptr;
        EXPECT_EQ(game->nextState(), expected);
        if (c.next == Title) {
            EXPECT_FALSE(probe->running()) << "the battle's loop ends";
            EXPECT_TRUE(probe->messages().empty()) << "no word of the abandoned battle is left";
            EXPECT_TRUE(probe->stack().empty());
            EXPECT_EQ(Mix_PausedMusic(), 0);
            EXPECT_TRUE(probe->knowledge().has(Strategy::Heal)) << "the heroes keep what they learnt";
        } else if (c.next == Battle) {
            EXPECT_EQ(probe->messages().size(), 1u);
        }
        // Cleared so that the state left by this case is not carried into the next test step.
        game->setNextState(nullptr);
        if (ms->pauseMenu().isOpen()) press(P);
    }
}

TEST_F(PauseMenuTest, ARunQuitMidWayIsContinuedInTheNextGameAtTheStartOfItsBattleWithWhatTheHeroesKnew)
{
    // Three battles begun as the loop begins them; the third is left through the pause menu's Quit.
    Campaign campaign(&probe->knowledge());
    // The battles are at levels 20, 40 and 60. Beginning the third counts the two before it as
    // won, which is the number expected in the file.
    for (int battle = 0; battle < 3; ++battle) probe->nextBattle(campaign);
    ASSERT_EQ(campaign.level(), 60u);
    // A copy, because the original belongs to a screen that is destroyed before the last
    // comparison.
    const Knowledge knew = probe->knowledge();
    probe->messages().clear();
    probe->setState(TurnsRunning);
    for (const SDL_Scancode key : {SDL_SCANCODE_P, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN,
                                   SDL_SCANCODE_UP, SDL_SCANCODE_RETURN})
        press(key);
    ASSERT_FALSE(ms->pauseMenu().isOpen()) << "Quit, Yes";
    // Copied while the first game still exists; the second one must come to the same path by
    // itself.
    const std::filesystem::path file = game->runFile().path();
    const std::optional<SavedRun> saved = SavedRunFile(file, game->log()).load();
    // Fatal, because the fields of the saved run are read right after it.
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->level, 60u);
    EXPECT_EQ(saved->battlesWon, 2u);
    EXPECT_EQ(saved->knowledge.flags, knew.flags);

    // The next game, on the same directories: Continue is where the title's cursor rests.
    probe->setRunning(false);
    // The first game is shut down and replaced, while the directories and the display stay. What
    // the second one knows of the run can therefore only come from the file.
    game->shutdown();
    game = std::make_unique<Game>(1, std::array<char*, 2>{const_cast<char*>("vorn_test"), nullptr}.data());
    ASSERT_TRUE(game->initialize()) << log();
    ms = game->mainState();
    // The old probe refers to the screen of the game that is gone, so it has to be made anew
    // before it is used again.
    probe = std::make_unique<MainStateProbe>(MainStateProbe{*ms});
    EXPECT_EQ(game->runFile().path(), file);
    ASSERT_TRUE(vorn_test::pressOnTitle(*game, {SDL_SCANCODE_RETURN}));
    ASSERT_EQ(game->nextState(), static_cast<GameState*>(ms));
    // The battle screen begins the battle that was left; then the window is closed.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The request to quit is queued before the loop is entered. The battle is still set up first,
    // so the test can look at it once run() has returned.
    SDL_PushEvent(&quit);
    game->run();
    ASSERT_NE(ms->battle(), nullptr);
    // The heroes' levels lie between 60 and 63. Clearing the two lowest bits takes away those 0 to
    // 3 levels and leaves that of the battle.
    for (const Hero& hero : ms->battle()->heroes()) EXPECT_EQ(hero.level & ~3u, 60u) << hero.name;
    EXPECT_EQ(probe->knowledge().flags, knew.flags) << "nothing new learnt, nothing forgotten";
    EXPECT_EQ(probe->partyCard(), "The run goes on: level 60");
    EXPECT_NE(log().find("game: Our heroes strike again !"), std::string::npos);
    // Whole optionals are compared, so a file that had been removed would fail here just as a
    // changed one would.
    EXPECT_EQ(SavedRunFile(file, game->log()).load(), saved) << "closing the window keeps it";
}

TEST_F(PauseMenuTest, TheMenuIsDrawnInTheMiddleAndCoversNoBar)
{
    probe->setState(BattleOver); // a still scene
    frame();
    const auto bars = readBars();
    const int scale = game->window()->width() / 640;
    // The middle of the view in window pixels; the area read around it is 40 x 20 units.
    const int cx = 320 * scale, cy = int(probe->viewBox().max().y() / 2) * scale;
    const auto middle = vorn_test::readPixels(cx - 20 * scale, cy - 10 * scale, 40 * scale, 20 * scale);
    press(SDL_SCANCODE_P);
    ASSERT_TRUE(ms->pauseMenu().isOpen());
    EXPECT_NE(vorn_test::readPixels(cx - 20 * scale, cy - 10 * scale, 40 * scale, 20 * scale), middle)
        << "the menu shows in the middle";
    // One step up from Resume goes round to the last row, which is Quit, so the test does not
    // depend on how many rows lie between.
    for (const SDL_Scancode key : {SDL_SCANCODE_UP, SDL_SCANCODE_RETURN}) press(key);
    ASSERT_NE(ms->pauseMenu().confirmation(), nullptr) << "Quit asks";
    // The question hangs lower than the menu, so its lower edge is the one that could reach the
    // heroes' bars.
    EXPECT_GE(ms->pauseMenu().confirmation()->frame().position.y(), layout.panelHeight) << "its Yes/No stays off the panel";
    const auto withMenu = readBars();
    for (size_t k = 0; k < bars.size(); ++k) EXPECT_EQ(withMenu[k], bars[k]) << "bar " << k << " is covered";
}

TEST_F(PauseMenuTest, UnderItTheCommandMenusWaitUnseen)
{
    probe->setState(AwaitingCommand);
    probe->holdFall(10000000000); // the clock stands: nothing of the battle comes between
    probe->stack().clear();
    probe->stack().push_back(probe->root());
    frame();
    // The root menu's place, bottom left, well clear of the pause menu in the middle.
    const int scale = game->window()->width() / 640;
    // The area is taken from the menu's own frame, so it follows the menu if its size or place
    // changes.
    const Frame& f = probe->root()->frame();
    auto rootArea = [&] {
        return vorn_test::readPixels(int(f.position.x()) * scale, int(f.position.y()) * scale, int(f.size.x()) * scale,
                                     int(f.size.y()) * scale);
    };
    const auto shown = rootArea();
    press(SDL_SCANCODE_P);
    ASSERT_TRUE(ms->pauseMenu().isOpen());
    EXPECT_NE(rootArea(), shown) << "one menu, the pause menu, shows at a time";
    press(SDL_SCANCODE_P);
    ASSERT_FALSE(ms->pauseMenu().isOpen());
    // The comparison is exact, so the cursor must not have moved either while the keys went to the
    // pause menu.
    EXPECT_EQ(rootArea(), shown) << "the root menu is back as it was";
}

// The options page, opened from the pause menu's row after Resume.
class OptionsPageTest : public PauseMenuTest {
protected:
    void openOptions()
    {
        // Two ways lead here. When the pause menu is closed it is opened and the cursor moved down
        // one row. When a page has just been closed, the menu is still open with its cursor on
        // Options, so only ok is needed.
        if (!ms->pauseMenu().isOpen()) {
            frame(); // the window's first events
            press(SDL_SCANCODE_P);
            press(SDL_SCANCODE_DOWN);
        }
        ASSERT_TRUE(ms->pauseMenu().isOpen());
        ASSERT_EQ(ms->pauseMenu().list().selected(), 1u) << "the row after Resume, or the one the page went back to";
        ASSERT_EQ(ms->pauseMenu().list().entries()[1].label, "Options");
        press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(ms->pauseMenu().page(), probe->options()) << "the page opens over the menu";
        // The ok is held for three frames, and the page opens in the first of them. The page must
        // not take the rest as a press on its own first row.
        ASSERT_EQ(probe->options()->selected(), 0u) << "on the first row; the ok that opened it changed nothing";
    }
    Settings saved() const
    {
        zeph::Logger quiet(game->log());
        // Reads the file from disk with a logger of its own, so the result does not depend on the
        // settings the game has in memory.
        return SettingsFile(_dir.path() / "vorn" / "settings.json", quiet).load();
    }
};

TEST_F(OptionsPageTest, EachOptionChangesWithKeysOrGamepadTakesEffectAtOnceAndIsSaved)
{
    auto pad = std::make_unique<vorn_test::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << pad->error();
    using R = OptionsPage::Row;
    const int Left = SDL_SCANCODE_LEFT, Right = SDL_SCANCODE_RIGHT, Ok = SDL_SCANCODE_RETURN;
    const int PadLeft = -1 - SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadRight = -1 - SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
              PadA = -1 - SDL_CONTROLLER_BUTTON_A; // buttons below zero
    const struct {
        R row;
        std::vector<int> inputs;
        // Applied to one running copy of the settings, so each row names only what it changes. All
        // earlier changes have to be still in force, which also shows that no option disturbs
        // another.
        std::function<void(Settings&)> expected; // on what the case before left
        std::string shown;                       // the row's value afterwards
        // SDL_mixer's scale ends at 128, and the shares are multiplied and rounded down. Effects
        // at 70 % under a master of 90 % give 128 * 0.9 * 0.7 = 80.64, so 80.
        int music, channels;                     // the mixer's volumes afterwards
    } cases[] = {
        {R::MasterVolume, {Left}, [](Settings& s) { s.volume = 90; }, "90 %", 22, 115},
        {R::MusicVolume, {Left, Left}, [](Settings& s) { s.musicVolume = 80; }, "80 %", 18, 115},
        {R::EffectsVolume, {PadLeft, PadLeft, PadLeft}, [](Settings& s) { s.effectsVolume = 70; }, "70 %", 18, 80},
        {R::EffectsVolume, {Right}, [](Settings& s) { s.effectsVolume = 80; }, "80 %", 18, 92},
        {R::Mute, {Ok}, [](Settings& s) { s.muted = true; }, "On", 0, 0},
        {R::Mute, {PadRight}, [](Settings& s) { s.muted = false; }, "Off", 18, 92},
        {R::MasterVolume, {Right, Right}, [](Settings& s) { s.volume = 100; }, "100 %", 20, 102},
        {R::Fullscreen, {Ok}, [](Settings& s) { s.fullscreen = true; }, "On", 20, 102},
        {R::TextSpeedRow, {Right}, [](Settings&) {}, "Instant", 20, 102}, // the last already
        {R::TextSpeedRow, {Left, Left}, [](Settings& s) { s.textSpeed = TextSpeed::Normal; }, "Normal", 20, 102},
        {R::TextSpeedRow, {Ok, Ok, Ok}, [](Settings& s) { s.textSpeed = TextSpeed::Slow; }, "Slow", 20, 102}, // round
        {R::AutoAdvance, {PadA}, [](Settings& s) { s.autoAdvance = true; }, "On", 20, 102},
        {R::ShakeAndFlashes, {Right}, [](Settings& s) { s.effects = ScreenEffects::Reduced; }, "Reduced", 20, 102},
        {R::ShakeAndFlashes, {Right, Right}, [](Settings& s) { s.effects = ScreenEffects::Off; }, "Off", 20, 102},
        {R::HpNumbers, {Left}, [](Settings& s) { s.hpNumbers = true; }, "On", 20, 102},
        {R::DifficultyRow, {Left, Left}, [](Settings& s) { s.difficulty = "gentle"; }, "Gentle", 20, 102},
        {R::DifficultyRow, {PadRight, PadRight, PadRight}, [](Settings& s) { s.difficulty = "hard"; }, "Hard", 20, 102},
    };
    auto push = [&](int input) {
        if (input >= 0)
            press(SDL_Scancode(input));
        else
            press(*pad, SDL_GameControllerButton(-1 - input));
    };
    Settings expected = game->settings();
    // The data home is a new directory, so the first values have to be the defaults. The expected
    // numbers of all the cases build on that.
    ASSERT_EQ(expected, Settings()) << "a first run";
    for (const auto& c : cases) {
        SCOPED_TRACE(OptionsPage::label(c.row) + std::string(" ") + c.shown);
        openOptions();
        // The page opens on row 0 each time, so the number of the row is the number of steps down.
        for (unsigned r = 0; r < unsigned(c.row); ++r) press(SDL_SCANCODE_DOWN);
        ASSERT_EQ(probe->options()->selected(), unsigned(c.row));
        for (int input : c.inputs) push(input);
        c.expected(expected);
        EXPECT_EQ(game->settings(), expected);
        EXPECT_EQ(OptionsPage::value(c.row, game->settings()), c.shown);
        // Given -1, both mixer calls only report the volume. They show that the change has reached
        // the sound and not just the settings.
        EXPECT_EQ(Mix_VolumeMusic(-1), c.music);
        EXPECT_EQ(Mix_Volume(0, -1), c.channels);
        EXPECT_EQ(game->window()->isFullscreen(), expected.fullscreen);
        // Cancel goes back to the pause menu, which still holds the battle.
        press(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(ms->pauseMenu().page(), nullptr);
        EXPECT_TRUE(ms->pauseMenu().isOpen());
        // Checked after the page is closed, and before the next case changes anything.
        EXPECT_EQ(saved(), expected) << "settings.json has it";
    }
    // Back, with ok, or B on the gamepad, also goes back; Escape then resumes.
    openOptions();
    press(SDL_SCANCODE_UP); // round to the last row
    // Going up from the first row wraps round, so Back has to be the last one.
    ASSERT_EQ(probe->options()->selected(), unsigned(OptionsPage::Back));
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ms->pauseMenu().page(), nullptr);
    openOptions();
    push(-1 - SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(ms->pauseMenu().page(), nullptr);
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(ms->pauseMenu().isOpen());
    EXPECT_EQ(saved(), expected);
    // The next battle is played at the difficulty chosen.
    Rules hard = shippedRules();
    // The last case left the difficulty on hard. The battle in progress was not touched by it; the
    // one started next has to use the scaled rules.
    findDifficulty("hard")->apply(hard);
    probe->startBattle(20);
    EXPECT_EQ(ms->battle()->bossHp(), hard.bossHp[0]);
    EXPECT_EQ(probe->rules().hitDice, hard.hitDice);
}

TEST_F(OptionsPageTest, KeysPressedWhileTheWindowIsInTheBackgroundDoNothingOnTheReturn)
{
    openOptions();
    auto tap = [&](SDL_Scancode code) {
        // The key goes down and up again between two frames and the key table is never touched. A
        // tap that short is seen only by code that listens to the events.
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.windowID = game->window()->windowId();
            game->sys()->dispatchSystemEvent(e);
        }
    };
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(ms->paused());
    // A frame after each event gives the page a chance to act on it too early, and the frames
    // after the return give it a chance to catch up on it.
    frame();
    tap(SDL_SCANCODE_LEFT);
    frame();
    tap(SDL_SCANCODE_DOWN);
    frame();
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(game->settings(), Settings()) << "the volume stays";
    EXPECT_EQ(probe->options()->selected(), 0u) << "the cursor stays";
    // Back in front, a tap counts.
    tap(SDL_SCANCODE_LEFT);
    frame();
    // One step of 10 down from 100.
    EXPECT_EQ(game->settings().volume, 90);
}

TEST_F(OptionsPageTest, ThePageIsDrawnInTheMiddleOverTheMenuWithEveryRow)
{
    probe->setState(BattleOver); // a still scene
    openOptions();
    const Frame& page = probe->options()->frame();
    const float h = probe->viewBox().max().y();
    EXPECT_NEAR(page.position.x() + page.size.x() / 2, 320, 1);
    EXPECT_NEAR(page.position.y() + page.size.y() / 2, h / 2, 1);
    // A greater depth value is nearer to the viewer, so this puts the page in front of the menu it
    // was opened from.
    EXPECT_GT(page.position.z(), PauseMenu::z);
    EXPECT_LE(page.position.y() + page.size.y(), h) << "inside the view";
    EXPECT_GE(page.position.y(), 0);
    // One line of text for each row and the inset above and below, with no room left over.
    EXPECT_EQ(page.size.y(), float(OptionsPage::RowCount * probe->font()->_lineHeight) + 2 * optionsStyle.inset);
    // The rows' values show where the values' column is: a change redraws that row only.
    const int scale = game->window()->width() / 640;
    auto rowPixels = [&](unsigned row) {
        // Rows are counted from the top while y runs upwards, so the row's number is taken off the
        // upper edge. One more line height gives the lower edge from which the pixels are read.
        const float top = page.position.y() + page.size.y() - optionsStyle.inset - float(row * probe->font()->_lineHeight);
        return vorn_test::readPixels(int(page.position.x()) * scale, int(top - float(probe->font()->_lineHeight)) * scale,
                                     int(page.size.x()) * scale, int(probe->font()->_lineHeight) * scale);
    };
    for (unsigned r = 0; r < OptionsPage::MusicVolume; ++r) press(SDL_SCANCODE_DOWN);
    // The row that is to change and its neighbour are both read first, since the test is also
    // about what stays the same.
    const auto music = rowPixels(OptionsPage::MusicVolume), effects = rowPixels(OptionsPage::EffectsVolume);
    press(SDL_SCANCODE_LEFT);
    EXPECT_NE(rowPixels(OptionsPage::MusicVolume), music) << "Music shows 90 %";
    EXPECT_EQ(rowPixels(OptionsPage::EffectsVolume), effects) << "only its own row changes";
    press(SDL_SCANCODE_DOWN);
    // The cursor's arrival changes this row although its value is the same.
    EXPECT_NE(rowPixels(OptionsPage::EffectsVolume), effects) << "the cursor moved down";
}

TEST_F(PauseMenuTest, MessagesTypeOutAtTheTextSpeedAndMayMoveOnByThemselves)
{
    const std::string text = "The fighter attacks you for 12 damage !"; // 39 characters, one line
    const uint64_t second = 60;                                         // frames of battle time
    const struct {
        TextSpeed speed;
        bool autoAdvance;
        // A frame is slightly shorter than a sixtieth of a second, and only whole characters
        // count. At 60 a second, 31 frames give just under 31 characters, so 30 show; at 120 a
        // second, 16 frames give 31.
        uint64_t frames;
        // For a message that moves on by itself the typing comes first: 39 characters at 60 a
        // second take 39 frames, then three seconds pass. At 210 frames it is still there, at 220
        // the next one has begun.
        size_t shown, left; // characters of the front message, messages left
    } cases[] = {
        {TextSpeed::Instant, false, 1, 39, 2},
        {TextSpeed::Instant, false, 10 * second, 39, 2}, // waits for the player
        {TextSpeed::Slow, false, 31, 15, 2},   // 30 a second: 0.52 s
        {TextSpeed::Normal, false, 31, 30, 2}, // 60 a second
        {TextSpeed::Fast, false, 16, 31, 2},   // 120 a second: 0.27 s
        {TextSpeed::Fast, false, second, 39, 2},
        {TextSpeed::Instant, true, 3 * second - 2, 39, 2},
        {TextSpeed::Instant, true, 3 * second + 1, 39, 1}, // three seconds after it shows whole
        {TextSpeed::Normal, true, 3 * second + 30, 39, 2}, // typing takes 0.65 s first
        {TextSpeed::Normal, true, 3 * second + 40, 0, 1},  // the next one starts typing
        {TextSpeed::Instant, true, 6 * second + 5, 39, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(textSpeedNames[size_t(c.speed)]) + (c.autoAdvance ? " auto " : " ") +
                     std::to_string(c.frames));
        Settings s = game->settings();
        s.textSpeed = c.speed;
        s.autoAdvance = c.autoAdvance;
        game->changeSettings(s);
        probe->messages().clear();
        // The battle stands at its end with the fall held for 100 seconds, so it adds no message
        // of its own to the two below.
        probe->setState(BattleEnding);
        probe->holdFall(100000000000); // no word of the battle comes between
        ms->addMessage(text);
        ms->addMessage(text);
        for (uint64_t i = 0; i < c.frames; ++i) frame();
        EXPECT_EQ(probe->messages().size(), c.left);
        // There is no front message to ask about once both have gone, as in the last case.
        if (!probe->messages().empty()) {
            EXPECT_EQ(probe->typed(), c.shown);
        }
    }
    // Ok while a message types shows it whole; the next ok takes it away.
    Settings s = game->settings();
    s.textSpeed = TextSpeed::Slow;
    s.autoAdvance = false;
    game->changeSettings(s);
    probe->messages().clear();
    ms->addMessage(text);
    frame();
    ASSERT_LT(probe->typed(), text.size());
    // A marker that does not exist is given the value 1 here, so it fails the test instead of
    // passing as hidden.
    EXPECT_EQ(probe->continueMarker().isValid() ? probe->sprites().get(probe->continueMarker())->color().w() : 1.f, 0.f)
        << "no marker while it types";
    press(SDL_SCANCODE_RETURN);
    // The first ok is used up by showing the rest of the text. The message stays until a second
    // one.
    EXPECT_EQ(probe->messages().size(), 1u);
    EXPECT_EQ(probe->typed(), text.size());
    EXPECT_EQ(probe->sprites().get(probe->continueMarker())->color().w(), 1.f);
    press(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(probe->messages().empty());
}

TEST_F(PauseMenuTest, ScreenEffectsSetHowFarAStruckCharacterShakesAndHowRedItFlashes)
{
    const struct {
        ScreenEffects effects;
        bool reacts;
        // Reduced halves both effects: the shake goes from 3 to 1.5, and the green lies midway
        // between 0.35 and 1, which is 0.675.
        float shake, green; // the tint's green: 0.35 full, halfway to white reduced
    } cases[] = {
        {ScreenEffects::Full, true, 3.0f, 0.35f},
        {ScreenEffects::Reduced, true, 1.5f, 0.675f},
        {ScreenEffects::Off, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(screenEffectsNames[size_t(c.effects)]);
        Settings s = game->settings();
        s.effects = c.effects;
        // Set before the battle starts, so the struck boss is a fresh one that has not reacted to
        // an earlier case.
        game->changeSettings(s);
        probe->startBattle(20);
        probe->messages().clear();
        probe->setState(BattleOver);
        frame();
        const EntityRef boss = probe->boss();
        const float x = boss.transform().translation().x();
        ms->showHit(4, 7);
        frame();
        // With the effects off no animation is started at all, rather than one that does not move.
        EXPECT_EQ(probe->anims().get(boss)->animation() != nullptr, c.reacts);
        // One frame after the hit the boss is already at the full distance. Its direction is left
        // open by taking the absolute value.
        EXPECT_FLOAT_EQ(std::abs(boss.transform().translation().x() - x), c.shake);
        EXPECT_FLOAT_EQ(probe->sprites().get(boss)->color().y(), c.green);
        // The tint takes away green and leaves red as it was, which is what makes the figure look
        // red.
        EXPECT_FLOAT_EQ(probe->sprites().get(boss)->color().x(), 1.0f);
    }
}

TEST_F(PauseMenuTest, HpNumbersShowOnTheBarsWhenAskedAndFollowTheHp)
{
    probe->setState(BattleOver); // a still scene
    frame();
    const auto plain = readBars();
    // Switches the option, draws one frame and reads the bars, so the two states are compared in
    // the same still scene.
    auto numbers = [&](bool on) {
        Settings s = game->settings();
        s.hpNumbers = on;
        game->changeSettings(s);
        frame();
        return readBars();
    };
    const auto shown = numbers(true);
    // The readings hold the boss's three bars at 0 to 2 and the heroes' at 3 to 6. The boss is in
    // its first form, so only bar 0 has a number among its three.
    for (size_t k : {size_t(0), size_t(3), size_t(4), size_t(5), size_t(6)})
        EXPECT_NE(shown[k], plain[k]) << "a number on bar " << k << " (the boss's current one and each hero's)";
    EXPECT_EQ(shown[1], plain[1]) << "none on the boss's later forms' bars";
    EXPECT_EQ(shown[2], plain[2]);
    // A single point is lost, which hardly moves the fill; what has to differ is the number.
    ms->battle()->damage(0, 1, 0);
    probe->updateHud();
    frame();
    EXPECT_NE(readBars()[3], shown[3]) << "the fighter's number follows its HP";
    const auto hidden = numbers(false);
    // Bar 3 is left out because the fighter has lost a point since the plain reading was taken.
    for (size_t k : {size_t(0), size_t(4), size_t(5), size_t(6)}) EXPECT_EQ(hidden[k], plain[k]) << "bar " << k;
}

// The controls page, opened from the pause menu; keys come as the player's would, an event and
// the key held for a few frames.
class ControlsPageTest : public PauseMenuTest {
protected:
    void SetUp() override
    {
        PauseMenuTest::SetUp();
        if (HasFatalFailure()) return;
        game->setKeyBindings(KeyBindings());
        // Changing the game's bindings does not by itself change what the screen reacts to here,
        // so the keys are mapped again before the first frame.
        probe->mapKeys();
        frame();
    }
    // Stands for Return held long enough to repeat: its press, two auto-repeats, the release.
    static constexpr SDL_Scancode ReturnHeldLong = SDL_NUM_SCANCODES;
    // The page learns a new key from events, while the menus and the battle look at the key table.
    // A tap therefore does both: the event is queued first and delivered in the first frame in
    // which the key is held.
    void tap(SDL_Scancode key)
    {
        SDL_Event e{};
        if (key == ReturnHeldLong) {
            {
                HeldKey held(SDL_SCANCODE_RETURN);
                e.type = e.key.type = SDL_KEYDOWN;
                e.key.state = SDL_PRESSED;
                e.key.keysym.scancode = SDL_SCANCODE_RETURN;
                // The first event is the real press; the other two carry the mark SDL gives to a
                // key that repeats because it is held.
                for (const uint8_t repeat : {0, 1, 1}) {
                    e.key.repeat = repeat;
                    SDL_PushEvent(&e);
                    frame();
                }
            }
            e.type = e.key.type = SDL_KEYUP;
            e.key.state = SDL_RELEASED;
            e.key.repeat = 0;
            SDL_PushEvent(&e);
            frame();
            return;
        }
        e.type = e.key.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = key;
        SDL_PushEvent(&e);
        press(key);
        // The key has already left the table when the release is sent, in the order in which a
        // real keyboard would show it.
        e.type = e.key.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        frame();
    }
    // P, then down to the row "Controls" and ok on it, with the keys as bound now.
    void openControls()
    {
        // A reference to the live settings: the menu is opened and walked with whatever keys are
        // bound at the moment, not with the defaults.
        const KeyBindings& keys = game->settings().keys;
        tap(keys.key(KeyAction::Pause));
        ASSERT_TRUE(ms->pauseMenu().isOpen());
        const auto& rows = ms->pauseMenu().list().entries();
        const auto row = std::find_if(rows.begin(), rows.end(), [](const MenuEntry& e) { return e.label == "Controls"; });
        // Fatal, since the walk below would otherwise run to the end of the list and press ok on
        // the wrong row.
        ASSERT_NE(row, rows.end());
        for (auto r = rows.begin(); r != row; ++r) tap(keys.key(KeyAction::Down));
        // Return is a fixed key of ok, so it works here whatever key ok has been given.
        tap(SDL_SCANCODE_RETURN);
        ASSERT_EQ(ms->pauseMenu().page(), &probe->controls());
    }
    // Reads the settings file anew on each call, so it shows what has been stored and not what the
    // game has in memory.
    KeyBindings savedKeys() { return SettingsFile(game->settingsPath(), game->log()).load().keys; }
};

// The defaults with one change. A refusal is reported as a failure, so a mistake in a table of
// cases is found here and not in a puzzling comparison later.
KeyBindings boundTo(KeyAction action, SDL_Scancode key)
{
    KeyBindings keys;
    EXPECT_EQ(keys.bind(action, key), "");
    return keys;
}

TEST_F(ControlsPageTest, KeySequencesBindRefuseGiveUpAndReset)
{
    const SDL_Scancode Up = SDL_SCANCODE_UP, Down = SDL_SCANCODE_DOWN, Ret = SDL_SCANCODE_RETURN,
                       Esc = SDL_SCANCODE_ESCAPE, Z = SDL_SCANCODE_Z, W = SDL_SCANCODE_W;
    const KeyBindings defaults;
    const struct {
        const char* what;
        std::vector<SDL_Scancode> keys;
        KeyBindings bound;
        const char* message;
        // While the page waits, the next key is taken as the new binding; otherwise keys move
        // about on the page as usual. A refusal leaves it waiting.
        bool waiting, open;
        // The reset row lies after the actions. From row 2 two Ups lead to row 0 and the third
        // goes round to it, as the last case does.
        unsigned selected;
    } cases[] = {
        {"ok waits for a key", {Ret}, defaults, ControlsPage::prompt, true, true, 0},
        {"ok held: its auto-repeat is no key to bind", {ReturnHeldLong}, defaults, ControlsPage::prompt, true, true, 0},
        {"a new key for ok", {Down, Down, Ret, Z}, boundTo(KeyAction::Ok, Z), "", false, true, 2},
        {"another action's key, and the wait goes on", {Ret, Down}, defaults, "Down is already bound to down", true,
         true, 0},
        {"a refused key, then a free one", {Ret, Down, Z}, boundTo(KeyAction::Up, Z), "", false, true, 0},
        {"a fixed key", {Down, Down, Ret, SDL_SCANCODE_SPACE}, defaults, "Space is kept for ok", true, true, 2},
        {"a modifier", {Ret, SDL_SCANCODE_LALT}, defaults, "Left Alt cannot be bound", true, true, 0},
        {"F1 is refused and skips nothing", {Ret, SDL_SCANCODE_F1}, defaults,
         "F1 is kept for skip to a stronger party", true, true, 0},
        {"M while waiting is a key, not the mute", {Ret, SDL_SCANCODE_M}, defaults, "M is already bound to mute",
         true, true, 0},
        {"P while waiting leaves the menu open", {Ret, SDL_SCANCODE_P}, defaults, "P is already bound to pause",
         true, true, 0},
        {"Escape gives up after a refusal", {Ret, Down, Esc}, defaults, "", false, true, 0},
        {"Escape gives up waiting", {Down, Ret, Esc}, defaults, "", false, true, 1},
        {"Escape then closes the page", {Ret, Esc, Esc}, defaults, "", false, false, 0},
        {"a new key moves the cursor at once", {Ret, W, W}, boundTo(KeyAction::Up, W), "", false, true,
         ControlsPage::resetRow},
        {"the old key no longer does", {Ret, W, Up}, boundTo(KeyAction::Up, W), "", false, true, 0},
        {"the reset, up from the first row", {Down, Down, Ret, Z, Up, Up, Up, Ret}, defaults, ControlsPage::resetDone,
         false, true, ControlsPage::resetRow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openControls();
        // A fatal failure inside openControls() ends only that function, so it has to be looked
        // for here.
        if (HasFatalFailure()) return;
        // Kept to show that a key such as M, pressed while the page waits, was not also carried
        // out as a command.
        const bool muted = game->settings().muted;
        for (const SDL_Scancode key : c.keys) tap(key);
        const ControlsPage& page = probe->controls();
        EXPECT_EQ(page.bindings(), c.bound);
        // The page, the game and the file are three separate places. All have to agree after each
        // sequence, including those where nothing was to change.
        EXPECT_EQ(game->settings().keys, c.bound) << "the game has the new keys at once";
        EXPECT_EQ(savedKeys(), c.bound) << "and they are saved";
        EXPECT_EQ(page.message(), c.message);
        EXPECT_EQ(page.waiting(), c.waiting);
        EXPECT_EQ(page.isOpen(), c.open);
        EXPECT_EQ(page.selected(), c.selected);
        EXPECT_TRUE(ms->pauseMenu().isOpen()) << "the pause menu stays";
        EXPECT_EQ(game->settings().muted, muted);
        EXPECT_NE(ms->state(), BattleOver) << "nothing skipped the battle";
        // Back to the battle, with the defaults again.
        if (page.waiting()) tap(Esc);
        game->setKeyBindings(defaults);
        probe->mapKeys();
        tap(SDL_SCANCODE_P);
        ASSERT_FALSE(ms->pauseMenu().isOpen());
    }
}

TEST_F(ControlsPageTest, AReboundKeyWorksInBattleAndTheOldOneNoLonger)
{
    // ok on Z and mute on N, chosen on the page.
    openControls();
    if (HasFatalFailure()) return;
    // Two Downs lead to ok, which is then given Z; three more lead to mute, which is given N.
    // Escape closes the page and P the menu. Both choices use Return, so they do not depend on the
    // key just changed.
    for (const SDL_Scancode key : {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_Z,
                                   SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN,
                                   SDL_SCANCODE_N, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_P})
        tap(key);
    ASSERT_FALSE(ms->pauseMenu().isOpen());
    ASSERT_EQ(game->settings().keys.key(KeyAction::Ok), SDL_SCANCODE_Z);
    ASSERT_EQ(game->settings().keys.key(KeyAction::Mute), SDL_SCANCODE_N);
    const struct {
        const char* what;
        SDL_Scancode key;
        bool dismisses, mutes;
    } cases[] = {
        {"the old ok", SDL_SCANCODE_RIGHT, false, false},
        {"the new ok", SDL_SCANCODE_Z, true, false},
        {"Return, always ok", SDL_SCANCODE_RETURN, true, false},
        {"the old mute", SDL_SCANCODE_M, false, false},
        {"the new mute", SDL_SCANCODE_N, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe->messages().clear();
        ms->addMessage("A word of the battle.");
        // Muting switches back and forth, so the state before the tap is needed to tell whether it
        // changed.
        const bool muted = game->settings().muted;
        tap(c.key);
        EXPECT_EQ(probe->messages().empty(), c.dismisses);
        EXPECT_EQ(game->settings().muted != muted, c.mutes);
        EXPECT_FALSE(ms->pauseMenu().isOpen());
    }
}

TEST_F(ControlsPageTest, AGamepadMovesOnThePageAndItsBGivesUpWaitingThenCloses)
{
    auto pad = std::make_unique<vorn_test::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << pad->error();
    openControls();
    if (HasFatalFailure()) return;
    const ControlsPage& page = probe->controls();
    // The steps are one sequence: the wait that A begins is what the first B ends, and the second
    // B then finds only the page to close.
    const struct {
        const char* what;
        SDL_GameControllerButton button;
        unsigned selected;
        bool waiting, open;
    } steps[] = {
        {"the d-pad moves down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1, false, true},
        {"A waits for a key", SDL_CONTROLLER_BUTTON_A, 1, true, true},
        {"B gives up waiting", SDL_CONTROLLER_BUTTON_B, 1, false, true},
        {"B closes the page", SDL_CONTROLLER_BUTTON_B, 1, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        press(*pad, s.button);
        EXPECT_EQ(page.selected(), s.selected);
        EXPECT_EQ(page.waiting(), s.waiting);
        EXPECT_EQ(page.isOpen(), s.open);
        EXPECT_TRUE(ms->pauseMenu().isOpen());
    }
    // None of the buttons may be taken for a key while the page waits.
    EXPECT_EQ(game->settings().keys, KeyBindings());
}

TEST_F(ControlsPageTest, ThePageFitsTheViewAndNoColumnRunsIntoTheNext)
{
    openControls();
    if (HasFatalFailure()) return;
    const ControlsPage& page = probe->controls();
    const Frame& f = page.frame();
    EXPECT_GE(f.position.x(), 0);
    EXPECT_LE(f.position.x() + f.size.x(), 640);
    EXPECT_GE(f.position.y(), 0);
    EXPECT_LE(f.position.y() + f.size.y(), probe->viewBox().max().y());
    // Twice the left edge plus the width is the width of the view only when both sides have the
    // same space left.
    EXPECT_FLOAT_EQ(f.position.x() * 2 + f.size.x(), 640) << "centred";

    const Font* font = probe->font();
    const ControlsPageStyle& s = controlsStyle;
    // Strictly narrower, so a text that fills its column exactly fails: it would touch the next
    // one.
    auto fits = [font](const std::string& text, float width) { return float(font->textWidth(text)) < width; };
    // Any key the player may bind and its name with it, from the longest names SDL gives common keys.
    for (const char* key : {"Keypad Enter", "Backspace", "PrintScreen", "ScrollLock", "Right"})
        EXPECT_TRUE(fits(key, s.fixedX - s.keyX)) << key;
    for (unsigned a = 0; a < keyActionCount; ++a) {
        const KeyActionInfo& info = keyActionInfo(KeyAction(a));
        SCOPED_TRACE(info.id);
        EXPECT_TRUE(fits(info.label, s.keyX));
        EXPECT_TRUE(fits(info.fixedText, s.padX - s.fixedX));
        EXPECT_TRUE(fits(keyName(info.defaultKey), s.fixedX - s.keyX));
        EXPECT_LE(font->textWidth(ControlsPage::padButtons(KeyAction(a))), s.padWidth);
    }
    EXPECT_TRUE(fits(debugKey().what, s.fixedX)) << "its label spans the key column, empty on its row";
    const float line = s.padX + s.padWidth;
    // The columns, the cursor and the inset on both sides together are the most the page may take
    // up; it must not grow with a long message.
    EXPECT_LE(f.size.x(), 2 * s.hInset + s.cursorWidth + line);
    KeyBindings longest;
    // Gives volume down the key with a long name, so the refusal built from it below combines a
    // long key name with a long action name.
    longest.bind(KeyAction::VolumeDown, SDL_SCANCODE_KP_ENTER);
    for (const std::string& text :
         {std::string(ControlsPage::escapeNote), std::string(ControlsPage::waitingHint),
          std::string(ControlsPage::resetDone), std::string(ControlsPage::prompt),
          KeyBindings().refusal(KeyAction::Ok, SDL_SCANCODE_F1),
          longest.refusal(KeyAction::Up, SDL_SCANCODE_KP_ENTER)})
        EXPECT_TRUE(fits(text, line)) << text;

    // Drawn over the pause menu's list, which it hides.
    const int scale = game->window()->width() / 640;
    // The strip compared is 30 units high and begins 40 below the page's upper edge, so it lies
    // within the page and across the whole width of the view.
    const int top = int(f.position.y() + f.size.y()) * scale;
    const auto withPage = vorn_test::readPixels(0, top - 40 * scale, 640 * scale, 30 * scale);
    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(ms->pauseMenu().page(), nullptr);
    EXPECT_NE(vorn_test::readPixels(0, top - 40 * scale, 640 * scale, 30 * scale), withPage);
}

TEST_F(MainStateTest, AGamepadDrivesTheMenusAndMayGoAwayMidBattle)
{
    auto pad = std::make_unique<vorn_test::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << pad->error();
    probe->startBattle(20);
    probe->messages().clear();
    Menu* root = probe->root();
    enableAll(root);
    enableAll(probe->element());
    probe->setState(AwaitingCommand);
    probe->stack().assign({root});
    // The gamepad's changes come through SDL's queue, so they are dispatched before the frame;
    // without that the screen would never hear of the buttons.
    auto frame = [&] {
        game->sys()->dispatchPendingEvents();
        probe->updateFrame();
    };
    frame();
    ASSERT_EQ(root->selected(), 0u);

    // One sequence again. The selected row is that of the top menu, so it is 0 after Switch opens
    // and 1 when the root menu is back.
    const struct {
        const char* what;
        SDL_GameControllerButton button;
        unsigned selected; // of the top menu afterwards
        size_t depth;
    } presses[] = {
        {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1, 1},
        {"down again", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2, 1},
        {"up", SDL_CONTROLLER_BUTTON_DPAD_UP, 1, 1},
        {"A opens Switch", SDL_CONTROLLER_BUTTON_A, 0, 2},
        {"B goes back", SDL_CONTROLLER_BUTTON_B, 1, 1},
        {"d-pad right is ok", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 2},
        {"d-pad left is back", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, 1},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        pad->button(p.button, true);
        frame();
        frame(); // held: no second press
        pad->button(p.button, false);
        frame();
        ASSERT_EQ(probe->stack().size(), p.depth);
        EXPECT_EQ(probe->stack().back()->selected(), p.selected);
    }
    // The stick pushed up once: one step, however long it is held.
    pad->axis(SDL_CONTROLLER_AXIS_LEFTY, -32000);
    for (int i = 0; i < 10; ++i) frame();
    pad->axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    frame();
    EXPECT_EQ(root->selected(), 0u);

    // Unplugged with a button held: the battle plays on, nothing stays pressed.
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    frame();
    EXPECT_EQ(root->selected(), 1u);
    // Destroying the pad takes the device away while its button is down, so no release is ever
    // sent for it.
    pad.reset();
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(game->sys()->controllerCount(), 0u);
    // Had the button stayed pressed, or been seen as a new press, the cursor would have moved on
    // during the 30 frames.
    EXPECT_EQ(root->selected(), 1u);
    EXPECT_EQ(probe->stack().size(), 1u);
}

TEST_F(MainStateTest, AVolumeNoteShowsInTheTopRightCornerOverTheScene)
{
    probe->startBattle(20);
    probe->setState(BattleOver);
    const int scale = 2;
    // The corner's pixels: 160 x 60 units at the top right.
    auto corner = [&] { return vorn_test::readPixels((640 - 160) * scale, (360 - 60) * scale, 160 * scale, 60 * scale); };
    // The whole height to the left of the corner's columns. A change in the scene would show here,
    // so the note can be held responsible for the corner alone.
    auto rest = [&] { return vorn_test::readPixels(0, 0, (640 - 160) * scale, 360 * scale); };
    probe->updateFrame();
    const auto plainCorner = corner(), plainRest = rest();
    game->stepVolume(-30);
    // The volume begins at 100, so a step of -30 leaves 70.
    ASSERT_EQ(game->note(), "Volume 70 %");
    probe->updateFrame();
    EXPECT_NE(corner(), plainCorner);
    EXPECT_EQ(rest(), plainRest) << "nothing else moves";
    game->toggleMute();
    ASSERT_EQ(game->note(), "Muted");
    probe->updateFrame();
    // Muting replaces the text of the note, and the corner still has to show one.
    EXPECT_NE(corner(), plainCorner);
}

// On a full-HD screen: what lies beyond the screen is never drawn.
class FullHdScreenTest : public MainStateTest {
protected:
    const char* screen() const override { return "1920x1080x24"; }
};

TEST_F(FullHdScreenTest, At1920x1080EveryUnitIsAThreeByThreeBlock)
{
    probe->startBattle(20);
    probe->setState(BattleOver);
    probe->updateFrame();
    // Resized during the battle. (Without a window manager on the test's server a full
    // screen request changes no X window, so the size is set directly.)
    ASSERT_TRUE(resize(1920, 1080));
    // At this size each unit is drawn as 1920 / 640 = 3 pixels, and the height is 1080 / 3 = 360
    // units.
    EXPECT_EQ(probe->viewBox().max(), zeph::Vector3(640, 360, 1));
    // A bar cut at a fraction of a unit ends inside a block of pixels (drawn straight into
    // the window, the scene has no coarser grid): full bars leave only whole units.
    for (unsigned i = 0; i < 4; ++i) {
        const EntityRef bar = probe->heroBar(i).parent();
        for (EntityRef layer = bar.firstChild(); layer.isValid(); layer = layer.nextSibling())
            probe->sprites().get(layer)->setView(zeph::Box2(zeph::Vector2(0, 0), zeph::Vector2(1, 1)));
    }
    // Mesa's software buffers may take the new size only at a buffer swap.
    probe->updateFrame();
    probe->updateFrame();
    const auto pixels = vorn_test::readPixels(0, 0, 1920, 1080);
    // Fatal, because the loops below index the pixels without checking.
    ASSERT_EQ(pixels.size(), 1920u * 1080u);
    int broken = 0, varied = 0;
    for (int by = 0; by < 360; ++by)
        for (int bx = 0; bx < 640; ++bx) {
            // The first pixel of the block stands for the unit. Rows are 1920 pixels long, so a
            // unit at bx, by begins at by * 3 * 1920 + bx * 3.
            const vorn_test::Rgba first = pixels[size_t(by * 3) * 1920 + size_t(bx * 3)];
            bool same = true;
            for (int dy = 0; dy < 3 && same; ++dy)
                for (int dx = 0; dx < 3 && same; ++dx)
                    same = pixels[size_t(by * 3 + dy) * 1920 + size_t(bx * 3 + dx)] == first;
            if (!same) ++broken;
            // Counts how often a unit differs from the one on its left. An empty picture would
            // have no broken block either, so the test also asks for enough variety.
            if (bx > 0 && !(first == pixels[size_t(by * 3) * 1920 + size_t(bx * 3 - 3)])) ++varied;
        }
    EXPECT_EQ(broken, 0) << "units split across pixels";
    EXPECT_GT(varied, 10000) << "the scene was drawn";
}

TEST_F(MainStateTest, AStillBattleSceneChangesNothingWhateverTheInterpolation)
{
    probe->startBattle(1);
    probe->updateFrame();
    zeph::Renderer& renderer = *game->renderer();
    // The screen's sprites and texts as its frame fills them, nothing moving between frames.
    auto fill = [&](float interp) {
        // Puts together the same batches as a frame but leaves out the drawing, so the amount of
        // interpolation can be chosen freely.
        renderer.clearBatches();
        probe->entities().updateWorldTransform();
        probe->sprites().render(interp);
        probe->texts().render(interp, &renderer);
    };
    fill(0.f);
    // The batches drawn here are what the later ones are compared with, so it has to happen before
    // the first changedArea().
    renderer.renderBatches();
    // About 58 values between 0 and 1. Rounding that differed with the interpolation would shift a
    // corner by a tiny amount at some of them.
    for (float interp = 0.01f; interp < 1.f; interp += 0.0173f) {
        fill(interp);
        const std::optional<zeph::Box2> changed = renderer.changedArea();
        // No value at all is not the same as an empty area, so it is ruled out before the area is
        // read.
        ASSERT_TRUE(changed.has_value());
        EXPECT_TRUE(changed->isEmpty()) << "at " << interp << ": " << changed->min().transpose() << " - "
                                        << changed->max().transpose();
    }
}

TEST_F(MainStateTest, AResizeDuringABattleKeepsTheSceneWholeAndOnScreen)
{
    ASSERT_TRUE(resize(800, 600));
    ASSERT_EQ(probe->viewBox().max().y(), 480);
    probe->startBattle(20);
    // The place in the whole scene, with the parents' transforms included. It is brought up to
    // date by a frame, so each resize below is followed by one before measuring.
    auto top = [&](EntityRef e) { return e.worldTransform().translation().y(); };
    probe->updateFrame();
    // The figures are kept as distances from the top edge, because the view's height changes from
    // 480 to 360 and the characters are to move with the top.
    const float bossBelowTop = 480 - top(probe->boss());
    const float barBelowTop = 480 - top(probe->bossBar(2).parent());
    const float heroBelowTop = 480 - top(probe->hero(0));
    // The panel hangs on the bottom edge, so for its bars the plain height is kept and must not
    // change.
    const float nameBar = top(probe->heroBar(0).parent());

    ASSERT_TRUE(resize(1280, 720));
    ASSERT_EQ(probe->viewBox().max().y(), 360);
    probe->updateFrame();
    EXPECT_EQ(360 - top(probe->boss()), bossBelowTop);
    EXPECT_EQ(360 - top(probe->bossBar(2).parent()), barBelowTop);
    EXPECT_LE(top(probe->bossBar(2).parent()), 360) << "the boss's bars stay on screen";
    EXPECT_EQ(360 - top(probe->hero(0)), heroBelowTop);
    EXPECT_EQ(top(probe->heroBar(0).parent()), nameBar) << "the panel stays at the bottom";

    // Struck, stepping or changing form while the view changes: each ends at its new place.
    ms->battle()->bossCommand(Curse::Sprites, NoTarget);
    probe->updateHud();
    probe->updateFrame();
    // Measured with the view at 360 units and compared later at 480, after the minion has been put
    // in its place by the HUD.
    const float minionBelowTop = 360 - top(probe->minions()[0].first);
    ms->showHit(0, 5);
    ms->heroActs(1, Spell::Attack, 4);
    ms->minionChanged(0, ms->battle()->minions()[0]);
    ms->bossTransformed(1);
    // Three frames bring the animations under way without finishing them, so the resize falls in
    // the middle of each.
    for (int frame = 0; frame < 3; ++frame) probe->updateFrame();
    ASSERT_TRUE(resize(800, 600));
    // More than three seconds, enough for all of them to come to an end at the new height of the
    // view.
    for (int frame = 0; frame < 200; ++frame) probe->anims().update(16666666);
    probe->updateFrame();
    EXPECT_EQ(480 - top(probe->hero(0)), heroBelowTop);
    // The second hero stands 14 units higher than the first, so it is that much nearer to the top.
    // Its step forward must have been taken back as well.
    EXPECT_EQ(480 - top(probe->hero(1)), heroBelowTop - 14);
    EXPECT_EQ(480 - top(probe->boss()), bossBelowTop);
    EXPECT_EQ(480 - top(probe->minions()[0].first), minionBelowTop);
}

TEST_F(FullHdScreenTest, AMessageDrawnInPartThenAResizeShowsTheWholeFramesPicture)
{
    probe->startBattle(20);
    runToBossTurn();
    // Events are delivered before each frame, as a resize has to be noticed between two of them.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            game->sys()->dispatchPendingEvents();
            probe->updateFrame();
        }
    };
    auto shown = [&] {
        // Takes the picture of the window itself instead of what the renderer has in its buffer,
        // so errors in what is shown are found too.
        int w = 0, h = 0;
        return vorn_test::captureWindow(game->window()->sdlWindow(), &w, &h);
    };
    frames(10);
    const struct {
        int width, height;
    } sizes[] = {{1000, 700}, {800, 450}, {1366, 768}};
    for (const auto& size : sizes) {
        const std::string what = std::to_string(size.width) + " x " + std::to_string(size.height);
        // The boss's root menu waits for the player; a message comes over it and goes.
        const uint64_t parts = game->partFramesDrawn();
        ms->addMessage("The overlord looks on.");
        frames(5);
        probe->popMessage();
        frames(5);
        ms->addMessage("The heroes wait.");
        frames(5);
        EXPECT_GT(game->partFramesDrawn(), parts) << what << ": nothing drawn in part";
        ASSERT_TRUE(resize(size.width, size.height)) << what;
        frames(10);
        // What is visible after the resize, before anything forces the window to be drawn anew.
        const std::vector<vorn_test::Pixel> seen = shown();
        // An exposed window has to be drawn again in full, which gives the picture to compare
        // with. The frame counter shows that this really happened.
        windowEvent(SDL_WINDOWEVENT_EXPOSED);
        const uint64_t drawn = game->framesDrawn();
        frames(3);
        EXPECT_GT(game->framesDrawn(), drawn) << what;
        const std::vector<vorn_test::Pixel> whole = shown();
        // Both sizes are checked before the pixels are compared, since the loop uses one index for
        // the two pictures.
        ASSERT_EQ(seen.size(), size_t(size.width) * size_t(size.height)) << what;
        ASSERT_EQ(seen.size(), whole.size()) << what;
        size_t differ = 0;
        for (size_t i = 0; i < seen.size(); ++i) differ += seen[i] == whole[i] ? 0 : 1;
        EXPECT_EQ(differ, 0u) << what << ": pixels differ from the whole frame";
        // The message is taken away and the scene settles, so the next size starts from the same
        // position.
        probe->popMessage();
        frames(3);
    }
}

} // namespace
