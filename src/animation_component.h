#pragma once
// The one animation an entity runs at a time, and the manager that advances them all.
#include <cstdint>
#include <memory>
#include <vector>

#include "animation.h"
#include "zeph/ec/component_manager.h"

class AnimationComponent : public zeph::Component {
public:
    using Manager = zeph::ComponentManager<AnimationComponent>;

    AnimationComponent(zeph::_Entity* entity, Manager* manager) : Component(entity), _manager(manager) {}

    void destroy() override;
    void clone(zeph::EntityRef entity) override;
    void _copyData(const AnimationComponent& base);

    // A running animation jumps to its end first; the new one
    // starts at the next manager update.
    void play(std::unique_ptr<Animation> animation);

    Animation* animation() const { return _animation.get(); }
    uint64_t time() const { return _time; }

    std::unique_ptr<Animation> _animation;
    uint64_t _time = 0; // since the animation was set; 0 until it has started

private:
    Manager* _manager;
};

class AnimationComponentManager : public zeph::ComponentManager<AnimationComponent> {
public:
    // Advances every running animation by `step` nanoseconds.
    void update(uint64_t step);

private:
    std::vector<AnimationComponent*> _running; // keeps its capacity between updates
};
