#pragma once
// The battle's pause menu: Resume, the pages it opens (options, controls), Return to title and
// Quit, each of the last two behind a Yes/No beside it, drawn over the scene in the middle of the view.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "menu.h"
#include "overlay_page.h"

class PauseMenu {
public:
    using Action = std::function<void()>;
    using Pages = std::vector<std::pair<std::string, OverlayPage*>>;
    // The owner resumes, leaves for the title or quits, once the menu has closed. Each page is
    // a row after Resume; it opens over the menu, which takes the keys again once it closes.
    PauseMenu(const zeph::Sprite* skin, Font* font, const MenuInputs* inputs, Action resume, Action toTitle,
              Action quit, Pages pages = {});

    // Opens on Resume, so a stray ok only resumes.
    void open(float viewHeight);
    void close();
    bool isOpen() const { return _open; }
    // Cancel in the list resumes; in a Yes/No it is No. An open page takes the keys instead.
    void processInput();
    // Key events go to an open page first; true for one it took.
    bool handleKey(const SDL_KeyboardEvent& key);
    // In the background: an open page forgets the keys pressed meanwhile.
    void forgetKeys()
    {
        if (page()) _page->forgetKeys();
    }
    void render(zeph::Renderer* renderer) const;
    void setCue(const Menu::Cue& cue);

    const Menu& list() const { return *_list; }
    const Menu* confirmation() const { return _asking; }
    // The page opened from the menu while it shows, else null.
    const OverlayPage* page() const { return _page && _page->isOpen() ? _page : nullptr; }

    // In front of the scene, its messages and the notes.
    static constexpr float z = 0.98f;

private:
    // Asks Yes/No beside the list's row; Yes runs the action.
    void _ask(Menu* question, unsigned row);

    Font* _font;
    std::unique_ptr<Menu> _list;
    std::unique_ptr<Menu> _toTitle;
    std::unique_ptr<Menu> _quit;
    Menu* _asking = nullptr;
    OverlayPage* _page = nullptr; // the last page opened; shows while it says it is open
    float _viewHeight = 0;
    bool _open = false;
};
