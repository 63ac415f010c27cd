#pragma once
// Short texts drawn over a screen in front of everything else, each in a small box of the
// menus' skin: a note in the top-right corner, or a word in the middle of the view.
#include <memory>
#include <string>

#include "zeph/ec/sprite.h"

namespace zeph {
class Renderer;
} // namespace zeph
class Font;
class Game;

class NoteOverlay {
public:
    NoteOverlay(const Font* font, const zeph::Sprite* skin) : _font(font), _skin(skin) {}

    void renderCorner(zeph::Renderer* renderer, float viewHeight, const std::string& text) const;
    void renderCentre(zeph::Renderer* renderer, float viewHeight, const std::string& text) const;

    // The box's z; its text lies just in front.
    static constexpr float z = 0.97f;

private:
    void _render(zeph::Renderer* renderer, float left, float top, float width, const std::string& text) const;
    float _boxWidth(const std::string& text) const;
    float _boxHeight() const;

    const Font* _font;
    const zeph::Sprite* _skin;
};

// The game font as the screens draw it, and the skin of its boxes, loaded from the data
// directory; for a screen without fonts of its own.
struct OverlayAssets {
    explicit OverlayAssets(Game* game);
    OverlayAssets(const OverlayAssets&) = delete;
    OverlayAssets& operator=(const OverlayAssets&) = delete;
    ~OverlayAssets();

    // The picture of the boxes' skin, in the data directory.
    static constexpr const char* skinPicture = "menu.png";

    std::unique_ptr<Font> font;
    zeph::Sprite skin;
    NoteOverlay overlay{nullptr, nullptr};
};
