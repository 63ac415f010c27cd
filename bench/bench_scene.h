#pragma once
// One hidden window with its GL context and a renderer, shared by the benchmarks of a binary.
// Needs an X display with GLX (run under Xvfb, as the tests do).
#include <SDL.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "zeph/core/log.h"
#include "zeph/render_gl2/render_module.h"
#include "zeph/render_gl2/renderer.h"
#include "zeph/render_gl2/texture.h"
#include "zeph/sys_sdl2/sys_module.h"
#include "zeph/utils/image.h"

namespace bench {

struct Scene {
    static constexpr int nTextures = 4;

    zeph::LogDispatcher dispatcher; // no backend: the benchmark logs nothing
    zeph::SysModule sys{&dispatcher, zeph::Error};
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<zeph::RenderModule> module;
    zeph::Renderer* renderer = nullptr;
    std::deque<zeph::Texture> textures; // nTextures of 1 x 1 texel, each its own colour
    bool ok = false;

    Scene()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", 0, 0, 256, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !(context = SDL_GL_CreateContext(window))) return;
        module = std::make_unique<zeph::RenderModule>(&sys, &dispatcher, zeph::Error);
        if (!module->initialize()) return;
        renderer = module->createRenderer();
        for (int t = 0; t < nTextures; ++t) {
            const uint8_t px[4] = {uint8_t(60 * t), 255, uint8_t(255 - 60 * t), 255};
            textures.emplace_back();
            textures.back().upload(zeph::Image(1, 1, zeph::FormatRGBA, px));
            textures.back().setFlags(zeph::Texture::ClampS | zeph::Texture::ClampT);
        }
        ok = true;
    }
    ~Scene()
    {
        textures.clear();
        module.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
    }
};

inline Scene& scene()
{
    static Scene s;
    return s;
}

} // namespace bench
