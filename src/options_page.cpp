/*
 * Shows the game's settings as rows of labels and values and changes them from keyboard or
 * controller. The constructor maps the inputs and sizes the frame once; open centres the page, and
 * processInput and render then act until Back or cancel closes it. The page keeps no settings of
 * its own: _stepped makes a changed copy, processInput compares it with the current settings and
 * passes it to changeSettings, and render reads the current ones again.
 */
#include "options_page.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "difficulty.h"
#include "font.h"
#include "game.h"

using zeph::Vector2;
using zeph::Vector3;
using zeph::Vector4;

namespace {

// Changes only a first letter from a to z, so "fast" becomes "Fast" and an empty name stays empty.
std::string capitalised(std::string name)
{
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
    return name;
}

std::string onOff(bool on) { return on ? "On" : "Off"; }

std::string percent(int value) { return std::to_string(value) + " %"; }

// One step along a list, stopping at its ends.
template <typename E> E along(E value, int step, size_t count)
{
    // With 3 values, stepping on from 2 gives 3, cut back to 2. The unchanged result is how
    // processInput notices the end of a list.
    const int i = std::max(0, std::min(int(count) - 1, int(value) + step));
    return E(i);
}

} // namespace

OptionsPage::OptionsPage(Game* game, Font* font, const zeph::Sprite* skin)
    : _game(game), _font(font), _frame(skin, Vector2(0, 0)), _inputs(game->sys())
{
    _up = _inputs.addInput("up");
    _down = _inputs.addInput("down");
    _left = _inputs.addInput("left");
    _right = _inputs.addInput("right");
    _ok = _inputs.addInput("ok");
    _cancel = _inputs.addInput("cancel");
    const std::pair<zeph::Input*, int> keys[] = {
        {_up, SDL_SCANCODE_UP},       {_down, SDL_SCANCODE_DOWN},  {_left, SDL_SCANCODE_LEFT},
        {_right, SDL_SCANCODE_RIGHT}, {_ok, SDL_SCANCODE_RETURN},  {_ok, SDL_SCANCODE_KP_ENTER},
        {_ok, SDL_SCANCODE_SPACE},    {_cancel, SDL_SCANCODE_ESCAPE},
    };
    // Several keys may feed one input: Return, keypad Enter and Space all count as ok.
    for (const auto& [input, key] : keys) _inputs.mapScanCode(input, key);
    const std::pair<zeph::Input*, int> buttons[] = {
        {_up, SDL_CONTROLLER_BUTTON_DPAD_UP},      {_down, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {_left, SDL_CONTROLLER_BUTTON_DPAD_LEFT},  {_right, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
        {_ok, SDL_CONTROLLER_BUTTON_A},            {_cancel, SDL_CONTROLLER_BUTTON_B},
    };
    for (const auto& [input, button] : buttons) _inputs.mapControllerButton(input, button);

    // The values' column clears the longest label; the frame, the widest value any row may show.
    unsigned labels = 0, values = 0;
    for (unsigned r = 0; r < RowCount; ++r) labels = std::max(labels, font->textWidth(label(Row(r))));
    std::vector<std::string> shown{percent(100), onOff(true), onOff(false)};
    for (const char* name : textSpeedNames) shown.push_back(capitalised(name));
    for (const char* name : screenEffectsNames) shown.push_back(capitalised(name));
    for (const Difficulty& d : difficulties()) shown.push_back(capitalised(d.name));
    for (const std::string& v : shown) values = std::max(values, font->textWidth(v));
    const OptionsStyle& st = optionsStyle;
    // Measured from the frame's left edge, so render adds the frame's x but not the inset again.
    _valueX = st.inset + st.cursorWidth + float(labels) + st.valueGap;
    _frame.size = Vector2(_valueX + float(values) + st.inset, float(RowCount * font->_lineHeight) + 2 * st.inset);
}

const char* OptionsPage::label(Row row)
{
    switch (row) {
    case MasterVolume: return "Master volume";
    case Mute: return "Mute";
    case MusicVolume: return "Music";
    case EffectsVolume: return "Effects";
    case Fullscreen: return "Fullscreen";
    case TextSpeedRow: return "Text speed";
    case AutoAdvance: return "Auto-advance";
    case ShakeAndFlashes: return "Shake and flashes";
    case HpNumbers: return "HP numbers";
    case DifficultyRow: return "Difficulty";
    default: return "Back";
    }
}

// Back has no value and gives an empty string, which render skips. The name tables are indexed by
// the enum values, so their order must match the enums.
std::string OptionsPage::value(Row row, const Settings& s)
{
    switch (row) {
    case MasterVolume: return percent(s.volume);
    case Mute: return onOff(s.muted);
    case MusicVolume: return percent(s.musicVolume);
    case EffectsVolume: return percent(s.effectsVolume);
    case Fullscreen: return onOff(s.fullscreen);
    case TextSpeedRow: return capitalised(textSpeedNames[size_t(s.textSpeed)]);
    case AutoAdvance: return onOff(s.autoAdvance);
    case ShakeAndFlashes: return capitalised(screenEffectsNames[size_t(s.effects)]);
    case HpNumbers: return onOff(s.hpNumbers);
    case DifficultyRow: return capitalised(s.difficulty);
    default: return {};
    }
}

// Works on a copy and changes nothing in the game, so processInput can also use it to test whether
// a step would have an effect. Volumes stay within 0 to 100: with a volumeStep of 10, 95 goes up
// to 100 and 5 down to 0.
Settings OptionsPage::_stepped(Row row, const Settings& settings, int step)
{
    Settings s = settings;
    const int volumeStep = step * int(optionsStyle.volumeStep);
    auto volume = [volumeStep](int& v) { v = std::max(0, std::min(100, v + volumeStep)); };
    switch (row) {
    case MasterVolume:
        volume(s.volume);
        s.muted = false; // as the volume keys do: a player who turns it up wants to hear it
        break;
    // A switch flips whichever way it is stepped, so left and right do the same here.
    case Mute: s.muted = !s.muted; break;
    case MusicVolume: volume(s.musicVolume); break;
    case EffectsVolume: volume(s.effectsVolume); break;
    case Fullscreen: s.fullscreen = !s.fullscreen; break;
    case TextSpeedRow: s.textSpeed = along(s.textSpeed, step, textSpeedNames.size()); break;
    case AutoAdvance: s.autoAdvance = !s.autoAdvance; break;
    case ShakeAndFlashes: s.effects = along(s.effects, step, screenEffectsNames.size()); break;
    case HpNumbers: s.hpNumbers = !s.hpNumbers; break;
    case DifficultyRow: {
        const auto& list = difficulties();
        size_t i = 0;
        while (i < list.size() && s.difficulty != list[i].name) ++i;
        if (i == list.size()) i = 1; // an unknown name counts as the middle one
        // The index is clamped as a signed number, because stepping back from 0 gives -1, which
        // must become 0 and not wrap.
        s.difficulty = list[size_t(std::max(0, std::min(int(list.size()) - 1, int(i) + step)))].name;
        break;
    }
    default: break;
    }
    return s;
}

void OptionsPage::open(float viewHeight)
{
    // Whole units, so the text's pixels stay on the view's grid.
    _frame.position = Vector3(std::floor((640 - _frame.size.x()) / 2), std::floor((viewHeight - _frame.size.y()) / 2),
                              optionsStyle.z);
    _selected = 0;
    // The ok that opened the page is not one for its first row.
    forgetKeys();
    _open = true;
}

// While the page is closed, processInput returns before updating the inputs, so their state may be
// old when open calls this.
void OptionsPage::forgetKeys()
{
    _inputs.reset();
    _inputs.update();
}

void OptionsPage::_cueIf(MenuCue cue) const
{
    if (_cue) _cue(cue);
}

// Handles one key per call, in the order down, up, left, right, ok, cancel. Moving the cursor
// leaves step at 0, so the call ends before any setting is touched.
void OptionsPage::processInput()
{
    if (!_open) return;
    _inputs.update();
    const Row row = Row(_selected);
    // Switches flip with ok too; a list steps forward with it, back to its start after the last.
    const bool isSwitch = row == Mute || row == Fullscreen || row == AutoAdvance || row == HpNumbers;
    int step = 0;
    if (_down->justPressed()) {
        _selected = (_selected + 1) % RowCount;
        _cueIf(MenuCue::Move);
    } else if (_up->justPressed()) {
        // RowCount is added first so that the unsigned sum cannot drop below zero: from row 0 this
        // gives RowCount - 1, the last row.
        _selected = (_selected + RowCount - 1) % RowCount;
        _cueIf(MenuCue::Move);
    } else if (_left->justPressed()) {
        step = -1;
    } else if (_right->justPressed()) {
        step = 1;
    } else if (_ok->justPressed()) {
        if (row == Back) {
            _open = false;
            _cueIf(MenuCue::Cancel);
            return;
        }
        step = 1;
        // This takes in the volumes too: ok at 100 goes round to 0. Master volume at 100 while
        // muted is not yet at its end, since the step clears the mute; that ok only unmutes, and
        // the next one goes round.
        if (!isSwitch && _stepped(row, _game->settings(), 1) == _game->settings()) {
            // At the end of its list: round to the start.
            Settings first = _game->settings();
            // Steps past the start change nothing, so a fixed count will do. Twenty reach the
            // start of a list of up to 21 values, and bring a volume from 100 to 0 if volumeStep
            // is at least 5.
            for (int k = 0; k < 20; ++k) first = _stepped(row, first, -1);
            _game->changeSettings(first);
            _cueIf(MenuCue::Confirm);
            return;
        }
    } else if (_cancel->justPressed()) {
        _open = false;
        _cueIf(MenuCue::Cancel);
        return;
    }
    if (step == 0 || row == Back) return;
    const Settings next = _stepped(row, _game->settings(), step);
    // Right on a volume already at 100 gives equal settings, so changeSettings is not called and
    // the key is refused.
    if (next == _game->settings()) {
        _cueIf(MenuCue::Refuse); // at the end already
        return;
    }
    _game->changeSettings(next);
    // After the change, so the effects' sound is heard at its new volume.
    _cueIf(MenuCue::Confirm);
}

void OptionsPage::render(zeph::Renderer* renderer) const
{
    if (!_open) return;
    _frame.render(renderer);
    const OptionsStyle& st = optionsStyle;
    const Settings& s = _game->settings();
    const Vector4 white(1, 1, 1, 1);
    const Vector4 valueColor(st.valueColor[0], st.valueColor[1], st.valueColor[2], st.valueColor[3]);
    const float left = _frame.position.x() + st.inset;
    // The first line is set down from the frame's top edge, and each row then moves one line
    // height lower.
    float y = _frame.position.y() + _frame.size.y() - float(_font->_firstLineOffset) - st.inset;
    const float z = _frame.position.z() + 0.001f;
    for (unsigned r = 0; r < RowCount; ++r) {
        if (r == _selected) _font->render(renderer, Vector3(left, y, z), white, ">", Font::noWrap);
        _font->render(renderer, Vector3(left + st.cursorWidth, y, z), white, label(Row(r)), Font::noWrap);
        const std::string v = value(Row(r), s);
        if (!v.empty()) _font->render(renderer, Vector3(_frame.position.x() + _valueX, y, z), valueColor, v, Font::noWrap);
        y -= float(_font->_lineHeight);
    }
}
