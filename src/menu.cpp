/*
 * Keeps a cursor on a list of entries and turns key presses into cursor moves, cues for the owner
 * and entry actions. The owner adds entries, calls layout to fit the frame to them, then
 * setPosition, which also makes the menu visible to render. _enabledCount mirrors the entries'
 * states and has to change together with them, because stepping, refusing and drawing the cursor
 * depend on it. The menu only reads its inputs and never updates them.
 */
#include "menu.h"

#include "font.h"
#include "zeph/core/assert.h"
#include "zeph/sys_sdl2/input_manager.h"

namespace {

bool justPressed(const zeph::Input* input) { return input && input->justPressed(); }

} // namespace

Menu::Menu(const zeph::Sprite* bg, Font* font, const MenuInputs* inputs, Action cancelAction,
           const zeph::Vector2& size)
    : _inputs(inputs),
      _cancelAction(std::move(cancelAction)),
      _frame(
          [&] {
              // Checked inside the initialiser because _frame is built from the sprite before the
              // constructor's body runs.
              ZEPH_ASSERT(bg);
              return bg;
          }(),
          size),
      _font(font)
{
}

unsigned Menu::addEntry(const std::string& label, EntryState state, Action action)
{
    _entries.push_back(MenuEntry{label, state, std::move(action)});
    if (state == Enabled) ++_enabledCount;
    return static_cast<unsigned>(_entries.size() - 1);
}

void Menu::enableEntry(unsigned i)
{
    ZEPH_ASSERT(i < _entries.size());
    if (_entries[i].state != Enabled) {
        // The first entry to become enabled takes the cursor: with all disabled and the cursor on
        // 0, enabling entry 2 selects 2.
        if (_enabledCount++ == 0) _selected = i;
        _entries[i].state = Enabled;
    }
}

void Menu::disableEntry(unsigned i)
{
    ZEPH_ASSERT(i < _entries.size());
    if (_entries[i].state == Enabled) {
        // Counted down before stepping, so when the last enabled entry goes, _step sees 0 and
        // leaves the cursor where it is.
        --_enabledCount;
        if (i == _selected) _step(true, true);
    }
    _entries[i].state = Disabled;
}

void Menu::setEntryEnabled(unsigned i, bool enabled)
{
    if (enabled)
        enableEntry(i);
    else
        disableEntry(i);
}

void Menu::setEntryLabel(unsigned i, const std::string& label)
{
    ZEPH_ASSERT(i < _entries.size());
    _entries[i].label = label;
}

void Menu::selectNext() { _step(true, !_disabledSelectable); }

void Menu::selectPrevious() { _step(false, !_disabledSelectable); }

void Menu::_step(bool forward, bool enabledOnly)
{
    const size_t n = _entries.size();
    if ((enabledOnly && _enabledCount == 0) || n <= 1) return;
    for (size_t k = 1; k < n; ++k) {
        // Adding n before subtracting keeps the unsigned sum from going below zero: with 4
        // entries, going back from 0 gives (4 + 0 - 1) % 4 = 3. If 3 is hidden, k = 2 tries 2.
        // Since k stops at n - 1, the current entry is not tried again.
        const size_t index = forward ? (_selected + k) % n : (n + _selected - k) % n;
        const EntryState state = _entries[index].state;
        if (state == Enabled || (!enabledOnly && state == Disabled)) {
            _selected = static_cast<unsigned>(index);
            return;
        }
    }
}

void Menu::layout()
{
    unsigned w = 0;
    for (const MenuEntry& entry : _entries)
        w = std::max(w, _font->textWidth(entry.label));
    const unsigned n = static_cast<unsigned>(_entries.size());
    // With insets and cursor column of 12, a longest label of 100 gives a width of 24 + 12 + 100 =
    // 136. Three lines of 16 give a height of 48 + 24 = 72. A label changed later needs another
    // layout call.
    _frame.size = zeph::Vector2(2.f * _hInset + _cursorWidth + static_cast<float>(w),
                                static_cast<float>(n * _font->_lineHeight) + 2.f * _vInset);
}

void Menu::setPosition(const zeph::Vector3& position)
{
    _frame.position = position;
    _visible = true;
}

void Menu::processInput()
{
    auto cue = [this](MenuCue c) {
        if (_cue) _cue(c);
    };
    const unsigned before = _selected;
    if (justPressed(_inputs->down)) {
        selectNext();
        if (_selected != before) cue(MenuCue::Move);
    } else if (justPressed(_inputs->up)) {
        selectPrevious();
        if (_selected != before) cue(MenuCue::Move);
    } else if (justPressed(_inputs->ok)) {
        const unsigned i = _selected;
        if (_enabledCount > 0) ZEPH_ASSERT(i < _entries.size());
        // The count is tested first, so an empty menu is refused before _entries is indexed.
        if (_enabledCount == 0 || _entries[i].state != Enabled || !_entries[i].action) {
            cue(MenuCue::Refuse);
            return;
        }
        // Heard before the action, which may close this menu or end the turn.
        cue(MenuCue::Confirm);
        // A copy, because the action may add entries to this menu and move the original.
        Action action = _entries[i].action;
        action();
    } else if (justPressed(_inputs->cancel) && _cancelAction) {
        cue(MenuCue::Cancel);
        Action action = _cancelAction;
        action();
    }
}

void Menu::render(zeph::Renderer* renderer) const
{
    if (!_visible) return;
    _frame.render(renderer);

    const zeph::Vector3& at = _frame.position;
    zeph::Vector3 pen(at.x() + _hInset,
                      at.y() + _frame.size.y() - static_cast<float>(_font->_firstLineOffset) - _vInset,
                      static_cast<float>(static_cast<double>(at.z()) + 0.001));
    const float lineHeight = static_cast<float>(_font->_lineHeight);
    for (unsigned i = 0; i < _entries.size(); ++i) {
        const MenuEntry& entry = _entries[i];
        // A hidden entry takes no line: the pen stays put and the entries below move up.
        if (entry.state == Hidden) continue;
        const bool enabled = entry.state == Enabled;
        const zeph::Vector4& color = enabled ? _enabledColor : _disabledColor;
        // With nothing left to choose the cursor stays, grey, so the menu still shows where it is.
        if (i == _selected && (enabled || _enabledCount == 0 || _disabledSelectable))
            _font->render(renderer, pen, color, ">", Font::noWrap);
        _font->render(renderer, pen + zeph::Vector3(_cursorWidth, 0.f, 0.f), color, entry.label, Font::noWrap);
        pen.y() -= lineHeight;
    }
}
