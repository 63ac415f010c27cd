// The engine's sprite pass against the same work done with SFML's sf::VertexArray, the way a
// developer who picked that library would write it: for each of N sprites, blend the previous
// and the current transform, place the four corners of its quad and append them to the batch
// of its texture. Each side's time is shown beside a plain memcpy of the bytes it writes, and
// the four runs alternate within every iteration, so they meet the same cache state.
// Needs an X display with GLX for the renderer (run it under Xvfb, as the tests do).
#include <GL/glew.h>
#include <SFML/Graphics/Transform.hpp>
#include <SFML/Graphics/VertexArray.hpp>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "bench_scene.h"
#include "zeph/ec/entity_manager.h"
#include "zeph/ec/sprite_component.h"

using namespace zeph;

namespace {

constexpr int nSheets = 4;
constexpr int sheetSize = 64; // texels; 4 x 4 tiles of 16 x 16
constexpr float interp = 0.375f;

// Where sprite i stands in frame `frame` (0: previous, 1: current): spread over the view,
// turned a little and moving.
Transform placement(size_t i, int frame)
{
    Transform t = Transform::Identity();
    t.translate(Vector3(float(i % 600) + 2.f * float(frame), float((i / 600) % 340) + float(frame), 0.f));
    t.rotate(Eigen::AngleAxisf(0.01f * float(i % 17) + 0.02f * float(frame), Vector3::UnitZ()));
    t.scale(Vector3(1.f + float(i % 3) * 0.5f, 1.f, 1.f));
    return t;
}

// The engine's side: entities with sprite components over four tile sheets.
struct EngineScene {
    std::deque<Texture> textures;
    std::vector<Sprite> sheets;
    EntityManager entities{Logger("bench", nullptr, Fatal), 4096};
    std::unique_ptr<SpriteComponentManager> sprites;
    std::vector<EntityRef> handles;

    EngineScene(Renderer* renderer, size_t n)
    {
        std::vector<uint8_t> px(sheetSize * sheetSize * 4, 255);
        for (int t = 0; t < nSheets; ++t) {
            textures.emplace_back();
            textures.back().upload(Image(sheetSize, sheetSize, FormatRGBA, px.data()));
            sheets.emplace_back(&textures.back(), 4, 4);
        }
        sprites = std::make_unique<SpriteComponentManager>(renderer, 4096);
        handles.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            EntityRef e = entities.createEntity(entities.root(), "sprite");
            e.setTransform(placement(i, 0));
            SpriteComponent* c = sprites->addComponent(e);
            c->setSprite(&sheets[i % nSheets]);
            c->setTileIndex(unsigned(i % 16));
            c->setAnchor(Vector2(0.5f, 0.f));
            c->setColor(Vector4(1.f, 0.5f + float(i % 2) * 0.5f, 1.f, 1.f));
            handles.push_back(e);
        }
        entities.updateWorldTransform();
        for (size_t i = 0; i < n; ++i) handles[i].setTransform(placement(i, 1));
        entities.updateWorldTransform();
    }
    ~EngineScene()
    {
        sprites.reset(); // components before their entities
        handles.clear();
    }
};

// SFML's side: what its sprite keeps (texture rectangle in texels, origin, colour) beside the
// two transforms, and one sf::Quads vertex array per texture.
struct PeerSprite {
    sf::Transform previous, current;
    unsigned texture;
    sf::FloatRect textureRect;
    sf::Vector2f origin;
    sf::Color color;
};

struct PeerScene {
    std::vector<PeerSprite> sprites;
    std::vector<sf::VertexArray> batches;

    explicit PeerScene(size_t n) : batches(nSheets, sf::VertexArray(sf::Quads))
    {
        sprites.reserve(n);
        auto toSfml = [](const Transform& t) {
            const Matrix4& m = t.matrix();
            return sf::Transform(m(0, 0), m(0, 1), m(0, 3), m(1, 0), m(1, 1), m(1, 3), 0.f, 0.f, 1.f);
        };
        for (size_t i = 0; i < n; ++i) {
            const unsigned tile = unsigned(i % 16);
            sprites.push_back({toSfml(placement(i, 0)), toSfml(placement(i, 1)), unsigned(i % nSheets),
                               sf::FloatRect(float(tile % 4 * 16), float(tile / 4 * 16), 16.f, 16.f),
                               sf::Vector2f(8.f, 0.f), sf::Color(255, i % 2 ? 255 : 127, 255, 255)});
        }
    }

