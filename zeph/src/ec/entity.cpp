/*
 * Keeps each entity's linked list of components and implements the counted handle through which
 * callers reach an entity record. A handle's count in weakRefCount does not keep the entity alive;
 * it only keeps a destroyed record from being recycled. When the last handle to such a record
 * goes, reset() passes the record back to its manager. The accessors assert that the handle is
 * valid before they follow it.
 */
#include "zeph/ec/entity.h"

#include "zeph/core/assert.h"
#include "zeph/ec/component_manager.h"
#include "zeph/ec/entity_manager.h"

namespace zeph {

void _Entity::addComponent(Component* component)
{
    // Pushing at the front needs no walk and no special case for an empty list.
    component->_nextComponent = firstComponent;
    firstComponent = component;
}

void _Entity::removeComponent(Component* component)
{
    if (firstComponent == component) {
        firstComponent = component->_nextComponent;
    } else {
        // The list is singly linked, so the predecessor has to be searched for; a null result
        // means the component was not in this list.
        Component* prev = firstComponent;
        while (prev && prev->_nextComponent != component) prev = prev->_nextComponent;
        ZEPH_ASSERT(prev);
        prev->_nextComponent = component->_nextComponent;
    }
    component->_nextComponent = nullptr;
}

void _Entity::replaceComponent(Component* from, Component* to)
{
    // link is the address of the pointer that leads to the current component, so the head and a
    // middle element are replaced by the same store. to->_nextComponent is left as it is and must
    // already lead to the rest of the list.
    Component** link = &firstComponent;
    while (*link && *link != from) link = &(*link)->_nextComponent;
    ZEPH_ASSERT(*link == from);
    *link = to;
}

EntityRef& EntityRef::operator=(const EntityRef& other)
{
    // Count the new record before releasing the old one: they may be the same.
    _Entity* entity = other._entity;
    if (entity) ++entity->weakRefCount;
    reset();
    _entity = entity;
    return *this;
}

EntityRef& EntityRef::operator=(EntityRef&& other) noexcept
{
    if (this != &other) {
        // The count moves along with the pointer, so weakRefCount stays unchanged for the record
        // taken over.
        reset();
        _entity = other._entity;
        other._entity = nullptr;
    }
    return *this;
}

void EntityRef::reset()
{
    _Entity* entity = _entity;
    if (!entity) return;
    // Cleared before the count drops, so this handle no longer names the record when the manager
    // takes it back.
    _entity = nullptr;
    // A live record stays put when its last handle goes; only a destroyed one is released,
    // and only once.
    if (--entity->weakRefCount == 0 && !entity->isAlive() && !entity->isReleased())
        entity->manager->_releaseEntity(entity);
}

EntityRef EntityRef::parent() const
{
    ZEPH_ASSERT(isValid());
    return EntityRef(_entity->parent);
}

EntityRef EntityRef::firstChild() const
{
    ZEPH_ASSERT(isValid());
    return EntityRef(_entity->firstChild);
}

EntityRef EntityRef::nextSibling() const
{
    ZEPH_ASSERT(isValid());
    return EntityRef(_entity->nextSibling);
}

const char* EntityRef::name() const
{
    ZEPH_ASSERT(isValid());
    return _entity->name;
}

const Transform& EntityRef::transform() const
{
    ZEPH_ASSERT(isValid());
    return _entity->transform;
}

void EntityRef::setTransform(const Transform& transform)
{
    ZEPH_ASSERT(isValid());
    _entity->transform = transform;
}

const Transform& EntityRef::worldTransform() const
{
    ZEPH_ASSERT(isValid());
    return _entity->worldTransform;
}

const Transform& EntityRef::prevWorldTransform() const
{
    ZEPH_ASSERT(isValid());
    return _entity->prevWorldTransform;
}

} // namespace zeph
