#pragma once
// Root of the rendering subsystem: starts GLEW on the current context, sets the GL state the
// whole program draws with, and owns the renderers.
#include <memory>
#include <vector>

#include "zeph/core/log.h"

namespace zeph {

class Renderer;
class SysModule;

class RenderModule {
public:
    RenderModule(SysModule* sys, LogDispatcher* dispatcher, int logLevel);
    // Deletes the renderers, so the GL context must still exist.
    ~RenderModule();
    RenderModule(const RenderModule&) = delete;
    RenderModule& operator=(const RenderModule&) = delete;

    // False if GLEW cannot start; no GL entry point beyond 1.1 may be used then.
    bool initialize();
    void shutdown();
    bool isInitialized() const { return _initialized; }

    // The module keeps ownership.
    Renderer* createRenderer();

    SysModule* sys() const { return _sys; }
    Logger& log() { return _log; }

private:
    Logger _log;
    bool _initialized = false;
    SysModule* _sys;
    std::vector<std::unique_ptr<Renderer>> _renderers;
};

} // namespace zeph
