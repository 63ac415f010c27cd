/*
 * Allocates entity records in blocks, recycles them, and maintains the entity tree and its world
 * transforms. A destroyed record is a zombie while handles still count it, then joins the released
 * list, which becomes the free list once that one runs out. nextSibling links the free list, the
 * released list and the children of a parent alike, so a record may be in only one of them at a
 * time. Transforms reach an entity only by way of the root, in updateWorldTransform().
 */
#include "zeph/ec/entity_manager.h"

#include <cstring>

#include "zeph/core/assert.h"
#include "zeph/ec/component_manager.h"

namespace zeph {

EntityManager::EntityManager(const Logger& log, size_t blockSize) : _log(log), _blockSize(blockSize)
{
    ZEPH_ASSERT(blockSize > 0);
    // The empty parent handle leaves the root outside every child list.
    _root = createEntity(EntityRef(), "__root__");
}

EntityManager::~EntityManager()
{
    // Dropping the handle writes to the record's count, so it must happen while the blocks exist.
    // The root is still alive and is therefore not released; the loop below frees its name with
    // those of the other live entities. Destroyed records hold a null name, which delete[]
    // accepts.
    _root.reset();
    for (auto& block : _blocks)
        for (size_t i = 0; i < _blockSize; ++i) delete[] block[i].name;
}

void EntityManager::_addBlock()
{
    std::unique_ptr<_Entity[]> block(new _Entity[_blockSize]);
    // With a block size of 4 the chain is 0, 1, 2, 3 and then the old free list. With a size of 1
    // this loop does nothing and record 0 is both first and last.
    for (size_t i = 0; i + 1 < _blockSize; ++i) block[i].nextSibling = &block[i + 1];
    block[_blockSize - 1].nextSibling = _firstFree;
    _firstFree = &block[0];
    _blocks.push_back(std::move(block));
}

EntityRef EntityManager::createEntity(EntityRef parent, const char* name)
{
    if (!name) name = "";
    const size_t length = std::strlen(name);
    // The name is copied before a record is taken, so a failed allocation here cannot lose a
    // record from the free list.
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), name, length + 1);

    _Entity* entity = nullptr;
    while (!entity) {
        if (!_firstFree) {
            if (_firstReleased) {
                // The whole released list takes over at once, and a new block is added only when
                // both lists are empty.
                _firstFree = _firstReleased;
                _firstReleased = nullptr;
            } else {
                _addBlock();
            }
        }
        _Entity* candidate = _firstFree;
        _firstFree = candidate->nextSibling;
        if (candidate->weakRefCount != 0) {
            // Released, then referenced again (through a component it left behind): a zombie
            // until that handle goes, which releases it anew.
            ZEPH_ASSERT(candidate->isReleased());
            // With neither Alive nor Released set, the record meets the test in
            // EntityRef::reset(), so its last handle releases it again. _nZombies goes up to match
            // the decrement that release will make.
            candidate->flags = 0;
            candidate->nextSibling = nullptr;
            ++_nZombies;
            continue;
        }
        entity = candidate;
    }
    ZEPH_ASSERT(entity->flags == 0 || entity->flags == _Entity::Released);

    // Unplaced marks an entity whose world transform has not been computed yet, which
    // _updateWorldTransform() treats apart.
    entity->flags = _Entity::Alive | _Entity::Unplaced;
    ++entity->occupant;
    entity->manager = this;
    entity->nextSibling = nullptr;
    entity->transform.setIdentity();
    entity->worldTransform.setIdentity();
    entity->prevWorldTransform.setIdentity();
    entity->name = copy.release();
    ++_nEntities;

    // Without a valid parent the entity stays outside the tree. Otherwise it goes to the front of
    // the child list, so the newest child is visited first.
    if (parent.isValid()) {
        _Entity* child = entity;
        ZEPH_ASSERT(!child->parent && !child->nextSibling);
        _Entity* p = parent._get();
        child->parent = p;
        child->nextSibling = p->firstChild;
        p->firstChild = child;
    }
    return EntityRef(entity);
}

void EntityManager::destroyEntity(EntityRef entity)
{
    ZEPH_ASSERT(entity.isValid() && entity != _root);
    _Entity* record = entity._get();

    // Each destroyed child unlinks itself and loses its sibling link, so the first child is read
    // anew each time instead of stepping from one sibling to the next.
    for (EntityRef child = entity.firstChild(); child.isValid(); child = entity.firstChild())
        destroyEntity(child);

    for (Component* comp = record->firstComponent; comp;) {
        // Read before destroy(), after which the component may no longer exist.
        Component* next = comp->_next();
        comp->destroy();
        comp = next;
    }

    // An entity created outside the tree has no parent list to leave.
    if (record->parent) _removeFromParent(record);

    delete[] record->name;

    record->flags = 0;
    record->parent = nullptr;
    record->firstChild = nullptr;
    record->nextSibling = nullptr;
    record->name = nullptr;
    record->transform.matrix().setZero();
    record->worldTransform.matrix().setZero();
    record->prevWorldTransform.matrix().setZero();
    record->firstComponent = nullptr;
    record->sprite = nullptr;

    --_nEntities;
    ++_nZombies;
    // Must come last: if this is the final handle, reset() calls _releaseEntity(), which needs the
    // flags cleared and the zombie counted, and which reuses nextSibling for the released list.
    entity.reset();
}

void EntityManager::_removeFromParent(_Entity* child)
{
    ZEPH_ASSERT(child->parent);
    _Entity* e = child->parent->firstChild;
    ZEPH_ASSERT(e);
    if (e == child) {
        child->parent->firstChild = child->nextSibling;
    } else {
        while (e && e->nextSibling != child) e = e->nextSibling;
        // Reaching the end of the list would mean that the parent does not list this child.
        ZEPH_ASSERT(e);
        e->nextSibling = child->nextSibling;
    }
    child->parent = nullptr;
    child->nextSibling = nullptr;
}

void EntityManager::_releaseEntity(_Entity* entity)
{
    ZEPH_ASSERT(entity->weakRefCount == 0 && !entity->isAlive() && !entity->isReleased());
    ZEPH_ASSERT(_nZombies > 0);
    entity->flags = _Entity::Released;
    --_nZombies;
    entity->nextSibling = _firstReleased;
    _firstReleased = entity;
}

void EntityManager::updateWorldTransform()
{
    _updateWorldTransform(_root._get(), Transform::Identity());
}

void EntityManager::_updateWorldTransform(_Entity* entity, const Transform& parentWorld)
{
    // A new entity has no earlier position, so both transforms get the same value and blending
    // between them does not slide it in from the identity. Placed at x = 3 under a parent at 10,
    // it gets 13 for both; moved to 5, the next update gives 13 as previous and 15 as current.
    if (entity->flags & _Entity::Unplaced) {
        entity->worldTransform = parentWorld * entity->transform;
        entity->prevWorldTransform = entity->worldTransform;
        entity->flags &= ~uint32_t(_Entity::Unplaced);
    } else {
        // The old value must be saved before the next line overwrites it.
        entity->prevWorldTransform = entity->worldTransform;
        entity->worldTransform = parentWorld * entity->transform;
    }
    for (_Entity* child = entity->firstChild; child; child = child->nextSibling)
        _updateWorldTransform(child, entity->worldTransform);
}

} // namespace zeph
