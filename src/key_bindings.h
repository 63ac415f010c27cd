#pragma once
// The keyboard's actions and the keys that do them. Each action has one key the player may
// change, plus fixed keys that always work (Return and Space confirm, Escape backs out, the
// keypad steps the volume, Alt+Return switches the window), so no binding can leave the
// menus unusable. F1 is fixed too.
#include <SDL_scancode.h>
#include <json/value.h>

#include <array>
#include <string>
#include <vector>

enum class KeyAction : unsigned { Up, Down, Ok, Cancel, Pause, Mute, VolumeDown, VolumeUp, Fullscreen, Count };

constexpr unsigned keyActionCount = unsigned(KeyAction::Count);

struct KeyActionInfo {
    const char* id;    // its name in the settings file
    const char* label; // its name on the controls page
    SDL_Scancode defaultKey;
    std::vector<SDL_Scancode> fixedKeys; // always bound to it, whatever the player chose
    const char* fixedText;               // the fixed keys as the controls page names them, or ""
};

const KeyActionInfo& keyActionInfo(KeyAction action);

// The keys no action may take, besides the fixed keys of the actions.
struct ReservedKey {
    SDL_Scancode key;
    const char* what; // what it does, as the controls page says
};
// F1 abandons the battle for a stronger party.
const ReservedKey& debugKey();

// The key's name as SDL gives it ("Right", "Keypad -"); empty for a key SDL cannot name.
std::string keyName(SDL_Scancode key);

class KeyBindings {
public:
    KeyBindings();

    SDL_Scancode key(KeyAction action) const { return _keys[unsigned(action)]; }
    // The chosen key first, then the fixed ones.
    std::vector<SDL_Scancode> keysOf(KeyAction action) const;
    // The action whose chosen or fixed key this is; Count for none.
    KeyAction actionOf(SDL_Scancode key) const;

    // Why the key cannot be the action's, as the controls page says it; empty when it can.
    std::string refusal(KeyAction action, SDL_Scancode key) const;
    // Binds the key unless it is refused; returns the refusal, empty on success.
    std::string bind(KeyAction action, SDL_Scancode key);
    void reset() { *this = KeyBindings(); }

    bool operator==(const KeyBindings& o) const { return _keys == o._keys; }
    bool operator!=(const KeyBindings& o) const { return !(*this == o); }

private:
    friend KeyBindings keyBindingsFromJson(const Json::Value& value, std::vector<std::string>& wrong);
    std::array<SDL_Scancode, keyActionCount> _keys;
};

// The settings file's "keys" object: action name to key name, each action present.
Json::Value keyBindingsToJson(const KeyBindings& bindings);
// Reads a "keys" value: a binding that names no key, a key that cannot be bound or one bound
// twice falls back to its default; each problem is appended to `wrong`, to be reported
// with the rest of the file's. Unknown action names are ignored.
KeyBindings keyBindingsFromJson(const Json::Value& value, std::vector<std::string>& wrong);
