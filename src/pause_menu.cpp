#include "pause_menu.h"

#include <algorithm>
#include <cmath>

#include "battle_layout.h"
#include "font.h"

using zeph::Vector2;
using zeph::Vector3;

namespace {
constexpr unsigned ResumeRow = 0;
enum Answer : unsigned { Yes = 0, No = 1 };
} // namespace

PauseMenu::PauseMenu(const zeph::Sprite* skin, Font* font, const MenuInputs* inputs, Action resume, Action toTitle,
                     Action quit, Pages pages)
    : _font(font)
{
    const Action no = [this] { _asking = nullptr; };
    // Every way out closes the menu before the owner acts.
    auto closing = [this](Action action) {
        return [this, action] {
            close();
            action();
        };
    };
    _toTitle = std::make_unique<Menu>(skin, font, inputs, no, Vector2(0, 0));
    _quit = std::make_unique<Menu>(skin, font, inputs, no, Vector2(0, 0));
    for (auto& [question, yes] : {std::pair{_toTitle.get(), closing(toTitle)}, std::pair{_quit.get(), closing(quit)}}) {
        question->addEntry("Yes", Enabled, yes);
        question->addEntry("No", Enabled, no);
        question->layout();
    }
    resume = closing(resume);
    _list = std::make_unique<Menu>(skin, font, inputs, resume, Vector2(0, 0));
    _list->addEntry("Resume", Enabled, resume);
    for (const auto& [label, page] : pages)
        _list->addEntry(label, Enabled, [this, page = page] {
            _page = page;
            _page->open(_viewHeight);
        });
    const unsigned titleRow = unsigned(_list->entries().size());
    _list->addEntry("Return to title", Enabled, [this, titleRow] { _ask(_toTitle.get(), titleRow); });
    _list->addEntry("Quit", Enabled, [this, titleRow] { _ask(_quit.get(), titleRow + 1); });
    _list->layout();
}

void PauseMenu::setCue(const Menu::Cue& cue)
{
    for (Menu* menu : {_list.get(), _toTitle.get(), _quit.get()}) menu->setCue(cue);
}

void PauseMenu::open(float viewHeight)
{
    // Whole units, so the text's pixels stay on the view's grid.
    const float left = std::floor((640 - float(_list->width())) / 2);
    // In the middle of the view, but never over the panel: the bars stay in sight.
    const float bottom = std::max(std::floor((viewHeight - float(_list->height())) / 2), layout.panelHeight);
    _list->setPosition(Vector3(left, bottom, z));
    while (_list->selected() != ResumeRow) _list->selectNext();
    _asking = nullptr;
    _page = nullptr;
    _viewHeight = viewHeight;
    _open = true;
}

void PauseMenu::close()
{
    _open = false;
    _asking = nullptr;
    _page = nullptr;
}

void PauseMenu::_ask(Menu* question, unsigned row)
{
    // Level with the row that asked, just right of the list, never lower than the list's foot
    // (over the panel); on No, so a slip keeps the battle.
    const Vector3& at = _list->frame().position;
    const float rowTop = at.y() + float(_list->height()) - _list->_vInset - float(row * _font->_lineHeight);
    const float bottom = std::max(at.y(), rowTop + question->_vInset - float(question->height()));
    question->setPosition(Vector3(at.x() + float(_list->width()), bottom, z + 0.01f));
    while (question->selected() != No) question->selectNext();
    _asking = question;
}

void PauseMenu::processInput()
{
    if (!_open) return;
    if (page())
        _page->processInput();
    else if (_asking)
        _asking->processInput();
    else
        _list->processInput();
}

bool PauseMenu::handleKey(const SDL_KeyboardEvent& key)
{
    return _open && page() && _page->handleKey(key);
}

void PauseMenu::render(zeph::Renderer* renderer) const
{
    if (!_open) return;
    if (page()) {
        _page->render(renderer);
        return;
    }
    _list->render(renderer);
    if (_asking) _asking->render(renderer);
}
