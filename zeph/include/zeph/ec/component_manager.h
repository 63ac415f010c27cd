#pragma once
// Components and the two manager templates that store them.
//
// A component type T used with either manager derives from zeph::Component and provides
//   T(_Entity* entity, DenseComponentManager<T>* or ComponentManager<T>* manager)
//                                   construction for an entity (alive, default data);
//   void _copyData(const T& base)   copies what a clone takes over.
// A type stored densely is also move-constructible (removal moves the last component
// into the hole) and provides the static accessors of its per-entity slot:
// T* _getEntityComponent(_Entity*) and void _setEntityComponent(_Entity*, T*).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "zeph/core/assert.h"
#include "zeph/ec/entity.h"

namespace zeph {

template <class T> class DenseComponentManager;
template <class T> class ComponentManager;

class Component {
public:
    explicit Component(_Entity* entity) : _entityRecord(entity), _occupant(entity ? entity->occupant : 0) {}
    virtual ~Component() = default;
    // Removes this component from its manager, which also unlinks it from its entity.
    virtual void destroy() = 0;
    // Gives `entity` a new component of this type in the same manager, with this one's data.
    virtual void clone(EntityRef entity) = 0;

    bool isAlive() const { return _alive; }
    _Entity* _entity() const { return _entityRecord; }
    EntityRef entity() const { return EntityRef(_entityRecord); }
    Component* _next() const { return _nextComponent; }

protected:
    Component(const Component&) = default;
    Component(Component&&) = default;
    Component& operator=(const Component&) = default;
    Component& operator=(Component&&) = default;

private:
    friend struct _Entity;
    template <class> friend class DenseComponentManager;
    template <class> friend class ComponentManager;

    bool _alive = true;
    _Entity* _entityRecord;
    uint32_t _occupant;  // which of the record's entities this component was made for
    Component* _nextComponent = nullptr;
};

// Components kept contiguously in fixed blocks; each entity points at its own through a
// slot in its record. Removal moves the last component into the hole, so indices change
// while slots and component lists stay right.
template <class T>
class DenseComponentManager {
public:
    using Component = T;

    class Iterator {
    public:
        Iterator(DenseComponentManager* manager, unsigned index) : _manager(manager), _index(index) {}
        T& operator*() const
        {
            ZEPH_ASSERT(_index < _manager->nComponents());
            return *_manager->componentAt(_index);
        }
        T* operator->() const { return &**this; }
        Iterator& operator++() { ++_index; return *this; }
        bool operator==(const Iterator& other) const { return _index == other._index; }
        bool operator!=(const Iterator& other) const { return _index != other._index; }

    private:
        DenseComponentManager* _manager;
        unsigned _index;
    };

    explicit DenseComponentManager(unsigned blockSize) : _blockSize(blockSize)
    {
        ZEPH_ASSERT(blockSize > 0);
    }
    DenseComponentManager(const DenseComponentManager&) = delete;
    DenseComponentManager& operator=(const DenseComponentManager&) = delete;

    ~DenseComponentManager()
    {
        // From the top down, so nothing moves.
        while (_nComponents > 0)
            removeComponent(EntityRef(componentAt(_nComponents - 1)->_entity()));
        for (T* block : _blocks)
            ::operator delete(block, std::align_val_t(_alignment));
    }

    unsigned nComponents() const { return _nComponents; }
    unsigned blockSize() const { return _blockSize; }
    size_t nBlocks() const { return _blocks.size(); }

    T* componentAt(unsigned index)
    {
        const size_t block = index / _blockSize;
        ZEPH_ASSERT(block <= _blocks.size());
        if (block == _blocks.size())
            _blocks.push_back(static_cast<T*>(
                ::operator new(sizeof(T) * _blockSize, std::align_val_t(_alignment))));
        return _blocks[block] + index % _blockSize;
    }

    T* addComponent(EntityRef entity)
    {
        ZEPH_ASSERT(entity.isValid());
        ZEPH_ASSERT(Component::_getEntityComponent(entity._get()) == nullptr);
        _Entity* record = entity._get();
        T* comp = new (componentAt(_nComponents)) T(record, static_cast<DenseComponentManager*>(this));
        record->addComponent(comp);
        ++_nComponents;
        T::_setEntityComponent(record, comp);
        return comp;
    }

    void removeComponent(EntityRef entity)
    {
        _Entity* record = entity._get();
        T* comp = record ? T::_getEntityComponent(record) : nullptr;
        ZEPH_ASSERT(comp && comp->_entity() == entity);
        --_nComponents;
        T::_setEntityComponent(record, nullptr);
        record->removeComponent(comp);
        comp->~T();

        T* last = componentAt(_nComponents);
        if (last != comp) {
            new (comp) T(std::move(*last));
            last->~T();
            _Entity* lastEntity = comp->_entity();
            T::_setEntityComponent(lastEntity, comp);
            lastEntity->replaceComponent(last, comp);
        }
    }

