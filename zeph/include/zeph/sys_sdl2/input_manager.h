#pragma once
// Named logical inputs bound to SDL scancodes and gamepad buttons, read once per frame:
// "held" from the key and button state, presses from the events seen since the last
// update, so a tap shorter than a frame still counts once.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zeph {

class SysModule;

struct Input {
    explicit Input(const std::string& n) : name(n) {}
    bool justPressed() const { return pressed; }

    std::string name;
    int count = 0;     // bound keys and buttons down at the last update
    int prevCount = 0; // the same, one update earlier
    bool pressed = false; // a press came between the last two updates
};

class InputManager {
public:
    explicit InputManager(SysModule* sys);

    Input* addInput(const std::string& name);
    void mapScanCode(Input* input, int scancode);
    void mapControllerButton(Input* input, int button);
    // Forgets every key binding, the gamepad's buttons kept, so the keys can be bound afresh
    // when the player changes them.
    void clearScanCodes() { _scanCodes.clear(); }
    void update();
    // Forgets the presses made so far, as a screen that starts must not act on keys pressed
    // on the one before it; what is held is read afresh by the next update.
    void reset();

private:
    struct Binding {
        std::vector<Input*> inputs;
        uint32_t seenPresses = 0;
    };

    SysModule* _sys;
    std::vector<std::unique_ptr<Input>> _inputs;
    std::unordered_map<int, Binding> _scanCodes;
    std::unordered_map<int, Binding> _buttons;
};

} // namespace zeph
