#pragma once
// Shows a string at its entity's position, with the entity's bitmap font.
#include <string>

#include "zeph/core/math.h"
#include "zeph/ec/component_manager.h"

namespace zeph {
class Renderer;
}
class Font;

class TextComponent : public zeph::Component {
public:
    using Manager = zeph::ComponentManager<TextComponent>;

    TextComponent(zeph::_Entity* entity, Manager* manager) : Component(entity), _manager(manager) {}

    void destroy() override;
    void clone(zeph::EntityRef entity) override;
    void _copyData(const TextComponent& base);

    Font* font() const { return _font; }
    void setFont(Font* font) { _font = font; }
    const std::string& text() const { return _text; }
    void setText(const std::string& text) { _text = text; }
    const zeph::Vector4& color() const { return _color; }
    void setColor(const zeph::Vector4& color) { _color = color; }

    Font* _font = nullptr; // a component without a font draws nothing
    std::string _text;
    zeph::Vector4 _color{1.f, 1.f, 1.f, 1.f};

private:
    Manager* _manager;
};

class TextComponentManager : public zeph::ComponentManager<TextComponent> {
public:
    // Writes every live text at its entity's interpolated position; only the
    // translation counts, so text is never scaled, rotated or mirrored.
    void render(float interpolation, zeph::Renderer* renderer);
};