    T* get(EntityRef entity) const
    {
        return entity._get() ? T::_getEntityComponent(entity._get()) : nullptr;
    }

    void cloneComponent(EntityRef base, EntityRef entity)
    {
        T* from = get(base);
        ZEPH_ASSERT(from);
        T* to = addComponent(entity);
        to->_copyData(*from);
    }

    Iterator begin() { return Iterator(this, 0); }
    Iterator end() { return Iterator(this, _nComponents); }

    // The components block by block, for per-frame passes that walk them all without the
    // iterator's index arithmetic: block b of nUsedBlocks() holds [blockBegin(b), blockEnd(b)).
    size_t nUsedBlocks() const { return (size_t(_nComponents) + _blockSize - 1) / _blockSize; }
    T* blockBegin(size_t b) const { return _blocks[b]; }
    T* blockEnd(size_t b) const
    {
        return _blocks[b] + std::min<size_t>(_blockSize, size_t(_nComponents) - b * _blockSize);
    }

private:
    static constexpr size_t _alignment = std::max<size_t>(alignof(T), 16);

    unsigned _blockSize;
    unsigned _nComponents = 0;
    std::vector<T*> _blocks;
};

// Components kept in a hash map keyed by entity record. Removal only marks a component
// dead; dead entries are erased by purge(), which each per-frame pass calls first, so a
// removal never disturbs an iteration in progress. (An insertion may rehash the map:
// do not add components of a type while iterating its manager.)
template <class T>
class ComponentManager {
    using Map = std::unordered_map<_Entity*, T, std::hash<_Entity*>, std::equal_to<_Entity*>,
                                   Eigen::aligned_allocator<std::pair<_Entity* const, T>>>;

public:
    // Walks the stored components, dead ones included (test isAlive()).
    class Iterator {
    public:
        explicit Iterator(typename Map::iterator it) : _it(it) {}
        T& operator*() const { return _it->second; }
        T* operator->() const { return &_it->second; }
        Iterator& operator++() { ++_it; return *this; }
        bool operator==(const Iterator& other) const { return _it == other._it; }
        bool operator!=(const Iterator& other) const { return _it != other._it; }

    private:
        typename Map::iterator _it;
    };

    ComponentManager() = default;
    ComponentManager(const ComponentManager&) = delete;
    ComponentManager& operator=(const ComponentManager&) = delete;

    // Unlinks the live components, so entities that outlive the manager do not keep
    // pointers into freed nodes.
    ~ComponentManager()
    {
        for (auto& entry : _components) {
            T& comp = entry.second;
            if (comp._alive) comp._entity()->removeComponent(&comp);
        }
    }

    T* addComponent(EntityRef entity)
    {
        ZEPH_ASSERT(entity.isValid());
        _Entity* record = entity._get();
        auto it = _components.find(record);
        ZEPH_ASSERT(it == _components.end() || !it->second._alive);
        T* comp;
        if (it == _components.end())
            comp = &_components.emplace(std::piecewise_construct, std::forward_as_tuple(record),
                                        std::forward_as_tuple(record, this))
                        .first->second;
        else {
            // Rebuilt in place: the node, and so the address, stays.
            comp = &it->second;
            comp->~T();
            comp = new (comp) T(record, this);
        }
        record->addComponent(comp);
        return comp;
    }

    void removeComponent(EntityRef entity)
    {
        ZEPH_ASSERT(entity.isValid());
        auto it = _components.find(entity._get());
        ZEPH_ASSERT(it != _components.end());
        T& comp = it->second;
        // A second removal finds it missing from the entity's list and fails there.
        entity._get()->removeComponent(&comp);
        comp._alive = false;
    }

    // Also returns a removed component until the next purge, but never one an earlier entity
    // of the same record left behind.
    T* get(EntityRef entity)
    {
        auto it = _components.find(entity._get());
        if (it == _components.end() || it->second._occupant != entity._get()->occupant) return nullptr;
        return &it->second;
    }

    void cloneComponent(EntityRef base, EntityRef entity)
    {
        T* from = get(base);
        ZEPH_ASSERT(from);
        T* to = addComponent(entity);
        to->_copyData(*from);
    }

    void purge()
    {
        // Collect first: destroying a component may run code that touches this manager.
        _dead.clear();
        for (auto& entry : _components)
            if (!entry.second._alive) _dead.push_back(entry.first);
        for (_Entity* record : _dead) {
            auto it = _components.find(record);
            if (it != _components.end() && !it->second._alive) _components.erase(it);
        }
        _dead.clear();
    }

    size_t size() const { return _components.size(); }
    Iterator begin() { return Iterator(_components.begin()); }
    Iterator end() { return Iterator(_components.end()); }

private:
    Map _components;
    std::vector<_Entity*> _dead; // keeps its capacity between purges
};

} // namespace zeph
