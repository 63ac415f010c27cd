#include "zeph/sys_sdl2/input_manager.h"

#include "zeph/core/assert.h"
#include "zeph/sys_sdl2/sys_module.h"

namespace zeph {

InputManager::InputManager(SysModule* sys) : _sys(sys) {}

Input* InputManager::addInput(const std::string& name)
{
    _inputs.push_back(std::make_unique<Input>(name));
    return _inputs.back().get();
}

void InputManager::mapScanCode(Input* input, int scancode)
{
    ZEPH_ASSERT(input);
    _scanCodes[scancode].push_back(input);
}

void InputManager::update()
{
    for (auto& input : _inputs) {
        input->prevCount = input->count;
        input->count = 0;
    }
    for (auto& entry : _scanCodes) {
        for (Input* input : entry.second) {
            if (_sys->getKeyState(unsigned(entry.first))) ++input->count;
        }
    }
}

} // namespace zeph
