#pragma once
// Changes of an entity over a fixed time: moves, sprite blinking, and sequences of both.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zeph/core/math.h"

namespace zeph {
struct _Entity;
class Sprite;
} // namespace zeph

// Times are nanoseconds since the animation started.
struct alignas(16) Animation {
    using Callback = std::function<void(zeph::_Entity*)>;

    explicit Animation(uint64_t length = 0) : duration(length) {}
    virtual ~Animation() = default;

    virtual std::unique_ptr<Animation> clone() const = 0;
    virtual void prepare() {}
    virtual void start(zeph::_Entity* entity) = 0;
    // Applies the state at `time`, with 0 < time < duration.
    virtual void update(uint64_t time, zeph::_Entity* entity) = 0;
    // Applies the final state; called once, at the end or when replaced.
    virtual void finish(zeph::_Entity* entity) = 0;

    uint64_t duration;
    Callback onStart;
    Callback onEnd;

protected:
    Animation(const Animation&) = default;
    Animation& operator=(const Animation&) = default;
};

// Slides the entity from where it is when started to `to` (or by `to` when relative).
struct alignas(16) MoveAnim : Animation {
    MoveAnim(uint64_t duration, const zeph::Vector3& to, bool relative);

    std::unique_ptr<Animation> clone() const override { return std::make_unique<MoveAnim>(*this); }
    void start(zeph::_Entity* entity) override;
    void update(uint64_t time, zeph::_Entity* entity) override;
    void finish(zeph::_Entity* entity) override;

    zeph::Vector3 endPoint() const { return relative ? zeph::Vector3(from + to) : to; }

    uint32_t relative;
    zeph::Vector3 from{0.f, 0.f, 0.f};
    zeph::Vector3 to;
};

// Blinks the entity's sprite: old sprite on even half-periods, `sprite` on odd ones.
struct alignas(16) SwapSpriteAnim : Animation {
    SwapSpriteAnim(uint64_t step, zeph::Sprite* sprite, unsigned count);

    std::unique_ptr<Animation> clone() const override;
    void start(zeph::_Entity* entity) override;
    void update(uint64_t time, zeph::_Entity* entity) override;
    void finish(zeph::_Entity* entity) override;

    zeph::Sprite* sprite;
    zeph::Sprite* oldSprite = nullptr;
    unsigned count;
};

// A struck character's reaction: it shakes sideways by `amplitude` and flickers between `tint`
// and its own colour, one change per `step`, then stands where and as it was.
struct alignas(16) HitAnim : Animation {
    HitAnim(uint64_t step, float amplitude, const zeph::Vector4& tint, unsigned count);

    std::unique_ptr<Animation> clone() const override { return std::make_unique<HitAnim>(*this); }
    void start(zeph::_Entity* entity) override;
    void update(uint64_t time, zeph::_Entity* entity) override;
    void finish(zeph::_Entity* entity) override;

    zeph::Vector4 tint;
    zeph::Vector4 oldColor{1.f, 1.f, 1.f, 1.f};
    zeph::Vector3 from{0.f, 0.f, 0.f};
    float amplitude;
    unsigned count;
};

// Plays its children one after another; owns them.
struct alignas(16) Sequence : Animation {
    Sequence() = default;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    std::unique_ptr<Animation> clone() const override;
    void prepare() override;
    void start(zeph::_Entity* entity) override;
    void update(uint64_t time, zeph::_Entity* entity) override;
    void finish(zeph::_Entity* entity) override;

    std::vector<std::unique_ptr<Animation>> children;
    uint64_t offset = 0;  // time at which the current child started
    size_t current = 0;   // index of the child now playing; children.size() when all are done
};
