#pragma once
// A page shown over a screen that takes the keys while it is open, such as the options or the
// controls. A menu that opens one hands it the frames, and the key events, until it closes.
#include <SDL.h>

namespace zeph {
class Renderer;
} // namespace zeph

class OverlayPage {
public:
    virtual ~OverlayPage() = default;
    // Opens centred in a view 640 units wide and viewHeight high.
    virtual void open(float viewHeight) = 0;
    virtual bool isOpen() const = 0;
    // Every frame while open, once the owner's inputs are updated; its cancel closes it.
    virtual void processInput() = 0;
    virtual void render(zeph::Renderer* renderer) const = 0;
    // A key event while open, before the keys every screen shares; true for one it took
    // (a page waiting for a key to bind takes them all).
    virtual bool handleKey(const SDL_KeyboardEvent&) { return false; }
    // Every frame the owner stands in the background instead of processInput(): what is pressed
    // meanwhile is not for the page.
    virtual void forgetKeys() {}
};
