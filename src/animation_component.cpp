#include "animation_component.h"

void AnimationComponent::destroy() { _manager->removeComponent(entity()); }

void AnimationComponent::clone(zeph::EntityRef entity) { _manager->cloneComponent(this->entity(), entity); }

void AnimationComponent::_copyData(const AnimationComponent& base)
{
    _animation = base._animation ? base._animation->clone() : nullptr;
    _time = base._time;
}

void AnimationComponent::play(std::unique_ptr<Animation> next)
{
    if (std::unique_ptr<Animation> old = std::move(_animation)) {
        zeph::_Entity* entity = _entity();
        // One that never ran is started first, so that its end state and callbacks are right.
        if (_time == 0) {
            old->prepare();
            old->start(entity);
        }
        old->finish(entity);
    }
    _animation = std::move(next);
    _time = 0;
}

void AnimationComponentManager::update(uint64_t step)
{
    purge();
    // Callbacks may add components, which can rehash the map: walk a list taken first.
    _running.clear();
    for (AnimationComponent& comp : *this)
        if (comp.isAlive() && comp._animation) _running.push_back(&comp);

    for (AnimationComponent* comp : _running) {
        // Removed or emptied by a callback of an earlier animation in this update.
        if (!comp->isAlive() || !comp->_animation) continue;
        zeph::_Entity* entity = comp->_entity();
        const bool fresh = comp->_time == 0;
        comp->_time += step;
        const uint64_t time = comp->_time;
        // Held here while it runs, so that a callback that plays another animation on
        // this component (or destroys its entity) cannot destroy it under our feet.
        std::unique_ptr<Animation> anim = std::move(comp->_animation);
        if (fresh) {
            anim->prepare();
            anim->start(entity);
        }
        if (time >= anim->duration) {
            anim->finish(entity);
            continue; // destroyed here, after finish has returned
        }
        if (!comp->_animation) anim->update(time, entity);
        if (comp->_animation) {
            // A callback replaced it: end it as play() would have.
            if (comp->isAlive()) anim->finish(entity);
        } else {
            comp->_animation = std::move(anim);
        }
    }
}
