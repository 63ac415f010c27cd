#pragma once
// The battle's pause menu: Resume, Return to title and Quit, each of the last two behind a
// Yes/No beside it, drawn over the scene in the middle of the view.
#include <functional>
#include <memory>

#include "menu.h"

class PauseMenu {
public:
    using Action = std::function<void()>;
    // The owner resumes, leaves for the title or quits, once the menu has closed.
    PauseMenu(const zeph::Sprite* skin, Font* font, const MenuInputs* inputs, Action resume, Action toTitle,
              Action quit);

    // Opens on Resume, so a stray ok only resumes.
    void open(float viewHeight);
    void close();
    bool isOpen() const { return _open; }
    // Cancel in the list resumes; in a Yes/No it is No.
    void processInput();
    void render(zeph::Renderer* renderer) const;
    void setCue(const Menu::Cue& cue);

    const Menu& list() const { return *_list; }
    const Menu* confirmation() const { return _asking; }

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
    bool _open = false;
};
