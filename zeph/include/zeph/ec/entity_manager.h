#pragma once
// Owner of one screen's entity records and of the tree they form.
#include <cstddef>
#include <memory>
#include <vector>

#include "zeph/core/log.h"
#include "zeph/ec/entity.h"

namespace zeph {

class EntityManager {
public:
    EntityManager(const Logger& log, size_t blockSize);
    // Live entities are not destroyed one by one: destroy the component managers first.
    ~EntityManager();
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    EntityRef root() const { return _root; }
    // A new child becomes the parent's first child. An invalid parent gives an entity
    // outside the tree.
    EntityRef createEntity(EntityRef parent, const char* name);
    // Destroys the entity, its whole subtree and every component attached to them.
    void destroyEntity(EntityRef entity);
    // Depth first from the root; keeps each entity's previous world transform.
    void updateWorldTransform();

    size_t nEntities() const { return _nEntities; }
    size_t nZombies() const { return _nZombies; }
    size_t nBlocks() const { return _blocks.size(); }
    size_t blockSize() const { return _blockSize; }

    // Called by the last handle of a destroyed record.
    void _releaseEntity(_Entity* entity);

private:
    void _removeFromParent(_Entity* child);
    void _addBlock();
    void _updateWorldTransform(_Entity* entity, const Transform& parentWorld);

    Logger _log;
    EntityRef _root;
    _Entity* _firstFree = nullptr;
    // Released records wait here until the never-used ones run out, so a record is
    // reused as late as possible (map-stored components keep dead entries keyed by
    // record until their manager's next purge).
    _Entity* _firstReleased = nullptr;
    size_t _blockSize;
    size_t _nEntities = 0;
    size_t _nZombies = 0;
    std::vector<std::unique_ptr<_Entity[]>> _blocks;
};

} // namespace zeph
