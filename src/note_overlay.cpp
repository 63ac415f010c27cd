/*
 * Draws a text in a skinned box sized to it, in a view 640 units wide. Both public methods measure
 * the text, place the box and pass its top-left corner to _render; nothing is kept between frames.
 * OverlayAssets loads font and skin before pointing its overlay at them, and that overlay is valid
 * only as long as the assets live.
 */
#include "note_overlay.h"

#include <json/value.h>

#include <cmath>

#include "font.h"
#include "frame.h"
#include "game.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/loader.h"

namespace {
constexpr float inset = 12;  // text to the box's edge, as in the message box
constexpr float margin = 8;  // box to the view's edge
} // namespace

float NoteOverlay::_boxWidth(const std::string& text) const
{
    return float(_font->textWidth(text)) + 2 * inset;
}

float NoteOverlay::_boxHeight() const
{
    return float(_font->_lineHeight) + 2 * inset;
}

void NoteOverlay::_render(zeph::Renderer* renderer, float left, float top, float width, const std::string& text) const
{
    if (!_font || !_skin) return;
    Frame box(_skin, zeph::Vector2(width, _boxHeight()));
    // Callers give the top edge, while a frame's position is its lower left corner, so the height
    // is taken off.
    box.position = zeph::Vector3(left, top - _boxHeight(), z);
    box.render(renderer);
    _font->render(renderer, zeph::Vector3(left + inset, top - inset - float(_font->_firstLineOffset), z + 0.01f),
                  zeph::Vector4(1, 1, 1, 1), text, 999999);
}

void NoteOverlay::renderCorner(zeph::Renderer* renderer, float viewHeight, const std::string& text) const
{
    if (!_font || text.empty()) return;
    const float width = _boxWidth(text);
    // A text 100 wide makes a box of 124, whose left edge is at 640 - 8 - 124 = 508.
    _render(renderer, 640 - margin - width, viewHeight - margin, width, text);
}

void NoteOverlay::renderCentre(zeph::Renderer* renderer, float viewHeight, const std::string& text) const
{
    if (!_font || text.empty()) return;
    const float width = _boxWidth(text);
    // Whole units, so the text's pixels stay on the view's grid.
    const float left = std::floor((640 - width) / 2);
    const float top = std::floor((viewHeight + _boxHeight()) / 2);
    _render(renderer, left, top, width, text);
}

OverlayAssets::OverlayAssets(Game* game)
{
    zeph::Renderer* renderer = game->renderer();
    const Json::Value& json = game->sys()->loader().loadJson(fontDescriptionFile);
    // JsonCpp cannot look up a name in an array or a number, so the type is tested first.
    const Json::Value& file = json.isObject() ? json["file"] : Json::Value::nullSingleton();
    zeph::Texture* texture = renderer->loadTexture(file.isString() ? file.asString() : std::string(), 0);
    font = std::make_unique<Font>(json, texture, game->log());
    font->_firstLineOffset = 12;
    // Nearest filtering, clamped both ways, as the battle screen loads its skin.
    skin = zeph::Sprite(renderer->loadTexture(skinPicture, 160), 3, 3,
                        zeph::Box2(zeph::Vector2(0, 0), zeph::Vector2(1, 1)));
    // The overlay points into this object's own members, which is why the struct must not be
    // copied.
    overlay = NoteOverlay(font.get(), &skin);
}

// Defined here because unique_ptr needs the complete Font to delete it, and the header only
// declares it.
OverlayAssets::~OverlayAssets() = default;
