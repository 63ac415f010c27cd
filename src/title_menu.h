#pragma once
// The title's menu: Start, Continue, the pages it is given (options, controls) and Quit, in the
// menus' skin at the left of the picture. Continue is there for a saved run only (greyed out
// otherwise), and Start over a saved run asks Yes/No beside its row first.
#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "menu.h"
#include "pause_menu.h"

class OverlayPage;

class TitleMenu {
public:
    using Action = std::function<void()>;
    using Pages = PauseMenu::Pages;
    enum Row : unsigned { StartRow = 0, ContinueRow = 1 };

    // start plays a new run, resume the saved one, quit ends the game.
    TitleMenu(const zeph::Sprite* skin, Font* font, const MenuInputs* inputs, Action start, Action resume, Action quit);

    // The pages, each a row between Continue and Quit; none until some are given.
    void setPages(Pages pages);
    // Before the title shows: the level of the run saved, if one is. The cursor rests on
    // Continue when there is one, else on Start, so the first ok plays at once.
    void reset(std::optional<unsigned> savedLevel);
    // Puts the list in its place over a picture whose bottom edge is at pictureBottom, in a
    // view of that height.
    void place(float pictureBottom, float viewHeight);

    // Up and down move, ok takes the entry; in the Yes/No cancel is No. An open page takes
    // the keys instead.
    void processInput();
    // Key events go to an open page first; true for one it took.
    bool handleKey(const SDL_KeyboardEvent& key);
    void render(zeph::Renderer* renderer) const;
    void setCue(const Menu::Cue& cue);

    const Menu& list() const { return *_list; }
    // The Yes/No while Start asks, else null.
    const Menu* confirmation() const { return _asking ? _overwrite.get() : nullptr; }
    // What the Yes/No asks, while it shows; else empty.
    std::string question() const;
    // The page opened from the menu while it shows, else null.
    const OverlayPage* page() const;

    // Over the picture and its prompt, under the notes.
    static constexpr float z = 0.6f;

private:
    void _build();
    void _start();

    const zeph::Sprite* _skin;
    Font* _font;
    const MenuInputs* _inputs;
    Action _startAction, _resumeAction, _quitAction;
    Pages _pages;
    Menu::Cue _cue;
    std::unique_ptr<Menu> _list;
    std::unique_ptr<Menu> _overwrite;
    bool _asking = false;
    std::optional<unsigned> _savedLevel;
    OverlayPage* _page = nullptr; // the last page opened; shows while it says it is open
    float _viewHeight = 360;
};