    void render(float t)
    {
        for (sf::VertexArray& b : batches) b.clear();
        for (const PeerSprite& s : sprites) {
            const float* a = s.previous.getMatrix();
            const float* b = s.current.getMatrix();
            auto mix = [&](int k) { return (1.f - t) * a[k] + t * b[k]; };
            const sf::Transform m(mix(0), mix(4), mix(12), mix(1), mix(5), mix(13), mix(3), mix(7), mix(15));
            const sf::FloatRect& r = s.textureRect;
            const float left = -s.origin.x, top = -s.origin.y;
            const float right = left + r.width, bottom = top + r.height;
            sf::VertexArray& batch = batches[s.texture];
            batch.append(sf::Vertex(m.transformPoint(left, bottom), s.color, {r.left, r.top + r.height}));
            batch.append(sf::Vertex(m.transformPoint(left, top), s.color, {r.left, r.top}));
            batch.append(sf::Vertex(m.transformPoint(right, top), s.color, {r.left + r.width, r.top}));
            batch.append(sf::Vertex(m.transformPoint(right, bottom), s.color, {r.left + r.width, r.top + r.height}));
        }
    }

    size_t bytesWritten() const
    {
        size_t bytes = 0;
        for (const sf::VertexArray& b : batches) bytes += b.getVertexCount() * sizeof(sf::Vertex);
        return bytes;
    }
};

size_t engineBytesWritten(const Renderer& renderer, const std::deque<Texture>& textures)
{
    size_t bytes = 0;
    Renderer& r = const_cast<Renderer&>(renderer);
    for (const Texture& t : textures) {
        const VertexBuffer& b = r.batchBuffer(r.spriteShader().program, &t, &r.spriteFormat());
        bytes += size_t(b.vertexCount()) * size_t(b.vertexSize()) + size_t(b.indexCount()) * sizeof(GLuint);
    }
    return bytes;
}

// A plain copy of `bytes` between two buffers of their own.
struct Copy {
    std::vector<uint8_t> from, to;
    explicit Copy(size_t bytes) : from(bytes, 1), to(bytes, 0) {}
    void run()
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
};

void BM_SpritePass(benchmark::State& state)
{
    bench::Scene& s = bench::scene();
    if (!s.ok) {
        state.SkipWithError("no GL context (is DISPLAY set?)");
        return;
    }
    const size_t n = size_t(state.range(0));
    Renderer& renderer = *s.renderer;
    EngineScene engine(&renderer, n);
    PeerScene peer(n);

    auto runEngine = [&] {
        renderer.clearBatches();
        engine.sprites->render(interp);
        benchmark::ClobberMemory();
    };
    auto runPeer = [&] {
        peer.render(interp);
        benchmark::ClobberMemory();
    };
    // Once untimed: the batches reach their steady capacity and the byte counts are known.
    runEngine();
    runPeer();
    Copy engineCopy(engineBytesWritten(renderer, engine.textures)), peerCopy(peer.bytesWritten());

    using Clock = std::chrono::steady_clock;
    double seconds[4] = {0, 0, 0, 0}; // engine, its memcpy, SFML, its memcpy
    auto timed = [&](int which) {
        const auto t0 = Clock::now();
        switch (which) {
        case 0: runEngine(); break;
        case 1: engineCopy.run(); break;
        case 2: runPeer(); break;
        default: peerCopy.run(); break;
        }
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        seconds[which] += dt;
        return dt;
    };
    int round = 0;
    for (auto _ : state) {
        // Each side first in turn; each pass right before its own copy.
        const bool engineFirst = round++ % 2 == 0;
        double total = 0;
        for (int k = 0; k < 4; ++k) total += timed(engineFirst ? k : (k + 2) % 4);
        state.SetIterationTime(total);
    }
    const double sprites = double(n) * double(state.iterations());
    state.counters["engine_ns"] = 1e9 * seconds[0] / sprites;
    state.counters["engine_memcpy_ns"] = 1e9 * seconds[1] / sprites;
    state.counters["sfml_ns"] = 1e9 * seconds[2] / sprites;
    state.counters["sfml_memcpy_ns"] = 1e9 * seconds[3] / sprites;
    // Targets: at least 2 and at most 2.
    state.counters["sfml_over_engine"] = seconds[2] / seconds[0];
    state.counters["engine_over_memcpy"] = seconds[0] / seconds[1];
    state.counters["engine_bytes"] = double(engineCopy.from.size()) / double(n);
    state.counters["sfml_bytes"] = double(peerCopy.from.size()) / double(n);
}
BENCHMARK(BM_SpritePass)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
