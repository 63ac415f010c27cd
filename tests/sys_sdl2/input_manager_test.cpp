#include <gtest/gtest.h>

#include <set>

#include "zeph/sys_sdl2/input_manager.h"
#include "zeph/sys_sdl2/sys_module.h"

using namespace zeph;

namespace {

// A system module whose keyboard is a set of held scancodes; it never starts SDL.
struct FakeKeyboard : SysModule {
    FakeKeyboard() : SysModule(nullptr, 0) {}
    bool getKeyState(unsigned scancode) override
    {
        ++queries;
        return down.count(scancode) != 0;
    }
    std::set<unsigned> down;
    int queries = 0;
};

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
    keys.queries = 0;
    inputs.update();
    EXPECT_TRUE(a->justPressed());
    EXPECT_TRUE(b->justPressed());
    EXPECT_FALSE(idle->justPressed());
    EXPECT_EQ(idle->count, 0);
    EXPECT_EQ(keys.queries, 3); // once per bound input
}
