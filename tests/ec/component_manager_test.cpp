/*
 * Tests two ways of storing components on entities: a dense array that fills a removed slot with
 * its last element, and a map that keeps removed components as dead entries until a purge. Dot and
 * Tag are the sample components; each entity chains its components from firstComponent, and the
 * tests compare that chain with what the managers report. Misuse is checked by the exact text of
 * the failed assertion, so rewording a condition in the managers breaks these tests. The Dot slot
 * table is static and outlives a test, so it has to be cleared before entities are made.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zeph/ec/component_manager.h"
#include "zeph/ec/entity_manager.h"
#include "support/assertion_text.h"

using namespace zeph;

namespace {

using vorn_test::failedAssertion;

LogDispatcher dispatcher;
Logger ecLog("ec", &dispatcher, Trace);

bool aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

// A densely stored component; its per-entity slot lives in a side table so the test
// does not borrow the sprite slot.
struct Dot : Component {
    Dot(_Entity* entity, DenseComponentManager<Dot>* owner) : Component(entity), manager(owner) {}
    // Removal goes through the owning manager, which unlinks the component from its entity as well
    // as giving up the storage.
    void destroy() override { manager->removeComponent(entity()); }
    void clone(EntityRef to) override { manager->cloneComponent(entity(), to); }
    // Copies the payload alone; the entity and manager of the destination stay as its constructor
    // set them.
    void _copyData(const Dot& base) { value = base.value; }

    // One table for the whole process, keyed by record address and shared by all dense managers of
    // Dot.
    static std::unordered_map<_Entity*, Dot*>& slots()
    {
        static std::unordered_map<_Entity*, Dot*> table;
        return table;
    }
    static Dot* _getEntityComponent(_Entity* entity)
    {
        // Looks up with find, not operator[], so asking about an entity without a Dot adds no
        // entry. A missing entry and a stored null both read as no component.
        auto it = slots().find(entity);
        return it == slots().end() ? nullptr : it->second;
    }
    static void _setEntityComponent(_Entity* entity, Dot* dot) { slots()[entity] = dot; }

    DenseComponentManager<Dot>* manager;
    Vector4 value = Vector4::Zero();
};

// A map-stored component.
struct Tag : Component {
    Tag(_Entity* entity, ComponentManager<Tag>* owner) : Component(entity), manager(owner) {}
    void destroy() override { manager->removeComponent(entity()); }
    void clone(EntityRef to) override { manager->cloneComponent(entity(), to); }
    // The owned pointer is left out, so a clone does not add to its use count.
    void _copyData(const Tag& base) { text = base.text; color = base.color; }

    ComponentManager<Tag>* manager;
    std::string text;
    Vector4 color = Vector4::Ones();
    std::shared_ptr<int> owned; // shows when a component is destroyed
};

// Follows the links from the head of the entity's list. A newly added component goes to the front,
// so the result is newest first.
std::vector<Component*> componentList(const EntityRef& e)
{
    std::vector<Component*> list;
    for (Component* c = e._get()->firstComponent; c; c = c->_next()) list.push_back(c);
    return list;
}

class Components : public ::testing::Test {
protected:
    // A record in this test may get the same address as one from an earlier test, and a stale
    // entry would then look like a component already added.
    void SetUp() override { Dot::slots().clear(); }

    EntityRef make(const char* name) { return entities.createEntity(entities.root(), name); }

    // Declared before the managers: the managers go first.
    EntityManager entities{ecLog, 1024};
    // The block size matters: the growth test fills exactly 1024 slots before expecting a second
    // block.
    DenseComponentManager<Dot> dots{1024};
    ComponentManager<Tag> tags;
    // A second manager of the same type, so one entity can carry two Tags, one from each.
    ComponentManager<Tag> labels;
};

} // namespace

TEST_F(Components, DenseRemovalMovesTheLastIntoTheHoleAndRepairsItsEntity)
{
    EntityRef a = make("a"), b = make("b"), c = make("c");
    dots.addComponent(a)->value = Vector4(1, 1, 1, 1);
    dots.addComponent(b)->value = Vector4(2, 2, 2, 2);
    dots.addComponent(c)->value = Vector4(3, 3, 3, 3);
    Tag* cTag = tags.addComponent(c); // c's list: tag, then dot
    ASSERT_EQ(componentList(c), (std::vector<Component*>{cTag, dots.componentAt(2)}));

    // Dots sit at indexes 0, 1, 2 for a, b, c. Removing index 0 moves c's dot from 2 to 0 and
    // leaves b at 1. The tag ahead of it in c's list held the old address, so that link must
    // change too.
    dots.removeComponent(a);
    EXPECT_EQ(dots.nComponents(), 2u);
    EXPECT_EQ(dots.get(a), nullptr);
    EXPECT_TRUE(componentList(a).empty());
    Dot* moved = dots.componentAt(0);
    EXPECT_EQ(moved->_entity(), c._get());
    EXPECT_EQ(moved->value, Vector4(3, 3, 3, 3));
    EXPECT_EQ(dots.get(c), moved);
    EXPECT_EQ(componentList(c), (std::vector<Component*>{cTag, moved})); // predecessor link

    dots.removeComponent(c); // b moves to index 0; b's list head is repaired
    EXPECT_EQ(dots.get(b), dots.componentAt(0));
    EXPECT_EQ(componentList(b), (std::vector<Component*>{dots.componentAt(0)}));
    EXPECT_EQ(dots.get(b)->value, Vector4(2, 2, 2, 2));
    EXPECT_EQ(componentList(c), (std::vector<Component*>{cTag}));
}

TEST_F(Components, DenseRemovalOfTheLastMovesNothing)
{
    EntityRef a = make("a"), b = make("b");
    Dot* da = dots.addComponent(a);
    da->value = Vector4(1, 0, 0, 0);
    dots.addComponent(b);
    // b holds index 1, the last one, so there is no hole to fill and the pointer da stays good.
    dots.removeComponent(b);
    EXPECT_EQ(dots.get(b), nullptr);
    EXPECT_EQ(dots.get(a), da);
    EXPECT_EQ(da->value, Vector4(1, 0, 0, 0));
    EXPECT_EQ(dots.nComponents(), 1u);
}

TEST_F(Components, DenseStorageGrowsByBlocksWithoutMovingComponents)
{
    std::vector<EntityRef> es;
    std::vector<Dot*> first;
    for (int i = 0; i < 1024; ++i) {
        es.push_back(make(nullptr));
        first.push_back(dots.addComponent(es.back()));
        ASSERT_TRUE(aligned16(first.back()));
    }
    EXPECT_EQ(dots.nBlocks(), 1u);
    // The first block's 1024 slots are taken, so component 1025, at index 1024, needs a new block.
    // The addresses saved in first must survive this.
    es.push_back(make(nullptr));
    Dot* extra = dots.addComponent(es.back());
    EXPECT_EQ(dots.nBlocks(), 2u);
    EXPECT_TRUE(aligned16(extra));
    EXPECT_EQ(dots.componentAt(1024), extra);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(dots.get(es[i]), first[i]);
}

TEST_F(Components, DenseMisuseIsCaught)
{
    EntityRef a = make("a"), b = make("b");
    dots.addComponent(a);
    EXPECT_EQ(failedAssertion([&] { dots.addComponent(a); }),
              "Component::_getEntityComponent(entity._get()) == nullptr");
    // b never had a Dot, so the lookup gives null and the first half of the condition fails.
    EXPECT_EQ(failedAssertion([&] { dots.removeComponent(b); }), "comp && comp->_entity() == entity");
    EntityRef gone = make("gone");
    entities.destroyEntity(gone);
    EXPECT_EQ(failedAssertion([&] { dots.addComponent(gone); }), "entity.isValid()");
    // Unlike adding, a lookup through an empty handle answers null and does not assert.
    EXPECT_EQ(dots.get(EntityRef()), nullptr);
    EXPECT_EQ(dots.nComponents(), 1u);
}

TEST_F(Components, DenseIterationWalksTheLiveComponentsInIndexOrder)
{
    EntityRef a = make("a"), b = make("b"), c = make("c");
    for (const EntityRef& e : {a, b, c}) dots.addComponent(e);
    std::vector<_Entity*> order;
    for (Dot& d : dots) order.push_back(d._entity());
    EXPECT_EQ(order, (std::vector<_Entity*>{a._get(), b._get(), c._get()}));

    // Two increments put the iterator at index 2. Removing a leaves two components, so the
    // dereference fails its check because 2 < 2 is false.
    auto it = dots.begin();
    ++it;
    ++it;
    dots.removeComponent(a); // the walk's end is now past the live components
    EXPECT_EQ(failedAssertion([&] { (void)*it; }), "_index < _manager->nComponents()");
}

TEST_F(Components, CloningCopiesTheDataOntoAnotherEntity)
{
    EntityRef a = make("a"), b = make("b");
    dots.addComponent(a)->value = Vector4(1, 2, 3, 4);
    Tag* t = tags.addComponent(a);
    t->text = "hello";
    t->color = Vector4(0, 1, 0, 1);
    // Cloning adds to b's list while a's is being walked, so the links followed here do not
    // change.
    for (Component* c = a._get()->firstComponent; c; c = c->_next()) c->clone(b);

    ASSERT_NE(dots.get(b), nullptr);
    EXPECT_NE(dots.get(b), dots.get(a));
    EXPECT_EQ(dots.get(b)->_entity(), b._get());
    EXPECT_EQ(dots.get(b)->value, Vector4(1, 2, 3, 4));
    ASSERT_NE(tags.get(b), nullptr);
    EXPECT_EQ(tags.get(b)->text, "hello");
    EXPECT_EQ(tags.get(b)->color, Vector4(0, 1, 0, 1));
    EXPECT_TRUE(tags.get(b)->isAlive());
    EXPECT_EQ(componentList(b).size(), 2u);
}

TEST_F(Components, MapRemovalWaitsForThePurge)
{
    EntityRef a = make("a"), b = make("b");
    // The use count shows when tag data is really destroyed: the local token is one, b's tag makes
    // two and a's tag makes three.
    auto token = std::make_shared<int>(0);
    Tag* ta = tags.addComponent(a);
    tags.addComponent(b)->owned = token;
    EXPECT_TRUE(aligned16(ta));
    ta->text = "old";
    ta->owned = token;

    tags.removeComponent(a);
    // A lookup still returns the removed tag, so callers must ask isAlive() before using it.
    EXPECT_EQ(tags.get(a), ta);
    EXPECT_FALSE(ta->isAlive());
    EXPECT_TRUE(componentList(a).empty());
    int alive = 0;
    for (Tag& t : tags) alive += t.isAlive();
    EXPECT_EQ(alive, 1);

    // Adding again before the purge reuses the entry, fresh.
    Tag* again = tags.addComponent(a);
    EXPECT_EQ(again, ta);
    EXPECT_TRUE(again->isAlive());
    EXPECT_EQ(again->text, "");
    EXPECT_EQ(token.use_count(), 2); // the old data is gone
    EXPECT_EQ(componentList(a), (std::vector<Component*>{again}));
    // The entry was removed once but is alive again, so the purge has to keep it.
    tags.purge();
    EXPECT_EQ(tags.get(a), again);

    // Removal alone leaves b's share of the token in place; the purge drops the count from 2 to 1.
    tags.removeComponent(b);
    EXPECT_EQ(token.use_count(), 2);
    tags.purge();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(tags.get(b), nullptr);
    EXPECT_EQ(tags.size(), 1u);
}

TEST_F(Components, MapMisuseIsCaught)
{
    EntityRef a = make("a"), b = make("b");
    tags.addComponent(a);
    EXPECT_EQ(failedAssertion([&] { tags.addComponent(a); }), "it == _components.end() || !it->second._alive");
    EXPECT_EQ(failedAssertion([&] { tags.removeComponent(b); }), "it != _components.end()");
    tags.removeComponent(a);
    // The entry is still in the map, so the map check passes. The failure comes later, when the
    // tag is no longer found in a's list.
    EXPECT_EQ(failedAssertion([&] { tags.removeComponent(a); }), "prev"); // removed twice
    EXPECT_EQ(failedAssertion([&] { tags.addComponent(EntityRef()); }), "entity.isValid()");
    // The removed tag of a still counts until a purge.
    EXPECT_EQ(tags.size(), 1u);
}

TEST_F(Components, DestroyingAnEntityRemovesEveryComponentOfItsSubtree)
{
    EntityRef keep = make("keep");
    EntityRef top = make("top");
    EntityRef mid = entities.createEntity(top, "mid");
    EntityRef leaf = entities.createEntity(mid, "leaf");
    for (const EntityRef& e : {keep, top, mid, leaf}) {
        // The comparison gives 1 for keep and 0 for the others, so a dot wrongly moved over keep's
        // would show in its value.
        dots.addComponent(e)->value = Vector4::Constant(float(e._get() == keep._get()));
        tags.addComponent(e);
        labels.addComponent(e);
    }

    entities.destroyEntity(top);
    EXPECT_EQ(dots.nComponents(), 1u);
    EXPECT_EQ(dots.get(keep), dots.componentAt(0));
    EXPECT_EQ(dots.get(keep)->value, Vector4::Ones());
    EXPECT_EQ(componentList(keep).size(), 3u);
    for (ComponentManager<Tag>* m : {&tags, &labels}) {
        for (const EntityRef& e : {top, mid, leaf}) {
            ASSERT_NE(m->get(e), nullptr); // dead until the purge
            EXPECT_FALSE(m->get(e)->isAlive());
        }
        m->purge();
        // Each map held four entries, and the purge drops the three of the destroyed subtree.
        EXPECT_EQ(m->size(), 1u);
        EXPECT_TRUE(m->get(keep)->isAlive());
    }
}

TEST(ComponentManagers, AnEntityReusingARecordGetsNoneOfWhatItsPredecessorLeft)
{
    EntityManager entities(ecLog, 2); // the root and one more: the next entity reuses that record
    ComponentManager<Tag> tags;
    EntityRef a = entities.createEntity(entities.root(), "a");
    tags.addComponent(a)->text = "a's";
    _Entity* record = a._get();
    entities.destroyEntity(a);
    // The handle has to go first, since a record that is still referenced is not reused.
    a.reset();

    EntityRef b = entities.createEntity(entities.root(), "b");
    // The rest of the test depends on b getting the same address, which is what could confuse a
    // lookup by record.
    ASSERT_EQ(b._get(), record);
    EXPECT_EQ(tags.get(b), nullptr); // a's dead tag still waits for the purge
    Tag* own = tags.addComponent(b);
    EXPECT_EQ(tags.get(b), own);
    EXPECT_EQ(own->text, "");
    // This purge must drop what a left behind without touching b's new tag, although both belong
    // to the same record.
    tags.purge();
    EXPECT_EQ(tags.get(b), own);
    tags.removeComponent(b);
    EXPECT_EQ(tags.get(b), own); // b's own, removed: kept until the purge
}

TEST(ComponentManagers, DestroyedManagersLeaveNoComponentsOnLiveEntities)
{
    // This test does not use the fixture, so it clears the shared table itself.
    Dot::slots().clear();
    EntityManager entities(ecLog, 16);
    EntityRef a = entities.createEntity(entities.root(), "a");
    EntityRef b = entities.createEntity(entities.root(), "b");
    {
        DenseComponentManager<Dot> dots(16);
        ComponentManager<Tag> tags;
        dots.addComponent(a);
        dots.addComponent(b);
        tags.addComponent(a);
        tags.addComponent(b);
        // Leaves a dead tag behind, so the map's destructor meets both a live entry and one
        // already unlinked.
        tags.removeComponent(b);
    }
    // The managers are gone while the entities live on, so their destructors must have emptied
    // both lists and the slot table.
    EXPECT_EQ(a._get()->firstComponent, nullptr);
    EXPECT_EQ(b._get()->firstComponent, nullptr);
    EXPECT_EQ(Dot::_getEntityComponent(a._get()), nullptr);
    entities.destroyEntity(a); // nothing left to reach through freed storage
    EXPECT_EQ(entities.nEntities(), 2u);
}
