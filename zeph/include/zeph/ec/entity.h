#pragma once
// Entity records and the counted handle that refers to them.
#include <cstdint>

#include "zeph/core/math.h"

namespace zeph {

class Component;
class EntityManager;
class SpriteComponent;

// One node of the entity tree. Records live in blocks owned by their manager and never
// move, so handles can be plain pointers with an intrusive count.
struct alignas(16) _Entity {
    enum Flags : uint32_t {
        Alive = 1u << 0,
        // Set at creation and cleared by the first world-transform update, which then
        // also seeds the previous world transform so a new entity is not blended with
        // a placement it never had.
        Unplaced = 1u << 1,
        // A destroyed record whose last handle went: it waits for reuse in its manager's list,
        // and a handle taken on it later must not release it again.
        Released = 1u << 2,
    };

    int weakRefCount = 0;
    EntityManager* manager = nullptr;
    uint32_t flags = 0;
    // Counts the entities that have had this record, so that what an earlier one left
    // behind is not taken for the current one's.
    uint32_t occupant = 0;
    _Entity* parent = nullptr;
    _Entity* firstChild = nullptr;
    _Entity* nextSibling = nullptr; // links the free list while the record is free
    char* name = nullptr;
    Transform transform{Matrix4::Zero()};
    Transform worldTransform{Matrix4::Zero()};
    Transform prevWorldTransform{Matrix4::Zero()};
    Component* firstComponent = nullptr;
    SpriteComponent* sprite = nullptr;

    bool isAlive() const { return (flags & Alive) != 0; }
    bool isReleased() const { return (flags & Released) != 0; }

    // Newest component first.
    void addComponent(Component* component);
    void removeComponent(Component* component);
    // Makes whatever linked to `from` in the component list link to `to` instead
    // (used when dense storage moves a component).
    void replaceComponent(Component* from, Component* to);
};

class EntityRef {
public:
    EntityRef() = default;
    explicit EntityRef(_Entity* entity) : _entity(entity)
    {
        if (_entity) ++_entity->weakRefCount;
    }
    EntityRef(const EntityRef& other) : EntityRef(other._entity) {}
    EntityRef(EntityRef&& other) noexcept : _entity(other._entity) { other._entity = nullptr; }
    EntityRef& operator=(const EntityRef& other);
    EntityRef& operator=(EntityRef&& other) noexcept;
    ~EntityRef() { reset(); }

    // Drops this handle's reference; the handle becomes empty.
    void reset();

    bool isValid() const { return _entity && _entity->isAlive(); }
    _Entity* _get() const { return _entity; }

    EntityRef parent() const;
    EntityRef firstChild() const;
    EntityRef nextSibling() const;

    const char* name() const;
    const Transform& transform() const;
    void setTransform(const Transform& transform);
    const Transform& worldTransform() const;
    const Transform& prevWorldTransform() const;

    friend bool operator==(const EntityRef& a, const EntityRef& b) { return a._entity == b._entity; }
    friend bool operator!=(const EntityRef& a, const EntityRef& b) { return a._entity != b._entity; }
    friend bool operator==(const _Entity* a, const EntityRef& b) { return a == b._entity; }
    friend bool operator==(const EntityRef& a, const _Entity* b) { return a._entity == b; }
    friend bool operator!=(const _Entity* a, const EntityRef& b) { return a != b._entity; }
    friend bool operator!=(const EntityRef& a, const _Entity* b) { return a._entity != b; }

private:
    _Entity* _entity = nullptr;
};

} // namespace zeph
