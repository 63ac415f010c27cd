#pragma once
// Asynchronous asset loading: the main thread requests a file and gets a shared loader at
// once; worker threads read and decode it; whoever needs the result waits on the loader.
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "zeph/core/log.h"

namespace Json {
class Value;
}

namespace zeph {

class LoaderManager;

class Loader {
public:
    Loader(LoaderManager* manager, const std::string& path);
    virtual ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // Runs the load on the calling thread (a worker) and wakes every waiter.
    void loadSync(Logger& log);
    // Blocks until loading has finished, successfully or not.
    void wait();
    bool isLoaded() const;

    const std::string& path() const { return _path; }
    // The base directory joined with the requested path: the file doLoad opens.
    std::filesystem::path realPath() const;

protected:
    // Produces the result in members of the concrete loader; runs on a worker thread.
    virtual void doLoad(Logger& log) = 0;
    LoaderManager& manager() const { return *_manager; }

private:
    friend class LoaderManager;
    void _markLoaded();

    LoaderManager* _manager;
    bool _isLoaded = false;
    std::string _path;
    mutable std::mutex _mutex;
    std::condition_variable _cv;
};

// One worker slot of the manager.
class _LoaderThread {
public:
    _LoaderThread();
    ~_LoaderThread();
    _LoaderThread(const _LoaderThread&) = delete;
    _LoaderThread& operator=(const _LoaderThread&) = delete;

    void setManager(LoaderManager* manager);
    void start();
    // Asks the worker to stop after its current load and wakes it if it is idle.
    void stop();
    void join();
    bool isRunning() const { return _running; }
    bool joinable() const { return _thread.joinable(); }

private:
    void run();

    Logger _log;
    LoaderManager* _manager = nullptr;
    std::thread _thread;
    std::atomic<bool> _running{false};
};

class LoaderManager {
public:
    static constexpr unsigned MaxThreads = 8;

    LoaderManager(unsigned nThreads, Logger& log);
    ~LoaderManager();
    LoaderManager(const LoaderManager&) = delete;
    LoaderManager& operator=(const LoaderManager&) = delete;

    // Starts or stops workers; more than MaxThreads gives MaxThreads.
    void setNThreads(unsigned n);
    unsigned nThreads() const { return _nThreads; }

    // Must be set before a worker takes the first request: loaders resolve their file at load time.
    void setBasePath(const std::filesystem::path& path) { _basePath = path; }
    const std::filesystem::path& basePath() const { return _basePath; }

    // Pictures wider or taller than this are refused before they are decoded. The renderer
    // lowers it to what the GL driver takes; any thread may read it.
    static constexpr int MaxImageSide = 4096;
    void setMaxImageSide(int side) { _maxImageSide = side; }
    int maxImageSide() const { return _maxImageSide; }

    // Requests `path` (relative to the base path) as a loader of type T, or serves it from
    // the cache. A cached loader of another type gives an empty pointer. A path that would
    // leave the base directory is refused: the loader is returned already loaded, empty.
    template <class T>
    std::shared_ptr<T> load(const std::string& path)
    {
        auto it = _cache.find(path);
        if (it != _cache.end()) {
            _log.trace("Serve ", printablePath(path), " from cache.");
            return std::dynamic_pointer_cast<T>(it->second);
        }
        auto loader = std::make_shared<T>(this, path);
        if (staysInsideBase(path)) {
            _log.debug("Request ", printablePath(path), " loading...");
            enqueue(loader);
        } else {
            _log.error("Refused to load \"", printablePath(path), "\": the path leaves the base directory.");
            loader->_markLoaded();
        }
        _cache.emplace(path, loader);
        return loader;
    }

    // Loads a JSON document and waits for it. A path cached as another kind of loader
    // gives the null value.
    const Json::Value& loadJson(const std::string& path);

    Logger& log() { return _log; }

private:
    friend class _LoaderThread;

    void enqueue(std::shared_ptr<Loader> loader);
    // Takes the oldest request; waits while the queue is empty and `running` holds.
    // Empty when the worker was asked to stop.
    std::shared_ptr<Loader> popLoader(const std::atomic<bool>& running);
    // Clears a worker's flag under the queue lock, so a worker about to wait cannot miss it.
    void _requestStop(std::atomic<bool>& running);

public:
    // True for a non-empty relative path without NUL bytes whose ".." components never
    // climb above its start.
    static bool staysInsideBase(const std::string& path);
    // The path as a log line shows it: a NUL byte would end the line's text, so it reads "\0";
    // a name of more than 200 bytes is cut, so that no data file can fill the log.
    static std::string printablePath(const std::string& path);

private:

    Logger& _log;
    std::mutex _queueMutex;
    std::condition_variable _queueCv;
    std::deque<std::shared_ptr<Loader>> _queue;
    std::unordered_map<std::string, std::shared_ptr<Loader>> _cache;
    unsigned _nThreads = 0;
    std::filesystem::path _basePath;
    std::atomic<int> _maxImageSide{MaxImageSide};
    std::array<_LoaderThread, MaxThreads> _threads;
};

} // namespace zeph
