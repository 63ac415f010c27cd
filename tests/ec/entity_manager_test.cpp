/*
 * Tests the entity tree and the life of the records behind it. A record is live until destroyed,
 * then a zombie while handles still refer to it, and is released for reuse when the last handle
 * goes. Handles check validity on access, records come in fixed-size blocks that do not move, and
 * world transforms keep the previous placement beside the current one. The small block sizes in
 * the later tests are chosen so that the block count reveals whether records are reused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "zeph/ec/entity_manager.h"
#include "support/assertion_text.h"

using namespace zeph;

namespace {

using vorn_test::failedAssertion;

LogDispatcher dispatcher;
Logger ecLog("ec", &dispatcher, Trace);

Transform translation(float x, float y, float z = 0)
{
    Transform t = Transform::Identity();
    t.translate(Vector3(x, y, z));
    return t;
}

} // namespace

TEST(EntityManager, StartsWithOnlyTheRoot)
{
    EntityManager em(ecLog, 1024);
    // The root counts as an entity, so the totals in the tests below are one higher than the
    // entities they create.
    EXPECT_EQ(em.nEntities(), 1u);
    EXPECT_EQ(em.nZombies(), 0u);
    EntityRef root = em.root();
    ASSERT_TRUE(root.isValid());
    EXPECT_STREQ(root.name(), "__root__");
    EXPECT_FALSE(root.parent().isValid());
    EXPECT_FALSE(root.firstChild().isValid());
}

TEST(EntityManager, ChildrenAreListedNewestFirst)
{
    EntityManager em(ecLog, 1024);
    EntityRef a = em.createEntity(em.root(), "a");
    EntityRef b = em.createEntity(em.root(), nullptr);
    // Each new child goes to the head of its parent's list, so after a then b the root lists b, a.
    EXPECT_EQ(em.root().firstChild(), b);
    EXPECT_EQ(b.nextSibling(), a);
    EXPECT_FALSE(a.nextSibling().isValid());
    EXPECT_EQ(a.parent(), em.root());
    EXPECT_STREQ(a.name(), "a");
    // A null name is accepted and reads back as an empty string.
    EXPECT_STREQ(b.name(), "");
    EXPECT_EQ(em.nEntities(), 3u);
    EXPECT_TRUE(a.transform().matrix().isIdentity());
}

TEST(EntityManager, DestroyingRemovesTheWholeSubtreeAndUnlinksIt)
{
    EntityManager em(ecLog, 1024);
    // Created in reverse, because the newest child comes first; this puts b between two siblings.
    EntityRef c = em.createEntity(em.root(), "c");
    EntityRef b = em.createEntity(em.root(), "b");
    EntityRef a = em.createEntity(em.root(), "a"); // root: a, b, c
    EntityRef b1 = em.createEntity(b, "b1");
    EntityRef b2 = em.createEntity(b, "b2");
    EntityRef b21 = em.createEntity(b2, "b21");

    em.destroyEntity(b); // a middle child
    for (const EntityRef& e : {b, b1, b2, b21}) EXPECT_FALSE(e.isValid());
    EXPECT_EQ(em.root().firstChild(), a);
    EXPECT_EQ(a.nextSibling(), c);
    // Seven entities including the root, less b and its three descendants, leaves three.
    EXPECT_EQ(em.nEntities(), 3u);
    EXPECT_EQ(em.nZombies(), 4u); // still held by the handles above

    em.destroyEntity(a); // the first child
    EXPECT_EQ(em.root().firstChild(), c);
    EXPECT_FALSE(c.nextSibling().isValid());

    // Dropping the handles turns all five zombies into released records; the root and c remain
    // live.
    b = b1 = b2 = b21 = a = EntityRef();
    EXPECT_EQ(em.nZombies(), 0u);
    EXPECT_EQ(em.nEntities(), 2u);
}

TEST(EntityManager, HandlesToDestroyedEntitiesAreInvalidAndGuarded)
{
    EntityManager em(ecLog, 1024);
    EntityRef e = em.createEntity(em.root(), "e");
    // Both handles refer to one record, so destroying through either one makes both invalid.
    EntityRef other = e;
    em.destroyEntity(e);
    EXPECT_FALSE(e.isValid());
    EXPECT_FALSE(other.isValid());
    EXPECT_EQ(e, other); // still the same record
    EXPECT_EQ(em.nZombies(), 1u);

    // Each accessor is tried on a handle to a destroyed entity and on an empty one; both must fail
    // the same validity check before any data is read.
    const std::vector<std::function<void(EntityRef&)>> accessors = {
        [](EntityRef& r) { r.parent(); },
        [](EntityRef& r) { r.firstChild(); },
        [](EntityRef& r) { r.nextSibling(); },
        [](EntityRef& r) { r.name(); },
        [](EntityRef& r) { r.transform(); },
        [](EntityRef& r) { r.setTransform(Transform::Identity()); },
        [](EntityRef& r) { r.worldTransform(); },
        [](EntityRef& r) { r.prevWorldTransform(); },
    };
    EntityRef empty;
    for (size_t i = 0; i < accessors.size(); ++i) {
        EXPECT_EQ(failedAssertion([&] { accessors[i](e); }), "isValid()") << "accessor " << i;
        EXPECT_EQ(failedAssertion([&] { accessors[i](empty); }), "isValid()") << "accessor " << i;
    }

    // Destroying the same entity again through another handle is stopped by the validity half of
    // the condition.
    EXPECT_EQ(failedAssertion([&] { em.destroyEntity(other); }), "entity.isValid() && entity != _root");
    // Two handles hold the record, so the first reset leaves it a zombie and the second releases
    // it.
    e.reset();
    EXPECT_EQ(em.nZombies(), 1u);
    other.reset();
    EXPECT_EQ(em.nZombies(), 0u);
}

TEST(EntityManager, TheRootCannotBeDestroyed)
{
    EntityManager em(ecLog, 1024);
    EntityRef child = em.createEntity(em.root(), "child");
    // The root is valid and fails on the second half of the condition, while the empty handle
    // below fails on the first.
    EXPECT_EQ(failedAssertion([&] { em.destroyEntity(em.root()); }), "entity.isValid() && entity != _root");
    EXPECT_EQ(failedAssertion([&] { em.destroyEntity(EntityRef()); }), "entity.isValid() && entity != _root");
    EXPECT_TRUE(em.root().isValid());
    EXPECT_TRUE(child.isValid());
    EXPECT_EQ(em.root().firstChild(), child);
}

TEST(EntityManager, TheEntityAfterAFullBlockAddsABlockWithoutMovingRecords)
{
    EntityManager em(ecLog, 1024);
    std::vector<EntityRef> entities;
    std::vector<_Entity*> records;
    for (int i = 0; i < 1023; ++i) { // with the root, the first block is full
        // The string passed in is a temporary that dies at the end of this statement, so the
        // manager must keep its own copy for the names to match later.
        entities.push_back(em.createEntity(em.root(), std::to_string(i).c_str()));
        records.push_back(entities.back()._get());
    }
    EXPECT_EQ(em.nBlocks(), 1u);
    // The parent lies in the first block and the child in the second, so links must work across
    // blocks.
    EntityRef extra = em.createEntity(entities.front(), "extra"); // the 1025th record
    EXPECT_EQ(em.nBlocks(), 2u);
    EXPECT_EQ(em.nEntities(), 1025u);
    EXPECT_EQ(entities.front().firstChild(), extra);
    for (size_t i = 0; i < entities.size(); ++i) {
        ASSERT_TRUE(entities[i].isValid());
        ASSERT_EQ(entities[i]._get(), records[i]);
        ASSERT_EQ(entities[i].name(), std::to_string(i));
    }
}

TEST(EntityManager, WorldTransformsKeepThePreviousPlacement)
{
    EntityManager em(ecLog, 1024);
    EntityRef parent = em.createEntity(em.root(), "parent");
    EntityRef child = em.createEntity(parent, "child");
    parent.setTransform(translation(10, 20));
    Transform scaled = translation(1, 2, 3);
    // The scale applies to a point before the translation, so it stretches what is placed under
    // child but leaves child's own origin at (1, 2, 3).
    scaled.scale(Vector3(2, 2, 1));
    child.setTransform(scaled);

    em.updateWorldTransform();
    // A new entity has no earlier placement to blend from.
    EXPECT_TRUE(child.prevWorldTransform().matrix().isApprox(child.worldTransform().matrix()));
    EXPECT_TRUE(child.worldTransform().matrix().isApprox((translation(10, 20) * scaled).matrix()));

    // Nothing moved since the last update, so the previous placement catches up with the current
    // one and can be compared exactly.
    em.updateWorldTransform();
    for (const EntityRef& e : {em.root(), parent, child})
        EXPECT_EQ(e.prevWorldTransform().matrix(), e.worldTransform().matrix());

    // Moving only the parent must carry the child along. Its origin goes to (-5 + 1, 0 + 2, 0 + 3)
    // = (-4, 2, 3), while its previous placement still uses the parent at (10, 20).
    parent.setTransform(translation(-5, 0));
    em.updateWorldTransform();
    EXPECT_TRUE(child.prevWorldTransform().matrix().isApprox((translation(10, 20) * scaled).matrix()));
    EXPECT_TRUE(child.worldTransform().matrix().isApprox((translation(-5, 0) * scaled).matrix()));
    EXPECT_TRUE((child.worldTransform() * Vector3(0, 0, 0)).isApprox(Vector3(-4, 2, 3)));

    // An entity added to a moving tree starts where it first appears.
    EntityRef late = em.createEntity(child, "late");
    // The child's scale doubles this offset: with the parent at the origin, late lands at (1, 2 +
    // 2 * 1, 3) = (1, 4, 3).
    late.setTransform(translation(0, 1));
    parent.setTransform(translation(0, 0));
    em.updateWorldTransform();
    EXPECT_TRUE(late.prevWorldTransform().matrix().isApprox(late.worldTransform().matrix()));
    EXPECT_TRUE((late.worldTransform() * Vector3(0, 0, 0)).isApprox(Vector3(1, 4, 3)));
}

TEST(EntityManager, ReleasedRecordsAreReusedButNeverWhileReferenced)
{
    EntityManager em(ecLog, 4);
    EntityRef zombie = em.createEntity(em.root(), "zombie");
    _Entity* zombieRecord = zombie._get();
    // The handle is kept on purpose, so of the block's four records the root and this zombie are
    // taken and two are left to cycle.
    em.destroyEntity(zombie);

    // Churn far beyond one block: the referenced record is never handed out again and
    // memory stays bounded by live plus referenced entities.
    std::set<_Entity*> seen;
    for (int i = 0; i < 1000; ++i) {
        EntityRef e = em.createEntity(em.root(), "churn");
        seen.insert(e._get());
        ASSERT_NE(e._get(), zombieRecord);
        ASSERT_FALSE(zombie.isValid());
        // The record is released when e goes out of scope at the end of the pass, which frees it
        // for a later one.
        em.destroyEntity(e);
    }
    EXPECT_EQ(em.nBlocks(), 1u);
    EXPECT_EQ(seen.size(), 2u); // the block's two other records take turns
    EXPECT_EQ(em.nZombies(), 1u);

    zombie.reset();
    EXPECT_EQ(em.nZombies(), 0u);
    bool reused = false;
    std::vector<EntityRef> live;
    // Three records are free and three entities are made, so the former zombie's record must be
    // among them, or a second block would appear.
    for (int i = 0; i < 3; ++i) {
        live.push_back(em.createEntity(em.root(), "new"));
        reused = reused || live.back()._get() == zombieRecord;
        EXPECT_STREQ(live.back().name(), "new");
        // A reused record must not show the links or name of the entity that had it before.
        EXPECT_FALSE(live.back().firstChild().isValid());
    }
    EXPECT_TRUE(reused);
    EXPECT_EQ(em.nBlocks(), 1u);
    EXPECT_EQ(em.nEntities(), 4u);
}

TEST(EntityManager, AHandleTakenOnAReleasedRecordNeverReleasesItTwice)
{
    EntityManager em(ecLog, 4);
    EntityRef e = em.createEntity(em.root(), "e");
    _Entity* record = e._get();
    em.destroyEntity(e);
    e.reset();
    EXPECT_TRUE(record->isReleased());
    EXPECT_EQ(em.nZombies(), 0u);

    // A handle made from the bare record, as a component left behind gives one.
    EntityRef(record).reset();
    // The handle count went from zero to one and back. The record was already released, and
    // releasing it again could hand it out to two entities.
    EXPECT_TRUE(record->isReleased());
    EXPECT_EQ(em.nZombies(), 0u);

    // While such a handle is held the record is not handed out: it is a zombie again.
    EntityRef held(record);
    std::set<_Entity*> records;
    std::vector<EntityRef> live;
    auto create = [&](int n) {
        for (int i = 0; i < n; ++i) {
            live.push_back(em.createEntity(em.root(), "n"));
            // Inserting into the set fails if the address was seen before, which catches one
            // record given to two live entities.
            EXPECT_TRUE(records.insert(live.back()._get()).second) << "handed out twice: " << live.size();
        }
    };
    // The first block has two records to give, since the root and the held one are taken; the
    // third entity opens a second block.
    create(3);
    EXPECT_EQ(records.count(record), 0u);
    EXPECT_EQ(em.nZombies(), 1u);
    EXPECT_EQ(em.nBlocks(), 2u);
    held.reset();
    EXPECT_TRUE(record->isReleased());
    EXPECT_EQ(em.nZombies(), 0u);

    // Every record is handed out once: the new block's, then the released one, then another block.
    create(5);
    EXPECT_EQ(records.count(record), 1u);
    // The root plus the 3 + 5 entities kept in live.
    EXPECT_EQ(em.nEntities(), 9u);
    EXPECT_EQ(em.nZombies(), 0u);
    for (const EntityRef& r : live) EXPECT_TRUE(r.isValid());
}

TEST(EntityManager, EntitiesOutsideTheTreeStayUntilDestroyed)
{
    EntityManager em(ecLog, 4);
    // An empty parent handle is allowed and makes an entity that hangs under nothing, not even the
    // root.
    EntityRef loose = em.createEntity(EntityRef(), "loose");
    EXPECT_FALSE(loose.parent().isValid());
    // The bare pointer is the one way left to reach the entity once its handle is dropped, as no
    // parent lists it.
    _Entity* record = loose._get();
    loose.reset(); // dropping the last handle does not end a live entity
    EXPECT_TRUE(record->isAlive());
    EXPECT_EQ(em.nEntities(), 2u);
    // A live entity without handles is not a zombie; that state needs the entity to be destroyed
    // first.
    EXPECT_EQ(em.nZombies(), 0u);

    loose = EntityRef(record);
    EntityRef child = em.createEntity(loose, "child");
    // Destroying a loose entity takes its descendants with it, just as it does inside the tree.
    em.destroyEntity(loose);
    EXPECT_FALSE(child.isValid());
    EXPECT_EQ(em.nEntities(), 1u);
}
