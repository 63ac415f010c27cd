/*
 * Draws each live text that has a font at a position blended between its entity's previous and
 * current world transforms, so it moves smoothly between updates. Cloning and removing a component
 * go through its manager.
 */
#include "text_component.h"

#include "font.h"

void TextComponent::destroy() { _manager->removeComponent(entity()); }

void TextComponent::clone(zeph::EntityRef entity) { _manager->cloneComponent(this->entity(), entity); }

// Copies the look only: _manager stays this component's own, and both components then point to the
// same font.
void TextComponent::_copyData(const TextComponent& base)
{
    _font = base._font;
    _text = base._text;
    _color = base._color;
}

void TextComponentManager::render(float interpolation, zeph::Renderer* renderer)
{
    purge();
    for (TextComponent& text : *this) {
        if (!text.isAlive() || !text._font) continue;
        const zeph::_Entity* entity = text._entity();
        // The translation column of the entry-by-entry blend of the two world transforms.
        const zeph::Vector3 position = zeph::blendEntries(entity->prevWorldTransform.translation(),
                                                          entity->worldTransform.translation(), interpolation);
        text._font->render(renderer, position, text._color, text._text, Font::noWrap);
    }
}
