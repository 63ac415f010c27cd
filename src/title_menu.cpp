/*
 * Runs the title's menu in one of three states: an open page, the Yes/No question or the list.
 * processInput() gives the keys to the first of these that applies; an open page is drawn instead
 * of the menus, while the question is drawn together with the list. reset() returns to the list,
 * and place() sets where both menus stand.
 */
#include "title_menu.h"

#include <algorithm>

#include "battle_layout.h"
#include "font.h"
#include "overlay_page.h"

using zeph::Vector2;
using zeph::Vector3;

namespace {
// The values are rows of the Yes/No menu and must match the order in which the constructor adds
// them.
enum Answer : unsigned { Yes = 0, No = 1 };
} // namespace

TitleMenu::TitleMenu(const zeph::Sprite* skin, Font* font, const MenuInputs* inputs, Action start, Action resume,
                     Action quit)
    : _skin(skin), _font(font), _inputs(inputs), _startAction(std::move(start)), _resumeAction(std::move(resume)),
      _quitAction(std::move(quit))
{
    // Serves both the No row and cancel.
    const Action no = [this] { _asking = false; };
    _overwrite = std::make_unique<Menu>(skin, font, inputs, no, Vector2(0, 0));
    _overwrite->addEntry("Yes", Enabled, [this] {
        _asking = false;
        _startAction();
    });
    _overwrite->addEntry("No", Enabled, no);
    _overwrite->layout();
    _build();
}

void TitleMenu::_build()
{
    // Cancel on the list does nothing: there is nothing to go back to.
    _list = std::make_unique<Menu>(_skin, _font, _inputs, Menu::Action(), Vector2(0, 0));
    // Start and Continue are added first so that their rows match StartRow and ContinueRow.
    _list->addEntry("Start", Enabled, [this] { _start(); });
    _list->addEntry("Continue", _savedLevel ? Enabled : Disabled, [this] { _resumeAction(); });
    for (const auto& [label, page] : _pages)
        _list->addEntry(label, Enabled, [this, page = page] {
            _page = page;
            // The height is the one last given to place(), or 360 before any call.
            _page->open(_viewHeight);
        });
    _list->addEntry("Quit", Enabled, [this] { _quitAction(); });
    _list->layout();
    _list->setCue(_cue);
}

void TitleMenu::setPages(Pages pages)
{
    _pages = std::move(pages);
    // The new list lacks the position that place() gave the old one, so place() has to follow.
    _build();
    reset(_savedLevel);
}

void TitleMenu::setCue(const Menu::Cue& cue)
{
    _cue = cue;
    for (Menu* menu : {_list.get(), _overwrite.get()}) menu->setCue(cue);
}

void TitleMenu::reset(std::optional<unsigned> savedLevel)
{
    _savedLevel = savedLevel;
    // Set before the cursor moves, as the loop below ends only when selectNext() lands on the
    // chosen row.
    _list->setEntryEnabled(ContinueRow, savedLevel.has_value());
    const unsigned first = savedLevel ? ContinueRow : StartRow;
    while (_list->selected() != first) _list->selectNext();
    _asking = false;
    _page = nullptr;
}

void TitleMenu::_start()
{
    if (!_savedLevel) {
        _startAction();
        return;
    }
    // On No, so a slip keeps the saved run.
    while (_overwrite->selected() != No) _overwrite->selectNext();
    _asking = true;
}

std::string TitleMenu::question() const
{
    if (!_asking || !_savedLevel) return {};
    return "Start anew and lose the run saved at level " + std::to_string(*_savedLevel) + " ?";
}

void TitleMenu::place(float pictureBottom, float viewHeight)
{
    _viewHeight = viewHeight;
    const float top = pictureBottom + layout.titleMenuTop;
    _list->setPosition(Vector3(layout.titleMenuLeft, top - float(_list->height()), z));
    // Level with the Start row, just right of the list.
    const float rowTop = top - _list->_vInset - float(StartRow * _font->_lineHeight);
    // The inset added here cancels the one taken off for rowTop, and StartRow is 0, so the two
    // menus have their top edges level.
    _overwrite->setPosition(Vector3(layout.titleMenuLeft + float(_list->width()),
                                    rowTop + _overwrite->_vInset - float(_overwrite->height()), z + 0.01f));
}

// _page keeps pointing at a page after it closes, so whether it is open is asked on each call.
const OverlayPage* TitleMenu::page() const { return _page && _page->isOpen() ? _page : nullptr; }

void TitleMenu::processInput()
{
    if (page())
        _page->processInput();
    else if (_asking)
        _overwrite->processInput();
    else
        _list->processInput();
}

bool TitleMenu::handleKey(const SDL_KeyboardEvent& key) { return page() && _page->handleKey(key); }

void TitleMenu::render(zeph::Renderer* renderer) const
{
    if (page()) {
        _page->render(renderer);
        return;
    }
    _list->render(renderer);
    if (_asking) _overwrite->render(renderer);
}
