/*
 * Runs loaders on a pool of worker threads and lets other threads wait for them. A loader is
 * queued in the manager, a worker pops and runs it, and the loader then wakes its waiters whether
 * or not the load succeeded. Queue changes and stop requests share one mutex, so that no wake-up
 * is lost. A stopped worker finishes its current loader, and what is still queued stays there.
 */
#include "zeph/utils/loader.h"

#include <json/value.h>

#include <algorithm>
#include <exception>

#include "zeph/core/assert.h"
#include "zeph/utils/json_loader.h"
#include "zeph/utils/json_reader.h"

namespace zeph {

// --- Loader ---------------------------------------------------------------------------

Loader::Loader(LoaderManager* manager, const std::string& path) : _manager(manager), _path(path) {}

Loader::~Loader() = default;

// doLoad() runs outside the lock, so isLoaded() can answer meanwhile. Exceptions derived from it
// end in the log and _markLoaded() still follows, so a return from wait() means the attempt is
// over, not that it succeeded.
void Loader::loadSync(Logger& log)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ZEPH_ASSERT(!_isLoaded);
    }
    try {
        doLoad(log);
    } catch (const std::exception& e) {
        log.error("Exception caught while loading \"", LoaderManager::printablePath(_path), "\": ", e.what());
    } catch (...) {
        // Anything else would end the worker and leave every waiter blocked for good.
        log.error("Exception caught while loading \"", LoaderManager::printablePath(_path), "\": unknown exception");
    }
    _markLoaded();
}

// The flag changes under the mutex; otherwise the change could fall between a waiter's test and
// its sleep, and the wake-up would be missed.
void Loader::_markLoaded()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _isLoaded = true;
    }
    _cv.notify_all();
}

void Loader::wait()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _cv.wait(lock, [this] { return _isLoaded; });
}

bool Loader::isLoaded() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _isLoaded;
}

std::filesystem::path Loader::realPath() const
{
    return _manager->basePath() / std::filesystem::path(_path);
}

// --- _LoaderThread --------------------------------------------------------------------

_LoaderThread::_LoaderThread() : _log("", nullptr, 0) {}

_LoaderThread::~_LoaderThread()
{
    // Destroying a std::thread that is still joinable would end the process.
    if (_thread.joinable()) join();
}

void _LoaderThread::setManager(LoaderManager* manager)
{
    ZEPH_ASSERT(manager);
    _manager = manager;
    _log.setFrom(manager->_log);
}

void _LoaderThread::start()
{
    ZEPH_ASSERT(!_running && _manager);
    // A stopped worker may still be finishing. It must be gone before _running turns true again,
    // or it would carry on, and before _thread is assigned, since assigning to a joinable
    // std::thread terminates.
    if (_thread.joinable()) join();
    _manager->_log.trace("Starting loader thread...");
    _running = true;
    _thread = std::thread(&_LoaderThread::run, this);
}

// Only asks the worker to end; join() is what waits for it.
void _LoaderThread::stop()
{
    ZEPH_ASSERT(_running && _thread.joinable());
    _manager->_log.trace("Stopping loader thread ", _thread.get_id(), "...");
    _manager->_requestStop(_running);
}

void _LoaderThread::join()
{
    ZEPH_ASSERT(_thread.joinable());
    if (_running) stop();
    // Saved first, because get_id() no longer names the thread after the join.
    const std::thread::id id = _thread.get_id();
    _manager->_log.trace("Joinning loader thread ", id, "...");
    _thread.join();
    _manager->_log.trace("Joined loader thread ", id, ".");
}

void _LoaderThread::run()
{
    const std::thread::id id = std::this_thread::get_id();
    _log.debug("Start loader thread ", id, ".");
    while (_running) {
        std::shared_ptr<Loader> loader = _manager->popLoader(_running);
        if (!loader) continue;
        _log.info("Loading ", LoaderManager::printablePath(loader->path()), " from thread ", id, "...");
        loader->loadSync(_log);
        _log.debug("Done loading ", LoaderManager::printablePath(loader->path()), " from thread ", id, ".");
    }
    _log.debug("Stop loader thread ", id, ".");
}

// --- LoaderManager --------------------------------------------------------------------

LoaderManager::LoaderManager(unsigned nThreads, Logger& log) : _log(log)
{
    // start() asserts that a manager is set, so the slots get theirs before any thread is started.
    for (_LoaderThread& slot : _threads) slot.setManager(this);
    setNThreads(nThreads);
}

LoaderManager::~LoaderManager()
{
    // Every running worker is asked to stop before the first join, so they wind down side by side.
    setNThreads(0);
    // Join here, while every member a finishing worker may still touch is alive.
    for (_LoaderThread& slot : _threads)
        if (slot.joinable()) slot.join();
}

// Running workers hold slots 0 to _nThreads - 1. Going from 4 to 2 stops slots 3 and 2 without
// waiting; start() joins such a slot when it is used again.
void LoaderManager::setNThreads(unsigned n)
{
    n = std::min(n, MaxThreads);
    while (_nThreads > n) {
        --_nThreads;
        _threads[_nThreads].stop();
    }
    while (_nThreads < n) {
        _threads[_nThreads].start();
        ++_nThreads;
    }
}

const Json::Value& LoaderManager::loadJson(const std::string& path)
{
    std::shared_ptr<JsonLoader> loader = load<JsonLoader>(path);
    if (!loader) return Json::Value::nullSingleton();
    loader->wait();
    return loader->value();
}

void LoaderManager::enqueue(std::shared_ptr<Loader> loader)
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _queue.push_back(std::move(loader));
    }
    _queueCv.notify_one();
}

std::shared_ptr<Loader> LoaderManager::popLoader(const std::atomic<bool>& running)
{
    std::unique_lock<std::mutex> lock(_queueMutex);
    _queueCv.wait(lock, [&] { return !_queue.empty() || !running; });
    // A stop wins over queued work, and the null ends the loop in run().
    if (!running) return nullptr;
    std::shared_ptr<Loader> loader = std::move(_queue.front());
    _queue.pop_front();
    return loader;
}

// The flag is atomic, yet it is set under the queue mutex so that the change cannot slip between
// popLoader()'s test and its sleep. The workers share one condition variable, so all are woken to
// reach the right one.
void LoaderManager::_requestStop(std::atomic<bool>& running)
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        running = false;
    }
    _queueCv.notify_all();
}

// Follows the depth below the base from the path's text alone. In a/../b it goes 1, 0, 1 and
// passes; in a/../../b it reaches -1 and fails at once, whatever parts come later.
bool LoaderManager::staysInsideBase(const std::string& path)
{
    // A NUL byte ends the name the system sees, so what is checked would not be what is opened.
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    const std::filesystem::path p(path);
    if (p.has_root_name() || p.has_root_directory()) return false;
    int depth = 0;
    for (const std::filesystem::path& part : p) {
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return true;
}

std::string LoaderManager::printablePath(const std::string& path)
{
    return logText(path);
}

} // namespace zeph
