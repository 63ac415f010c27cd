// Cost of a battle-like frame sequence put on the window by the game's own frame path, every
// frame whole against only what changed, the modes alternating within each round. The frames
// are replayed from a fixed script (heroes bobbing, a message typed out, a hit number rising
// over a still hall), the same in every mode. Prints whole-process CPU ms per frame (the
// driver's raster threads included), min / median / max over the rounds.
// Usage: bench_frame_replay [width height [rounds]]; needs an X display with GLX.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cpu_seconds.h"
#include "game.h"
#include "render_gl2/sprite_quad.h"
#include "zeph/render_gl2/orthographic_camera.h"
#include "zeph/render_gl2/pixel_viewport.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/sprite_vertex.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/sys_sdl2/window.h"
#include "zeph/utils/image.h"

namespace {

// Frame n of the script: a hall over the whole view, a panel of 40 tiles, four heroes that
// bob by a unit every 8 frames, a message typed a letter every 2 frames, a number rising for
// 30 frames of every 90.
void fillFrame(zeph::Renderer& r, const std::vector<const zeph::Texture*>& sheets, int n)
{
    auto quad = [](zeph::VertexBuffer& b, float x0, float y0, float x1, float y1, float z) {
        vorn_test::addQuad(b, x0, y0, x1, y1, z, zeph::Vector4(1, 1, 1, 1));
    };
    auto batch = [&](int i) -> zeph::VertexBuffer& {
        return r.batchBuffer(r.spriteShader().program, sheets[size_t(i)], &r.spriteFormat());
    };
    r.clearBatches();
    quad(batch(0), 0, 0, 640, 360, -0.9f);
    for (int i = 0; i < 40; ++i) {
        const float x = float(16 * (i % 20)), y = float(16 * (i / 20));
        quad(batch(1), x, y, x + 16, y + 16, -0.5f);
    }
    for (int h = 0; h < 4; ++h) {
        const float y = 120.f + float(((n / 8) + h) % 2);
        quad(batch(2), 420.f + 50.f * float(h), y, 452.f + 50.f * float(h), y + 40.f, 0.f);
    }
    const int letters = (n / 2) % 60;
    for (int i = 0; i < letters; ++i) quad(batch(1), 20.f + 8.f * float(i), 320.f, 27.f + 8.f * float(i), 332.f, 0.2f);
    if (n % 90 < 30) {
        const float y = 200.f + float(n % 90);
        quad(batch(2), 300, y, 324, y + 12, 0.4f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 1280, height = argc > 2 ? std::atoi(argv[2]) : 720;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    constexpr int frames = 360;
    char arg0[] = "bench_frame_replay";
    char* gameArgv[] = {arg0, nullptr};
    Game game(1, gameArgv);
    if (!game.initialize()) {
        std::fprintf(stderr, "cannot start: %s\n", game.startupError().c_str());
        return 1;
    }
    SDL_SetWindowSize(game.window()->sdlWindow(), width, height);
    zeph::Renderer& renderer = *game.renderer();
    std::deque<zeph::Texture> textures;
    std::vector<const zeph::Texture*> sheets{&renderer.defaultTexture()};
    for (uint8_t shade : {90, 200}) {
        std::vector<uint8_t> rgba(16 * 16 * 4, shade);
        textures.emplace_back();
        textures.back().upload(zeph::Image(16, 16, zeph::FormatRGBA, rgba.data()));
        sheets.push_back(&textures.back());
    }
    zeph::OrthographicCamera camera;
    camera.setViewBox(zeph::Box3(zeph::Vector3(0, 0, -1), zeph::Vector3(640, 360, 1)));
    auto expose = [&] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        e.window.windowID = game.window()->windowId();
        game.sys()->dispatchSystemEvent(e);
    };
    auto show = [&](int n) {
        fillFrame(renderer, sheets, n);
        game.sys()->dispatchPendingEvents();
        game.showFrame(zeph::fitPixelViewport(game.window()->width(), game.window()->height()), camera.transform());
    };
    for (int n = 0; n < 60; ++n) show(n), SDL_Delay(2); // the window's own first events

    const struct {
        const char* name;
        bool whole, still;
    } modes[] = {
        {"every frame whole", true, false}, {"what changed, one box", false, false}, {"a still scene", false, true}};
    std::vector<std::vector<double>> perFrame(std::size(modes));
    for (int round = 0; round < rounds; ++round)
        for (size_t m = 0; m < std::size(modes); ++m) {
            const uint64_t partsBefore = game.partFramesDrawn(), drawnBefore = game.framesDrawn();
            const double start = cpuSeconds();
            for (int n = 0; n < frames; ++n) {
                if (modes[m].whole) expose();
                show(modes[m].still ? 0 : n);
            }
            perFrame[m].push_back((cpuSeconds() - start) * 1000.0 / frames);
            if (round == 0)
                std::printf("%-24s %llu of %d frames drawn, %llu in part\n", modes[m].name,
                            (unsigned long long)(game.framesDrawn() - drawnBefore), frames,
                            (unsigned long long)(game.partFramesDrawn() - partsBefore));
        }
    std::printf("%d x %d, CPU ms per frame over %d rounds (min / median / max):\n", game.window()->width(),
                game.window()->height(), rounds);
    for (size_t m = 0; m < std::size(modes); ++m) {
        std::vector<double>& v = perFrame[m];
        std::sort(v.begin(), v.end());
        std::printf("  %-24s %.2f / %.2f / %.2f\n", modes[m].name, v.front(), v[v.size() / 2], v.back());
    }
    game.shutdown();
    return 0;
}
