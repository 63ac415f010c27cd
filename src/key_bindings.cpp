/*
 * Keeps the table of keyboard actions, answers which action a key performs, and guards changes to
 * the chosen keys. The table supplies defaults and fixed keys; a KeyBindings object holds only the
 * chosen key of each action. A change through bind() is judged by refusal() against the other
 * actions' present keys, while keyBindingsFromJson() reads a whole set first and then settles its
 * clashes. Both apply fixedRefusal(), so a fixed key never becomes a chosen one.
 */
#include "key_bindings.h"

#include <SDL_keyboard.h>

#include <algorithm>

namespace {

// Rows are found by the number of their KeyAction, so their order must match the enum.
const std::array<KeyActionInfo, keyActionCount>& actions()
{
    static const std::array<KeyActionInfo, keyActionCount> table{{
        {"up", "up", SDL_SCANCODE_UP, {}, ""},
        {"down", "down", SDL_SCANCODE_DOWN, {}, ""},
        {"ok", "ok", SDL_SCANCODE_RIGHT, {SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE}, "Return, Space"},
        {"cancel", "cancel", SDL_SCANCODE_LEFT, {SDL_SCANCODE_ESCAPE}, "Escape"},
        // Escape pauses only when no menu or message takes it: the battle screen decides.
        {"pause", "pause", SDL_SCANCODE_P, {}, "Escape"},
        {"mute", "mute", SDL_SCANCODE_M, {}, ""},
        {"volume_down", "volume down", SDL_SCANCODE_MINUS, {SDL_SCANCODE_KP_MINUS}, "Keypad -"},
        {"volume_up", "volume up", SDL_SCANCODE_EQUALS, {SDL_SCANCODE_KP_PLUS}, "Keypad +"},
        // Alt with Return (or keypad Enter) is no key of its own: Return stays ok's.
        {"fullscreen", "fullscreen", SDL_SCANCODE_F11, {}, "Alt+Return"},
    }};
    return table;
}

// SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one unbroken run.
bool isModifier(SDL_Scancode key) { return key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI; }

// Why no action may take the key, whatever else is bound; empty when one may.
std::string fixedRefusal(SDL_Scancode key)
{
    const std::string name = keyName(key);
    if (name.empty()) return "That key cannot be bound";
    // Held with other keys, they would make those keys do two things.
    if (isModifier(key)) return name + " cannot be bound";
    if (key == debugKey().key) return name + " is kept for " + debugKey().what;
    // The action's own fixed keys are refused too: Return cannot become the chosen key of ok,
    // where it works already.
    for (const KeyActionInfo& info : actions())
        if (std::find(info.fixedKeys.begin(), info.fixedKeys.end(), key) != info.fixedKeys.end())
            return name + " is kept for " + info.label;
    return {};
}

} // namespace

const KeyActionInfo& keyActionInfo(KeyAction action) { return actions()[unsigned(action)]; }

const ReservedKey& debugKey()
{
    static const ReservedKey f1{SDL_SCANCODE_F1, "skip to a stronger party"};
    return f1;
}

std::string keyName(SDL_Scancode key)
{
    // Keeps numbers outside SDL's table from being looked up; the empty name makes fixedRefusal()
    // turn them down.
    if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES) return {};
    return SDL_GetScancodeName(key);
}

KeyBindings::KeyBindings()
{
    for (unsigned a = 0; a < keyActionCount; ++a) _keys[a] = actions()[a].defaultKey;
}

std::vector<SDL_Scancode> KeyBindings::keysOf(KeyAction action) const
{
    std::vector<SDL_Scancode> keys{key(action)};
    const auto& fixed = keyActionInfo(action).fixedKeys;
    keys.insert(keys.end(), fixed.begin(), fixed.end());
    return keys;
}

// At most one action can match, since chosen keys are distinct and none is a fixed key. Modifiers
// are not seen here: Return gives Ok even with Alt held.
KeyAction KeyBindings::actionOf(SDL_Scancode key) const
{
    for (unsigned a = 0; a < keyActionCount; ++a) {
        const std::vector<SDL_Scancode> keys = keysOf(KeyAction(a));
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return KeyAction(a);
    }
    return KeyAction::Count;
}

std::string KeyBindings::refusal(KeyAction action, SDL_Scancode key) const
{
    // Comes first so that choosing the present key again succeeds instead of being reported as
    // already bound.
    if (this->key(action) == key) return {};
    if (std::string why = fixedRefusal(key); !why.empty()) return why;
    for (unsigned a = 0; a < keyActionCount; ++a)
        if (_keys[a] == key) return keyName(key) + " is already bound to " + actions()[a].label;
    return {};
}

// A refused key leaves the binding as it was. Swapping two actions' keys takes a spare key in
// between, as each is refused while the other holds it.
std::string KeyBindings::bind(KeyAction action, SDL_Scancode key)
{
    std::string why = refusal(action, key);
    if (why.empty()) _keys[unsigned(action)] = key;
    return why;
}

Json::Value keyBindingsToJson(const KeyBindings& bindings)
{
    Json::Value keys(Json::objectValue);
    for (unsigned a = 0; a < keyActionCount; ++a) keys[actions()[a].id] = keyName(bindings.key(KeyAction(a)));
    return keys;
}

KeyBindings keyBindingsFromJson(const Json::Value& value, std::vector<std::string>& wrong)
{
    KeyBindings bindings;
    if (!value.isObject()) {
        wrong.push_back("\"keys\" (not an object of action names and key names)");
        return bindings;
    }
    // Left unset here; the loop below gives each slot its default before anything reads it.
    std::array<SDL_Scancode, keyActionCount> keys;
    std::array<bool, keyActionCount> chosen{};
    for (unsigned a = 0; a < keyActionCount; ++a) {
        const KeyActionInfo& info = actions()[a];
        keys[a] = info.defaultKey;
        // An action the file leaves out keeps its default without being reported.
        if (!value.isMember(info.id)) continue;
        const std::string where = std::string("\"keys\" \"") + info.id + "\"";
        const Json::Value& v = value[info.id];
        const SDL_Scancode key = v.isString() ? SDL_GetScancodeFromName(v.asCString()) : SDL_SCANCODE_UNKNOWN;
        if (key == SDL_SCANCODE_UNKNOWN) {
            wrong.push_back(where + " (names no key)");
        } else if (const std::string why = fixedRefusal(key); !why.empty()) {
            wrong.push_back(where + " (" + why + ")");
        } else {
            keys[a] = key;
            // Naming the default key counts as not chosen, so that action wins a clash with one
            // that moved onto its key.
            chosen[a] = key != info.defaultKey;
        }
    }
    // A key chosen for two actions keeps the first; one chosen for an action whose default
    // another still has is not taken. Each falls back until every key is bound once; the
    // defaults never clash.
    for (bool clash = true; clash;) {
        clash = false;
        for (unsigned a = 0; a < keyActionCount; ++a)
            for (unsigned b = 0; b < a; ++b) {
                if (keys[a] != keys[b]) continue;
                const unsigned loser = chosen[a] ? a : b;
                // Must be built before the reset below, as it names the key being given up.
                wrong.push_back(std::string("\"keys\" \"") + actions()[loser].id + "\" (" + keyName(keys[loser]) +
                                " is bound twice)");
                keys[loser] = actions()[loser].defaultKey;
                chosen[loser] = false;
                clash = true;
            }
    }
    // Set as a whole instead of through bind(), which would refuse a file that swaps the keys of
    // up and down.
    bindings._keys = keys;
    return bindings;
}
