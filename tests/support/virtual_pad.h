#pragma once
// A gamepad that is not there: SDL's virtual joystick, described as a game controller with
// every standard button and axis, so SDL maps it as one.
#include <SDL.h>

#include <string>

namespace vorn_test {

class VirtualPad {
public:
    explicit VirtualPad(const char* name = "virtual pad")
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) {
            _error = SDL_GetError();
            return;
        }
        // Our own handle, to set its state; the game opens it on its own.
        _joystick = SDL_JoystickOpen(index);
        if (!_joystick) _error = SDL_GetError();
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ok() const { return _joystick != nullptr; }
    const std::string& error() const { return _error; }

    // Applied when SDL next pumps its events.
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(_joystick, b, down ? 1 : 0); }
    void axis(SDL_GameControllerAxis a, int16_t value) { SDL_JoystickSetVirtualAxis(_joystick, a, value); }

    void detach()
    {
        if (!_joystick) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(_joystick);
        SDL_JoystickClose(_joystick);
        _joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

private:
    SDL_Joystick* _joystick = nullptr;
    std::string _error;
};

} // namespace vorn_test
