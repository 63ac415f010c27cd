/*
 * Turns key and controller button state from SysModule into inputs that are refreshed once per
 * update. Each scan code or button feeds a list of inputs, and update() counts how many held
 * bindings an input has. An input is pressed when a binding's press counter moved or its count
 * rose from zero. The counters catch a tap that began and ended between two updates, which the
 * held state alone would miss.
 */
#include "zeph/sys_sdl2/input_manager.h"

#include "zeph/core/assert.h"
#include "zeph/sys_sdl2/sys_module.h"

namespace zeph {

InputManager::InputManager(SysModule* sys) : _sys(sys) {}

// Inputs are allocated one by one, so the returned pointer stays good when the vector grows.
Input* InputManager::addInput(const std::string& name)
{
    _inputs.push_back(std::make_unique<Input>(name));
    return _inputs.back().get();
}

void InputManager::mapScanCode(Input* input, int scancode)
{
    ZEPH_ASSERT(input);
    auto inserted = _scanCodes.try_emplace(scancode);
    // A new binding starts from the present counter, so presses made before the mapping do not
    // fire. An existing one keeps what it has seen.
    if (inserted.second) inserted.first->second.seenPresses = _sys->keyPressCount(unsigned(scancode));
    inserted.first->second.inputs.push_back(input);
}

void InputManager::mapControllerButton(Input* input, int button)
{
    ZEPH_ASSERT(input);
    auto inserted = _buttons.try_emplace(button);
    if (inserted.second) inserted.first->second.seenPresses = _sys->controllerPressCount(button);
    inserted.first->second.inputs.push_back(input);
}

void InputManager::update()
{
    for (auto& input : _inputs) {
        input->prevCount = input->count;
        input->count = 0;
        input->pressed = false;
    }
    for (auto& entry : _scanCodes) {
        Binding& binding = entry.second;
        const uint32_t presses = _sys->keyPressCount(unsigned(entry.first));
        // Testing for difference rather than growth also works when the counter wraps round to 0.
        const bool tapped = presses != binding.seenPresses;
        binding.seenPresses = presses;
        for (Input* input : binding.inputs) {
            if (_sys->getKeyState(unsigned(entry.first))) ++input->count;
            if (tapped) input->pressed = true;
        }
    }
    for (auto& entry : _buttons) {
        Binding& binding = entry.second;
        const uint32_t presses = _sys->controllerPressCount(entry.first);
        const bool tapped = presses != binding.seenPresses;
        binding.seenPresses = presses;
        for (Input* input : binding.inputs) {
            if (_sys->getControllerButtonState(entry.first)) ++input->count;
            if (tapped) input->pressed = true;
        }
    }
    // A key seen going down in the state counts too, for a press whose event came with it;
    // an input it makes pressed is never pressed twice in one update.
    for (auto& input : _inputs)
        if (input->count != 0 && input->prevCount == 0) input->pressed = true;
}

// Forgets presses made so far. A key still held counts as newly pressed at the next update,
// because its count rises from 0 again.
void InputManager::reset()
{
    for (auto& entry : _scanCodes) entry.second.seenPresses = _sys->keyPressCount(unsigned(entry.first));
    for (auto& entry : _buttons) entry.second.seenPresses = _sys->controllerPressCount(entry.first);
    for (auto& input : _inputs) {
        input->count = 0;
        input->prevCount = 0;
        input->pressed = false;
    }
}

} // namespace zeph
