#pragma once
// The controls page: every key and gamepad button and what it does. Ok on an action's row
// waits for the next key and binds it (Escape gives up waiting); a key that is taken is
// refused with the reason under the list, and the wait goes on; one row puts the default
// keys back.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "frame.h"
#include "key_bindings.h"
#include "menu.h"
#include "overlay_page.h"

class Font;

struct ControlsPageStyle {
    float rowStep = 20; // the font's glyphs are 18 high; its own line step would not fit the rows
    float hInset = 12, vInset = 12, cursorWidth = 12;
    // Where each column starts, right of the cursor: the action, its key, the keys that
    // always do it too, the gamepad's buttons; then the width the last column takes.
    float keyX = 132, fixedX = 272, padX = 436, padWidth = 160;
    float textDz = 0.001f; // in front of the page's frame
    std::array<float, 4> textColor{{1, 1, 1, 1}};
    std::array<float, 4> fixedColor{{0.5f, 0.5f, 0.5f, 1}};     // what cannot be changed, as a disabled entry
    std::array<float, 4> messageColor{{1.0f, 0.94f, 0.62f, 1}}; // a refusal, a reset
};

inline constexpr ControlsPageStyle controlsStyle{};

class ControlsPage : public OverlayPage {
public:
    using Current = std::function<KeyBindings()>;
    using Changed = std::function<void(const KeyBindings&)>;
    // Opens on the bindings current() gives; changed() hears each new set at once.
    ControlsPage(const zeph::Sprite* skin, Font* font, const MenuInputs* inputs, Current current, Changed changed);

    void open(float viewHeight) override;
    bool isOpen() const override { return _open; }
    void close();
    // Up and down move, ok waits for a key or resets, cancel closes. While waiting, the keys
    // come through handleKey(); a gamepad's cancel gives up waiting.
    void processInput() override;
    void render(zeph::Renderer* renderer) const override;
    // While waiting for a key, takes every key: one that may be bound ends the wait, as
    // Escape does; one refused leaves the reason as the message; auto-repeats are ignored.
    // Otherwise takes none.
    bool handleKey(const SDL_KeyboardEvent& key) override;
    void setCue(Menu::Cue cue) { _cue = std::move(cue); }

    // The rows the cursor stops on: one per action in KeyAction's order, then the reset.
    static constexpr unsigned resetRow = keyActionCount;
    unsigned selected() const { return _selected; }
    bool waiting() const { return _waiting; }
    // Under the list: the prompt, why a key was refused, that the defaults are back, or nothing.
    const std::string& message() const { return _message; }
    const KeyBindings& bindings() const { return _bindings; }
    const Frame& frame() const { return _frame; }
    // The gamepad's buttons for an action as the page names them, or "".
    static const char* padButtons(KeyAction action);

    static constexpr const char* prompt = "Press a key";
    static constexpr const char* waitingHint = "Escape cancels";
    static constexpr const char* resetLabel = "Reset to defaults";
    static constexpr const char* resetDone = "The default keys are back";
    static constexpr const char* escapeNote = "Escape pauses when nothing else takes it";

private:
    struct Row {
        std::string label, key, fixed, pad;
        int choice; // the cursor's index on it, or -1 for a row it passes over
        bool grey;  // all of it cannot be changed
    };
    // Every row as drawn, top to bottom, the message after them.
    std::vector<Row> _rows() const;
    void _cueOf(MenuCue cue) const;

    const MenuInputs* _inputs;
    Font* _font;
    Current _current;
    Changed _changed;
    Menu::Cue _cue;
    Frame _frame;
    KeyBindings _bindings;
    std::string _message;
    unsigned _selected = 0;
    bool _waiting = false;
    bool _open = false;
};
