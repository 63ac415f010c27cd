/*
 * Checks how key state and key events become named inputs with a count of held keys and a press
 * that shows for one update. A fake keyboard answers which keys are held, while events go through
 * the module's real dispatchSystemEvent, which counts presses. A test sets up either source or
 * both, calls update and then reads the input. Taking keys away from the game, resetting and
 * rebinding are checked the same way, without SDL being started.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "zeph/sys_sdl2/input_manager.h"
#include "zeph/sys_sdl2/sys_module.h"

using namespace zeph;

namespace {

// A system module whose keyboard is a set of held scancodes; it never starts SDL.
struct FakeKeyboard : SysModule {
    FakeKeyboard() : SysModule(nullptr, 0) {}
    // Replaces only the held state. Events still reach the base class and do not change this set,
    // so a test that wants both to agree has to set both.
    bool getKeyState(unsigned scancode) override
    {
        ++queries;
        return down.count(scancode) != 0;
    }
    std::set<unsigned> down;
    // Counts the reads, which shows how many keys an update asks about.
    int queries = 0;
};

// keys is declared first because inputs keeps using it through the pointer.
struct InputFixture : ::testing::Test {
    FakeKeyboard keys;
    InputManager inputs{&keys};
};

} // namespace

TEST_F(InputFixture, JustPressedOnlyOnTheFirstUpdateAKeyIsDown)
{
    Input* ok = inputs.addInput("ok");
    inputs.mapScanCode(ok, SDL_SCANCODE_RETURN);
    EXPECT_EQ(ok->name, "ok");
    EXPECT_EQ(ok->count, 0);
    EXPECT_EQ(ok->prevCount, 0);

    const struct {
        bool held;
        bool justPressed;
    } frames[] = {{false, false}, {true, true}, {true, false}, {false, false}, {true, true}};
    // The frames follow one another on the same input: the third is held but was held before, so
    // it is no press, while the fifth comes after a release and is one again.
    for (const auto& f : frames) {
        keys.down.clear();
        if (f.held) keys.down.insert(SDL_SCANCODE_RETURN);
        inputs.update();
        EXPECT_EQ(ok->justPressed(), f.justPressed);
        EXPECT_EQ(ok->count, f.held ? 1 : 0);
    }
}

TEST_F(InputFixture, CountsEveryBoundKeyThatIsDown)
{
    Input* confirm = inputs.addInput("confirm");
    inputs.mapScanCode(confirm, SDL_SCANCODE_SPACE);
    inputs.mapScanCode(confirm, SDL_SCANCODE_RETURN);

    keys.down = {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN};
    inputs.update();
    EXPECT_EQ(confirm->count, 2);
    EXPECT_TRUE(confirm->justPressed());

    // Letting go of one of two keys takes the count from 2 to 1. A press needs a count that was 0
    // before, so this is none.
    keys.down = {SDL_SCANCODE_RETURN};
    inputs.update();
    EXPECT_EQ(confirm->count, 1);
    EXPECT_EQ(confirm->prevCount, 2);
    EXPECT_FALSE(confirm->justPressed());
}

TEST_F(InputFixture, OneKeyMayDriveSeveralInputsAndUnboundKeysAreIgnored)
{
    Input* a = inputs.addInput("a");
    Input* b = inputs.addInput("b");
    Input* idle = inputs.addInput("idle");
    inputs.mapScanCode(a, SDL_SCANCODE_UP);
    inputs.mapScanCode(b, SDL_SCANCODE_UP);
    inputs.mapScanCode(idle, SDL_SCANCODE_F1);

    keys.down = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN};
    // Leaves out any read made while binding, so that only the update is counted.
    keys.queries = 0;
    inputs.update();
    EXPECT_TRUE(a->justPressed());
    EXPECT_TRUE(b->justPressed());
    EXPECT_FALSE(idle->justPressed());
    EXPECT_EQ(idle->count, 0);
    // UP is read twice, for a and for b, and F1 once for idle. DOWN is held but bound to nothing,
    // so it is not asked for.
    EXPECT_EQ(keys.queries, 3); // once per bound input
}

namespace {

SDL_Event keyEvent(uint32_t type, SDL_Scancode code, bool repeat = false)
{
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    return e;
}

// What happens to one key before an update: its events, in order, then whether it is held.
enum KeyStep { Down, Up, Repeat };
// held is what the keyboard answers at the update, and pressed is what justPressed must then say.
struct Frame {
    std::vector<KeyStep> events;
    bool held;
    bool pressed;
};

} // namespace

TEST_F(InputFixture, PressesBetweenUpdatesCountOnceAndHeldKeysCountAsHeld)
{
    // A press may show in the events, in the state or in both, and must count once. The state
    // alone misses a tap, and also a key released and pressed again: there the count stays 1 from
    // one update to the next, and only the second key-down makes it a press. Auto-repeats are
    // key-downs too but must not count.
    const struct {
        const char* name;
        std::vector<Frame> frames;
    } cases[] = {
        {"a tap between two updates", {{{Down, Up}, false, true}, {{}, false, false}}},
        {"two taps between two updates", {{{Down, Up, Down, Up}, false, true}, {{}, false, false}}},
        {"a press seen in the state and as an event", {{{Down}, true, true}, {{}, true, false}, {{}, true, false}}},
        {"a press seen only in the state", {{{}, true, true}, {{}, true, false}}},
        {"auto-repeat while held", {{{Down}, true, true}, {{Repeat, Repeat}, true, false}, {{Up}, false, false}}},
        {"released and pressed again between updates", {{{Down}, true, true}, {{Up, Down}, true, true}, {{}, true, false}}},
        {"a tap, then a hold", {{{Down, Up}, false, true}, {{Down}, true, true}, {{}, true, false}}},
    };
    Input* ok = inputs.addInput("ok");
    inputs.mapScanCode(ok, SDL_SCANCODE_RETURN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys.down.clear();
        // With no key held, the first update brings count to 0 and the second prevCount as well,
        // so a key held at the end of one case does not run into the next.
        inputs.update();
        inputs.update();
        int frame = 0;
        for (const Frame& f : c.frames) {
            SCOPED_TRACE("frame " + std::to_string(frame++));
            for (KeyStep step : f.events) {
                // A repeat is sent as a key-down with its flag set and leaves the held set as it
                // is.
                keys.dispatchSystemEvent(keyEvent(step == Up ? SDL_KEYUP : SDL_KEYDOWN, SDL_SCANCODE_RETURN, step == Repeat));
                if (step == Down) keys.down.insert(SDL_SCANCODE_RETURN);
                if (step == Up) keys.down.erase(SDL_SCANCODE_RETURN);
            }
            // Settles the state whatever the events did, which the case without events depends on.
            if (f.held)
                keys.down.insert(SDL_SCANCODE_RETURN);
            else
                keys.down.erase(SDL_SCANCODE_RETURN);
            inputs.update();
            EXPECT_EQ(ok->justPressed(), f.pressed);
            // After a tap the count is 0 although justPressed is true: the count covers only keys
            // down at the update.
            EXPECT_EQ(ok->count, f.held ? 1 : 0);
        }
    }
}

TEST_F(InputFixture, ATapOnOneOfTwoKeysOfAnInputIsOnePress)
{
    Input* confirm = inputs.addInput("confirm");
    Input* other = inputs.addInput("other");
    inputs.mapScanCode(confirm, SDL_SCANCODE_SPACE);
    inputs.mapScanCode(confirm, SDL_SCANCODE_RETURN);
    inputs.mapScanCode(other, SDL_SCANCODE_UP);

    keys.dispatchSystemEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    keys.dispatchSystemEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE));
    inputs.update();
    EXPECT_TRUE(confirm->justPressed());
    EXPECT_EQ(confirm->count, 0);
    EXPECT_FALSE(other->justPressed());
    inputs.update();
    EXPECT_FALSE(confirm->justPressed());
}

TEST_F(InputFixture, ResetForgetsEarlierPressesButNotAKeyStillHeld)
{
    Input* ok = inputs.addInput("ok");
    inputs.mapScanCode(ok, SDL_SCANCODE_SPACE);
    keys.dispatchSystemEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    keys.dispatchSystemEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE));
    // Drops the tap above, which no update has seen yet.
    inputs.reset();
    inputs.update();
    EXPECT_FALSE(ok->justPressed());

    keys.down = {SDL_SCANCODE_SPACE};
    inputs.update();
    // Without this the key would go from held to held and be no press. The reset also forgets that
    // it was down before, so the next update takes it as new.
    inputs.reset();
    inputs.update();
    EXPECT_TRUE(ok->justPressed()); // the screen before may have ended on this very press
}

TEST_F(InputFixture, KeysBoundAfterAPressDoNotSeeIt)
{
    keys.dispatchSystemEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F1));
    keys.dispatchSystemEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_F1));
    // The module has already counted the F1 press by now, so a binding that started from zero
    // would report it at the first update.
    Input* debug = inputs.addInput("Debug");
    inputs.mapScanCode(debug, SDL_SCANCODE_F1);
    inputs.update();
    EXPECT_FALSE(debug->justPressed());
}

TEST(KeyTaking, AKeyTakenByTheShellIsNoPressUntilReleased)
{
    SysModule sys(nullptr, 0);
    int seen = 0;
    // Returning true takes the key: its press is then left out of keyPressCount. Here that is F11
    // only.
    sys.onKeyDown = [&](const SDL_KeyboardEvent& key) {
        ++seen;
        return key.keysym.scancode == SDL_SCANCODE_F11;
    };
    // The expected numbers are running totals after each event. UP goes to 1, stays there through
    // its repeat and release, and reaches 2 with the second press, while F11 stays at 0
    // throughout.
    const struct {
        SDL_Event event;
        uint32_t f11Presses, upPresses;
    } steps[] = {
        {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F11), 0, 0},
        {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F11, true), 0, 0},
        {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP), 0, 1},
        {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP, true), 0, 1},
        {keyEvent(SDL_KEYUP, SDL_SCANCODE_F11), 0, 1},
        {keyEvent(SDL_KEYUP, SDL_SCANCODE_UP), 0, 1},
        {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP), 0, 2},
    };
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(step++);
        sys.dispatchSystemEvent(s.event);
        EXPECT_EQ(sys.keyPressCount(SDL_SCANCODE_F11), s.f11Presses);
        EXPECT_EQ(sys.keyPressCount(SDL_SCANCODE_UP), s.upPresses);
    }
    // F11 twice and UP three times; the two key-ups do not call the handler.
    EXPECT_EQ(seen, 5); // every key-down, auto-repeats included
    // One past the last valid scancode, which must give 0 and not read beyond the counters.
    EXPECT_EQ(sys.keyPressCount(SDL_NUM_SCANCODES), 0u);
}

namespace {

// A keyboard and a gamepad whose held buttons are a set too.
struct FakeKeyboardAndPad : FakeKeyboard {
    bool getControllerButtonState(int button) override { return buttons.count(button) != 0; }
    std::set<int> buttons;
};

} // namespace

TEST(InputRebinding, ClearedKeysDriveNothingUntilBoundAgainAndButtonsStay)
{
    FakeKeyboardAndPad sys;
    InputManager inputs(&sys);
    Input* ok = inputs.addInput("ok");
    inputs.mapScanCode(ok, SDL_SCANCODE_RIGHT);
    inputs.mapControllerButton(ok, SDL_CONTROLLER_BUTTON_A);
    // Removes the keys but keeps the button and the input itself, so ok can be bound again through
    // the same pointer.
    inputs.clearScanCodes();
    inputs.mapScanCode(ok, SDL_SCANCODE_Z);
    // A button of -1 and a key of SDL_NUM_SCANCODES stand for none, as neither matches a binding.
    const struct {
        const char* what;
        unsigned key;
        int button;
        bool pressed;
    } cases[] = {
        {"the key bound before", SDL_SCANCODE_RIGHT, -1, false},
        {"the key bound since", SDL_SCANCODE_Z, -1, true},
        {"the button", SDL_NUM_SCANCODES, SDL_CONTROLLER_BUTTON_A, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sys.down = {c.key};
        sys.buttons = {c.button};
        sys.queries = 0;
        inputs.update();
        EXPECT_EQ(ok->justPressed(), c.pressed);
        EXPECT_EQ(sys.queries, 1) << "only the key bound now is read";
        // An update with nothing held brings the count back to 0. Otherwise Z held in the second
        // case and the button in the third would give 1 after 1, and no press.
        sys.down.clear();
        sys.buttons.clear();
        inputs.update();
    }
}
