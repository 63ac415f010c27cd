#pragma once
// Keyboard-driven list of entries in a frame, with a ">" cursor before the selected one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame.h"
#include "zeph/core/math.h"

namespace zeph {
struct Input;
class Renderer;
class Sprite;
} // namespace zeph
class Font;

// The four inputs a menu reads; the owner updates them every frame.
struct MenuInputs {
    zeph::Input* down;
    zeph::Input* up;
    zeph::Input* ok;
    zeph::Input* cancel;
};

enum EntryState : uint8_t { Hidden = 0, Disabled = 1, Enabled = 2 };

// What a key did to a menu, for its owner to make heard: the cursor moved, an entry was
// taken, the menu was left, or a disabled entry was asked for.
enum class MenuCue : uint8_t { Move, Confirm, Cancel, Refuse };

struct MenuEntry {
    std::string label;
    EntryState state;
    std::function<void()> action;
};

class Menu {
public:
    using Action = std::function<void()>;
    using Cue = std::function<void(MenuCue)>;

    Menu(const zeph::Sprite* bg, Font* font, const MenuInputs* inputs, Action cancelAction,
         const zeph::Vector2& size);

    unsigned addEntry(const std::string& label, EntryState state, Action action);
    void enableEntry(unsigned i);
    void disableEntry(unsigned i);
    void setEntryEnabled(unsigned i, bool enabled);
    void setEntryLabel(unsigned i, const std::string& label);
    void setCue(Cue cue) { _cue = std::move(cue); }
    // Lets the cursor rest on disabled entries too, so their owner can say why they are
    // disabled; ok on one is refused. Disabling the selected entry still moves to an enabled one.
    void setDisabledSelectable(bool selectable) { _disabledSelectable = selectable; }

    unsigned selected() const { return _selected; }
    void selectNext();
    void selectPrevious();

    // Sizes the frame to fit every label, hidden entries included.
    void layout();
    void setPosition(const zeph::Vector3& position);
    unsigned width() const { return static_cast<unsigned>(_frame.size.x()); }
    unsigned height() const { return static_cast<unsigned>(_frame.size.y()); }

    // Reacts to the first of down, up, ok, cancel that was just pressed.
    void processInput();
    void render(zeph::Renderer* renderer) const;

    const std::vector<MenuEntry>& entries() const { return _entries; }
    unsigned enabledCount() const { return _enabledCount; }
    bool isVisible() const { return _visible; }
    Frame& frame() { return _frame; }
    const Frame& frame() const { return _frame; }

    float _hInset = 12.f;      // left of the cursor column and right of the longest label
    float _vInset = 12.f;      // above the first line and below the last
    float _cursorWidth = 12.f; // labels start this far right of the cursor
    zeph::Vector4 _enabledColor{1.f, 1.f, 1.f, 1.f};
    zeph::Vector4 _disabledColor{0.5f, 0.5f, 0.5f, 1.f};

private:
    // The next entry the cursor may rest on, one way round; the selection stays without one.
    void _step(bool forward, bool enabledOnly);

    const MenuInputs* _inputs;
    Action _cancelAction;
    Cue _cue;
    unsigned _selected = 0;
    unsigned _enabledCount = 0;
    std::vector<MenuEntry> _entries;
    bool _visible = false;
    bool _disabledSelectable = false;
    Frame _frame;
    Font* _font;
};
