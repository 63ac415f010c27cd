// Per-frame costs of the entity world: the world-transform walk and a component churn.
#include <benchmark/benchmark.h>

#include <vector>

#include "zeph/ec/component_manager.h"
#include "zeph/ec/entity_manager.h"

using namespace zeph;

namespace {

LogDispatcher dispatcher;
const Logger ecLog("ec", &dispatcher, Trace);

struct Tag : Component {
    Tag(_Entity* entity, ComponentManager<Tag>* owner) : Component(entity), manager(owner) {}
    void destroy() override { manager->removeComponent(entity()); }
    void clone(EntityRef to) override { manager->cloneComponent(entity(), to); }
    void _copyData(const Tag& base) { value = base.value; }
    ComponentManager<Tag>* manager;
    Vector4 value = Vector4::Zero();
};

// A scene of the battle screen's size: a few groups of children under the root.
void BM_UpdateWorldTransform(benchmark::State& state)
{
    EntityManager entities(ecLog, 1024);
    std::vector<EntityRef> groups;
    for (int g = 0; g < 10; ++g) groups.push_back(entities.createEntity(entities.root(), "group"));
    for (int i = 0; i < state.range(0); ++i) {
        EntityRef e = entities.createEntity(groups[size_t(i) % groups.size()], "e");
        Transform t = Transform::Identity();
        t.translate(Vector3(float(i), 1.f, 0.f));
        e.setTransform(t);
    }
    for (auto _ : state) {
        entities.updateWorldTransform();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateWorldTransform)->Arg(100)->Arg(1000);

// Floating numbers: an entity with a map component made and destroyed each frame.
void BM_CreateAndDestroyEntity(benchmark::State& state)
{
    EntityManager entities(ecLog, 1024);
    ComponentManager<Tag> tags;
    for (auto _ : state) {
        EntityRef e = entities.createEntity(entities.root(), "floating");
        tags.addComponent(e);
        entities.destroyEntity(e);
        tags.purge();
    }
}
BENCHMARK(BM_CreateAndDestroyEntity);

} // namespace

BENCHMARK_MAIN();
