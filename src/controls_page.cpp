/*
 * Lists the key bindings and edits the page's own copy of them. open() fills that copy through
 * _current; processInput() moves the cursor and, on an action's row, starts a wait, during which
 * handleKey() takes the key events until one binds or the wait is given up. A set that really
 * changed goes out through _changed. The rows are built afresh from the copy and the wait state at
 * each render.
 */
#include "controls_page.h"

#include <cmath>

#include "font.h"
#include "pause_menu.h"
#include "zeph/sys_sdl2/input_manager.h"

using zeph::Vector2;
using zeph::Vector3;

namespace {

constexpr const ControlsPageStyle& style = controlsStyle;
constexpr unsigned choices = ControlsPage::resetRow + 1;

zeph::Vector4 color(const std::array<float, 4>& c) { return zeph::Vector4(c[0], c[1], c[2], c[3]); }

bool justPressed(const zeph::Input* input) { return input && input->justPressed(); }

} // namespace

ControlsPage::ControlsPage(const zeph::Sprite* skin, Font* font, const MenuInputs* inputs, Current current,
                           Changed changed)
    : _inputs(inputs), _font(font), _current(std::move(current)), _changed(std::move(changed)),
      _frame(skin, Vector2(0, 0))
{
    // The extra row is for the message under the list. _rows() gives the same number of rows
    // whether waiting or not, so the size found here holds.
    const float rows = float(_rows().size() + 1);
    // The width comes to 24 + 12 + 436 + 160 = 632, which open() centres in 640 with 4 units on
    // either side.
    _frame.size = Vector2(2 * style.hInset + style.cursorWidth + style.padX + style.padWidth,
                          rows * style.rowStep + 2 * style.vInset);
}

const char* ControlsPage::padButtons(KeyAction action)
{
    // In KeyAction's order; the left stick moves as the d-pad does, whose right and left are ok and cancel.
    static constexpr const char* buttons[keyActionCount] = {
        "D-pad up", "D-pad down", "A, right", "B, left", "Back, Start", "", "", "", ""};
    return buttons[unsigned(action)];
}

std::vector<ControlsPage::Row> ControlsPage::_rows() const
{
    std::vector<Row> rows;
    rows.push_back({"", "key", "also", "gamepad", -1, true});
    for (unsigned a = 0; a < keyActionCount; ++a) {
        const KeyActionInfo& info = keyActionInfo(KeyAction(a));
        // The row being bound shows no key until the wait ends; the prompt under the list stands
        // in for it.
        const bool asked = _waiting && _selected == a;
        rows.push_back({info.label, asked ? "" : keyName(_bindings.key(KeyAction(a))), info.fixedText,
                        padButtons(KeyAction(a)), int(a), false});
    }
    rows.push_back({debugKey().what, "", keyName(debugKey().key), "", -1, true});
    rows.push_back({resetLabel, "", "", "", int(resetRow), false});
    // While waiting, Escape does something else, said in its place.
    rows.push_back({_waiting ? waitingHint : escapeNote, "", "", "", -1, true});
    return rows;
}

void ControlsPage::open(float viewHeight)
{
    // Read again at each opening; without a callback the page keeps the bindings it had.
    if (_current) _bindings = _current();
    // Whole units, so the text's pixels stay on the view's grid.
    _frame.position = Vector3(std::floor((640 - _frame.size.x()) / 2), std::floor((viewHeight - _frame.size.y()) / 2),
                              PauseMenu::z);
    _selected = 0;
    _waiting = false;
    _message.clear();
    _open = true;
}

void ControlsPage::close()
{
    _open = false;
    _waiting = false;
}

void ControlsPage::_cueOf(MenuCue cue) const
{
    if (_cue) _cue(cue);
}

void ControlsPage::processInput()
{
    if (!_open) return;
    if (_waiting) {
        // The keyboard's keys all come as events now; only a gamepad's cancel reaches here.
        if (justPressed(_inputs->cancel)) {
            _waiting = false;
            _message.clear();
            _cueOf(MenuCue::Cancel);
        }
        // The cursor must stay put during a wait: _selected is the action handleKey() will bind.
        return;
    }
    if (justPressed(_inputs->down)) {
        _selected = (_selected + 1) % choices;
        _cueOf(MenuCue::Move);
    } else if (justPressed(_inputs->up)) {
        // Adding choices first keeps the unsigned index from going below zero: from 0 it lands on
        // choices - 1, the reset row.
        _selected = (_selected + choices - 1) % choices;
        _cueOf(MenuCue::Move);
    } else if (justPressed(_inputs->ok)) {
        _cueOf(MenuCue::Confirm);
        if (_selected == resetRow) {
            // Compared before the reset, so that resetting keys already at their defaults shows
            // the message but does not call _changed.
            const bool changed = _bindings != KeyBindings();
            _bindings.reset();
            _message = resetDone;
            if (changed && _changed) _changed(_bindings);
        } else {
            _waiting = true;
            _message = prompt;
        }
    } else if (justPressed(_inputs->cancel)) {
        _cueOf(MenuCue::Cancel);
        close();
    }
}

bool ControlsPage::handleKey(const SDL_KeyboardEvent& key)
{
    if (!_open || !_waiting) return false;
    // The key that chose the row may still be held down; its repeats are taken here without being
    // bound.
    if (key.repeat) return true;
    // Tested ahead of bind(), so Escape ends the wait and never reaches the bindings from this
    // page.
    if (key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        _waiting = false;
        _message.clear();
        _cueOf(MenuCue::Cancel);
        return true;
    }
    // A refused key says why and the wait goes on: a slip, or the Alt of Alt+Return, ends nothing.
    const KeyBindings before = _bindings;
    // An empty string means the key was bound, anything else is the reason it was not. The cast
    // holds because the reset row never starts a wait.
    _message = _bindings.bind(KeyAction(_selected), key.keysym.scancode);
    if (!_message.empty()) {
        _cueOf(MenuCue::Refuse);
        return true;
    }
    _waiting = false;
    _cueOf(MenuCue::Confirm);
    // A bind that leaves the set as it was ends the wait without a call to _changed.
    if (_bindings != before && _changed) _changed(_bindings);
    return true;
}

void ControlsPage::render(zeph::Renderer* renderer) const
{
    if (!_open) return;
    _frame.render(renderer);
    const Vector3& at = _frame.position;
    // Height grows upwards: the pen starts down from the frame's top edge, its position plus its
    // height, and loses a rowStep after each row.
    Vector3 pen(at.x() + style.hInset, at.y() + _frame.size.y() - float(_font->_firstLineOffset) - style.vInset,
                at.z() + style.textDz);
    auto text = [&](float x, const std::array<float, 4>& rgba, const std::string& s) {
        if (!s.empty())
            _font->render(renderer, pen + Vector3(style.cursorWidth + x, 0, 0), color(rgba), s, Font::noWrap);
    };
    for (const Row& row : _rows()) {
        const std::array<float, 4>& main = row.grey ? style.fixedColor : style.textColor;
        if (row.choice >= 0 && unsigned(row.choice) == _selected)
            _font->render(renderer, pen, color(style.textColor), ">", Font::noWrap);
        text(0, main, row.label);
        text(style.keyX, main, row.key);
        text(style.fixedX, style.fixedColor, row.fixed);
        text(style.padX, style.fixedColor, row.pad);
        pen.y() -= style.rowStep;
    }
    // The loop has left the pen one row below the list, in the space the constructor added. The
    // prompt keeps the plain text colour; other messages take their own.
    text(0, _message == prompt ? style.textColor : style.messageColor, _message);
}
