/*
 * Turns elapsed time into an entity's position, sprite or colour. AnimationComponentManager calls
 * prepare and start on an animation's first step, update while time remains, and finish at the
 * end. Moves, blinks and hits record the entity's state in start and compute from it afterwards,
 * so start has to come first. A Sequence forwards these calls to its children, giving each one a
 * time counted from that child's own start.
 */
#include "animation.h"

#include "zeph/ec/entity.h"
#include "zeph/ec/sprite_component.h"

namespace {

void run(const Animation::Callback& callback, zeph::_Entity* entity)
{
    if (callback) callback(entity);
}

zeph::Vector3 position(const zeph::_Entity* entity)
{
    return entity->transform.translation();
}

void setPosition(zeph::_Entity* entity, const zeph::Vector3& p) { entity->transform.translation() = p; }

void setSprite(zeph::_Entity* entity, zeph::Sprite* sprite)
{
    if (entity->sprite) entity->sprite->setSprite(sprite);
}

} // namespace

MoveAnim::MoveAnim(uint64_t length, const zeph::Vector3& target, bool isRelative)
    : Animation(length), relative(isRelative), to(target)
{
}

void MoveAnim::start(zeph::_Entity* entity)
{
    run(onStart, entity);
    // Read after onStart, so a position set by the callback is where the slide begins.
    from = position(entity);
}

void MoveAnim::update(uint64_t time, zeph::_Entity* entity)
{
    // A relative move by 50 from x = 100, a quarter of the way through, gives 100 * 0.75 + 150 *
    // 0.25 = 112.5. A zero duration makes f infinite or NaN; the comparison then fails and the end
    // point is used.
    const float f = static_cast<float>(time) / static_cast<float>(duration);
    if (f < 1.f)
        setPosition(entity, from * (1.f - f) + endPoint() * f);
    else
        setPosition(entity, endPoint());
}

void MoveAnim::finish(zeph::_Entity* entity)
{
    setPosition(entity, endPoint());
    run(onEnd, entity);
}

SwapSpriteAnim::SwapSpriteAnim(uint64_t step, zeph::Sprite* frames, unsigned frameCount)
    : Animation(step * frameCount), sprite(frames), count(frameCount)
{
}

std::unique_ptr<Animation> SwapSpriteAnim::clone() const
{
    auto copy = std::make_unique<SwapSpriteAnim>(*this);
    // Cuts the duration to whole periods: 100 with count 3 becomes 99.
    if (count != 0) copy->duration = count * (duration / count);
    return copy;
}

void SwapSpriteAnim::start(zeph::_Entity* entity)
{
    run(onStart, entity);
    oldSprite = entity->sprite ? entity->sprite->sprite() : nullptr;
}

void SwapSpriteAnim::update(uint64_t time, zeph::_Entity* entity)
{
    const uint64_t period = count != 0 ? duration / count : 0;
    // Without a period there is nothing to blink through: show the final state.
    const uint64_t k = period != 0 ? time / period : count;
    // With duration 400 and count 4 the period is 100, so time 250 gives k = 2 and the old sprite.
    setSprite(entity, k % 2 == 1 ? sprite : oldSprite);
}

void SwapSpriteAnim::finish(zeph::_Entity* entity) { setSprite(entity, count % 2 == 1 ? sprite : oldSprite); }

HitAnim::HitAnim(uint64_t step, float shake, const zeph::Vector4& flash, unsigned steps)
    : Animation(step * steps), tint(flash), amplitude(shake), count(steps)
{
}

void HitAnim::start(zeph::_Entity* entity)
{
    run(onStart, entity);
    from = position(entity);
    if (entity->sprite) oldColor = entity->sprite->color();
}

void HitAnim::update(uint64_t time, zeph::_Entity* entity)
{
    const uint64_t period = count != 0 ? duration / count : 0;
    const uint64_t k = period != 0 ? time / period : count;
    // Even steps: tinted and pushed right; odd ones: as it was and pushed left.
    const bool even = k % 2 == 0;
    setPosition(entity, from + zeph::Vector3(even ? amplitude : -amplitude, 0.f, 0.f));
    if (entity->sprite) entity->sprite->setColor(even ? tint : oldColor);
}

void HitAnim::finish(zeph::_Entity* entity)
{
    // Every push is measured from this same point, so the shake leaves no drift behind.
    setPosition(entity, from);
    if (entity->sprite) entity->sprite->setColor(oldColor);
    run(onEnd, entity);
}

std::unique_ptr<Animation> Sequence::clone() const
{
    auto copy = std::make_unique<Sequence>();
    copy->duration = duration;
    copy->onStart = onStart;
    copy->onEnd = onEnd;
    copy->children.reserve(children.size());
    for (const std::unique_ptr<Animation>& child : children)
        copy->children.push_back(child->clone());
    // A copy of a half-played sequence goes on from the same child.
    copy->offset = offset;
    copy->current = current;
    return copy;
}

void Sequence::prepare()
{
    duration = 0;
    for (const std::unique_ptr<Animation>& child : children) {
        // A nested sequence knows its length only after its own prepare, so this comes before the
        // sum.
        child->prepare();
        duration += child->duration;
    }
}

void Sequence::start(zeph::_Entity* entity)
{
    run(onStart, entity);
    offset = 0;
    current = 0;
    if (current < children.size()) children[current]->start(entity);
}

void Sequence::update(uint64_t time, zeph::_Entity* entity)
{
    // With children of 100 and 50, time 120 finishes the first, starts the second and updates it
    // at 20; offset then becomes 100.
    uint64_t local = time - offset;
    while (current < children.size() && local >= children[current]->duration) {
        Animation* child = children[current].get();
        child->finish(entity);
        local -= child->duration;
        ++current;
        if (current < children.size()) children[current]->start(entity);
    }
    if (current < children.size()) children[current]->update(local, entity);
    offset = time - local;
}

void Sequence::finish(zeph::_Entity* entity)
{
    // A time past the total makes the loop finish the children that are left, starting first those
    // not yet reached.
    update(duration + 1, entity);
    run(onEnd, entity);
}
