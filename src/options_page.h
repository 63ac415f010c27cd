#pragma once
// The options: every setting in a list with its value ("Music  80 %"), drawn centred over the
// scene. Up and down move, left and right (and ok on a switch) change the value, cancel goes
// back; each change goes to the game at once, which applies and saves it.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "frame.h"
#include "menu.h"
#include "overlay_page.h"
#include "settings.h"
#include "zeph/sys_sdl2/input_manager.h"

class Font;
class Game;

// Where the page puts things, in view units.
struct OptionsStyle {
    float inset = 12;       // the skin's border, round the rows
    float cursorWidth = 12; // the ">" column before the labels
    float valueGap = 28;    // between the longest label and the values' column
    unsigned volumeStep = 10;
    std::array<float, 4> valueColor{{1.0f, 0.94f, 0.62f, 1.0f}}; // values stand apart from their labels
    float z = 0.985f;       // over the pause menu it opens from
};
inline constexpr OptionsStyle optionsStyle{};

class OptionsPage : public OverlayPage {
public:
    enum Row : unsigned {
        MasterVolume,
        Mute,
        MusicVolume,
        EffectsVolume,
        Fullscreen,
        TextSpeedRow,
        AutoAdvance,
        ShakeAndFlashes,
        HpNumbers,
        DifficultyRow,
        Back,
        RowCount
    };

    OptionsPage(Game* game, Font* font, const zeph::Sprite* skin);

    void open(float viewHeight) override;
    bool isOpen() const override { return _open; }
    void processInput() override;
    void render(zeph::Renderer* renderer) const override;
    // The keys held now count as already down, and presses so far as seen.
    void forgetKeys() override;
    // Sounds for moving, changing and leaving, as the menus make them.
    void setCue(Menu::Cue cue) { _cue = std::move(cue); }

    unsigned selected() const { return _selected; }
    static const char* label(Row row);
    // The value a row shows for these settings; empty for Back.
    static std::string value(Row row, const Settings& settings);
    const Frame& frame() const { return _frame; }

private:
    // The settings with a row's value moved one step (+1 or -1); switches just flip.
    static Settings _stepped(Row row, const Settings& settings, int step);
    void _cueIf(MenuCue cue) const;

    Game* _game;
    Font* _font;
    Frame _frame;
    zeph::InputManager _inputs;
    zeph::Input* _up;
    zeph::Input* _down;
    zeph::Input* _left;
    zeph::Input* _right;
    zeph::Input* _ok;
    zeph::Input* _cancel;
    Menu::Cue _cue;
    float _valueX = 0; // from the frame's left edge
    unsigned _selected = 0;
    bool _open = false;
};
