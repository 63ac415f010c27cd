// Gamepads through SDL's virtual joystick: hot-plugging, buttons and the left stick as
// named inputs, alongside the keyboard.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/virtual_pad.h"
#include "zeph/sys_sdl2/input_manager.h"
#include "zeph/sys_sdl2/sys_module.h"

using namespace zeph;
using vorn_test::LogCapture;
using vorn_test::VirtualPad;

namespace {

// Declaration order matters: inputs points to sys, and sys was given the dispatcher of log, so
// destruction in reverse order takes each user down before what it uses.
struct PadFixture : ::testing::Test {
    LogCapture log;
    SysModule sys{log.dispatcher(), Trace};
    InputManager inputs{&sys};
    Input* up = nullptr;
    Input* down = nullptr;
    Input* ok = nullptr;
    Input* cancel = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(sys.initialize());
        // Takes in whatever starting up queued, before a test adds its own pad events.
        sys.dispatchPendingEvents();
        up = inputs.addInput("up");
        down = inputs.addInput("down");
        ok = inputs.addInput("ok");
        cancel = inputs.addInput("cancel");
        // Only buttons are bound, no axis. The stick steps below still expect up, down, cancel and
        // ok, so each stick direction has to act through the d-pad button of the same direction.
        inputs.mapControllerButton(up, SDL_CONTROLLER_BUTTON_DPAD_UP);
        inputs.mapControllerButton(down, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        inputs.mapControllerButton(ok, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        inputs.mapControllerButton(ok, SDL_CONTROLLER_BUTTON_A);
        inputs.mapControllerButton(cancel, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        inputs.mapControllerButton(cancel, SDL_CONTROLLER_BUTTON_B);
    }

    // One frame: SDL's events, then the inputs; which inputs were pressed.
    std::string frame()
    {
        // Events come first because pads are opened and closed, and presses noted, while they are
        // dispatched; update then sees this frame's changes and not the last one's.
        sys.dispatchPendingEvents();
        inputs.update();
        std::string pressed;
        // Names are joined in this fixed order, so up and ok pressed together would give "up ok".
        // An input that is merely held adds nothing.
        for (Input* i : {up, down, ok, cancel})
            if (i->justPressed()) pressed += (pressed.empty() ? "" : " ") + i->name;
        return pressed;
    }
};

} // namespace

TEST_F(PadFixture, ConnectingAndDisconnectingOpensAndClosesThePad)
{
    {
        VirtualPad pad("first pad");
        ASSERT_TRUE(pad.ok()) << pad.error();
        sys.dispatchPendingEvents();
        EXPECT_EQ(sys.controllerCount(), 1u);
        EXPECT_EQ(log.levelOf("sys_sdl2: Gamepad connected: \"first pad\""), Info);
        {
            VirtualPad second("second pad");
            ASSERT_TRUE(second.ok()) << second.error();
            sys.dispatchPendingEvents();
            EXPECT_EQ(sys.controllerCount(), 2u);
        }
        // The inner scope has ended, so the second pad is already detached. The module learns of
        // it through an event, so dispatching has to come before the count.
        sys.dispatchPendingEvents();
        EXPECT_EQ(sys.controllerCount(), 1u);
        EXPECT_EQ(log.levelOf("sys_sdl2: Gamepad disconnected: \"second pad\""), Info);
    }
    sys.dispatchPendingEvents();
    EXPECT_EQ(sys.controllerCount(), 0u);
}

TEST_F(PadFixture, ButtonsAndTheStickArePressesOfTheNamedInputs)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << pad.error();
    EXPECT_EQ(frame(), "");

    // One continuous sequence: each step starts from the state the one before left, so rows cannot
    // be reordered or dropped alone. Negative Y is up. The stick has two thresholds: -12000 is too
    // little to press, yet after a press at -30000 easing to -10000 does not release it, so going
    // back to -30000 is no new press. Only the return to 0 lets the next push count.
    const struct {
        const char* what;
        std::function<void()> act;
        std::string pressed;
    } steps[] = {
        {"d-pad down", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); }, "down"},
        {"d-pad down held", [] {}, ""},
        {"d-pad down released", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false); }, ""},
        {"A", [&] { pad.button(SDL_CONTROLLER_BUTTON_A, true); }, "ok"},
        {"A released, B pressed", [&] {
             // Both changes fall into one frame; only the press of B shows, as a release is never
             // reported.
             pad.button(SDL_CONTROLLER_BUTTON_A, false);
             pad.button(SDL_CONTROLLER_BUTTON_B, true);
         }, "cancel"},
        {"B released", [&] { pad.button(SDL_CONTROLLER_BUTTON_B, false); }, ""},
        {"stick inside the dead zone", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -12000); }, ""},
        {"stick pushed up", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -30000); }, "up"},
        {"stick held up", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -28000); }, ""},
        {"stick eased off, still past the release mark", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -10000); }, ""},
        {"stick pushed again without coming back", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -30000); }, ""},
        {"stick centred", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0); }, ""},
        {"stick pushed up again", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768); }, "up"},
        {"stick across to a diagonal, up still stronger", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 20000); }, ""},
        {"stick centred", [&] {
             // Both axes go back to 0, so the next step starts from the centre and not from the
             // diagonal.
             pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
             pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
         }, ""},
        {"stick down", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767); }, "down"},
        {"stick left", [&] {
             // Y is cleared in the same frame, otherwise full down and full left would compete for
             // the direction. The following step goes from left straight to right without a
             // centred frame and must still be a press.
             pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
             pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
         }, "cancel"},
        {"stick right", [&] { pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767); }, "ok"},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(frame(), s.pressed) << s.what;
    }
    // The last step left the stick fully right with no button down, so this 1 comes from the stick
    // alone.
    EXPECT_EQ(ok->count, 1) << "the stick pushed right holds ok";
}

TEST_F(PadFixture, AnyOfSeveralPadsDrivesTheInputsAndATapBetweenFramesCounts)
{
    VirtualPad first("first"), second("second");
    ASSERT_TRUE(first.ok() && second.ok()) << first.error() << second.error();
    EXPECT_EQ(frame(), "");
    // The frame above had to run first: it dispatches the events that open the two pads.
    ASSERT_EQ(sys.controllerCount(), 2u);

    second.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(frame(), "up");
    EXPECT_EQ(up->count, 1);

    // Pressed and released between two frames: SDL sees both while pumping.
    first.button(SDL_CONTROLLER_BUTTON_A, true);
    // A virtual button takes effect only when SDL pumps, so without this pump the press would be
    // overwritten by the release and never seen. The inputs are not updated here, so the press has
    // to be remembered until the next frame.
    sys.dispatchPendingEvents();
    first.button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(frame(), "ok");
    // The remembered tap is used up by one update and does not show again.
    EXPECT_EQ(frame(), "");
}

TEST_F(PadFixture, APadUnpluggedWhileHeldLeavesNothingHeld)
{
    // Held by pointer so that the pad can be unplugged in the middle of the test.
    auto pad = std::make_unique<VirtualPad>();
    ASSERT_TRUE(pad->ok()) << pad->error();
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    EXPECT_EQ(frame(), "down");
    EXPECT_EQ(down->count, 1);
    // Detaches the pad with the button still down. The test sends no release, so the unplugging
    // itself has to bring the count back to 0.
    pad.reset();
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(down->count, 0);
    EXPECT_EQ(sys.controllerCount(), 0u);
}
