#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/assertion_text.h"
#include "support/log_capture.h"
#include "zeph/utils/image_loader.h"
#include "zeph/utils/json_loader.h"
#include "zeph/utils/loader.h"

using namespace zeph;

namespace {

// What the probe loaders did, shared with the test thread.
struct ProbeLog {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> loaded;  // paths in the order doLoad ran
    int entered = 0;                  // gated loads that have started
    bool gateOpen = false;

    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        loaded.clear();
        entered = 0;
        gateOpen = false;
    }
    void openGate()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateOpen = true;
        }
        cv.notify_all();
    }
    // Waits for `n` gated loads to be inside doLoad at once; the timeout only keeps a
    // broken build from hanging the suite.
    bool waitEntered(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return entered >= n; });
    }
    std::vector<std::string> loadedPaths()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return loaded;
    }
};
ProbeLog probe;

// Behaves after its path: "throw..." throws, "gate..." blocks until the gate opens.
class ProbeLoader : public Loader {
public:
    using Loader::Loader;
    int result = 0;

protected:
    void doLoad(Logger&) override
    {
        std::unique_lock<std::mutex> lock(probe.mutex);
        probe.loaded.push_back(path());
        if (path().rfind("throw", 0) == 0) throw std::runtime_error("x");
        if (path().rfind("gate", 0) == 0) {
            ++probe.entered;
            probe.cv.notify_all();
            probe.cv.wait(lock, [] { return probe.gateOpen; });
        }
        result = 42;
    }
};

struct LoaderTest : ::testing::Test {
    vorn_test::LogCapture capture;
    Logger log{"sys_sdl2", capture.dispatcher(), Trace};
    void SetUp() override { probe.reset(); }
};

} // namespace

TEST_F(LoaderTest, SecondRequestIsServedFromTheCache)
{
    LoaderManager manager(1, log);
    auto first = manager.load<ProbeLoader>("a.dat");
    first->wait();
    auto second = manager.load<ProbeLoader>("a.dat");
    EXPECT_EQ(first, second);
    second->wait();
    EXPECT_EQ(probe.loadedPaths(), std::vector<std::string>{"a.dat"});
    EXPECT_TRUE(capture.contains("sys_sdl2: Request a.dat loading..."));
    EXPECT_TRUE(capture.contains("sys_sdl2: Serve a.dat from cache."));
    EXPECT_EQ(first->result, 42);
}

TEST_F(LoaderTest, CachedLoaderOfAnotherTypeGivesAnEmptyPointer)
{
    LoaderManager manager(0, log);
    auto json = manager.load<JsonLoader>("x.json");
    ASSERT_TRUE(json);
    EXPECT_EQ(manager.load<ImageLoader>("x.json"), nullptr);
    EXPECT_EQ(manager.load<JsonLoader>("x.json"), json);
    // loadJson on a path cached as a picture must not dereference the empty pointer.
    manager.load<ImageLoader>("y.png");
    EXPECT_TRUE(manager.loadJson("y.png").isNull());
}

TEST_F(LoaderTest, OneWorkerLoadsInRequestOrder)
{
    LoaderManager manager(1, log);
    std::vector<std::string> paths;
    std::vector<std::shared_ptr<ProbeLoader>> loaders;
    for (int i = 0; i < 20; ++i) {
        paths.push_back("file" + std::to_string(i));
        loaders.push_back(manager.load<ProbeLoader>(paths.back()));
    }
    for (auto& l : loaders) l->wait();
    EXPECT_EQ(probe.loadedPaths(), paths);
}

TEST_F(LoaderTest, TwentyThreadsGiveEightWorkersThatRunAtOnce)
{
    {
        LoaderManager manager(1, log);
        manager.setNThreads(20);
        EXPECT_EQ(manager.nThreads(), 8u);
        EXPECT_EQ(capture.linesStartingWith("sys_sdl2: Starting loader thread...").size(), 8u);

        // Eight blocking loads can only all be inside doLoad if eight workers exist.
        std::vector<std::shared_ptr<ProbeLoader>> loaders;
        for (int i = 0; i < 8; ++i) loaders.push_back(manager.load<ProbeLoader>("gate" + std::to_string(i)));
        EXPECT_TRUE(probe.waitEntered(8));
        probe.openGate();
        for (auto& l : loaders) l->wait();

        std::set<std::string> threads;
        for (const std::string& line : capture.linesStartingWith("sys_sdl2: Loading gate")) {
            threads.insert(line.substr(line.find(" from thread ")));
            EXPECT_EQ(capture.levelOf(line), Info) << line;
        }
        EXPECT_EQ(threads.size(), 8u);
    }
    EXPECT_EQ(capture.linesStartingWith("sys_sdl2: Joined loader thread ").size(), 8u);
    EXPECT_EQ(capture.linesStartingWith("sys_sdl2: Stop loader thread ").size(), 8u);
}

TEST_F(LoaderTest, ZeroThreadsStopsEveryWorkerAndLaterRestarts)
{
    LoaderManager manager(3, log);
    manager.setNThreads(0);
    EXPECT_EQ(manager.nThreads(), 0u);
    EXPECT_EQ(capture.linesStartingWith("sys_sdl2: Stopping loader thread ").size(), 3u);

    // Queued while no worker runs: loaded once a worker is started again.
    auto loader = manager.load<ProbeLoader>("later");
    EXPECT_FALSE(loader->isLoaded());
    manager.setNThreads(1);
    loader->wait();
    EXPECT_EQ(loader->result, 42);
    // The earlier workers were joined before their slot was reused.
    EXPECT_GE(capture.linesStartingWith("sys_sdl2: Joined loader thread ").size(), 1u);
}

TEST_F(LoaderTest, StoppingNeverLeavesAWorkerAsleep)
{
    // A stop request racing with a worker that is just about to wait must still wake it,
    // or the join in the destructor would never return.
    // The stop is sent after a varying head start, so some land while the worker is
    // between its flag check and its wait.
    for (int i = 0; i < 2000; ++i) {
        LoaderManager manager(2, log);
        for (volatile int spin = 0; spin < (i % 40) * 500; ++spin) {
        }
        if (i % 2) manager.setNThreads(0);
    }
    EXPECT_EQ(capture.linesStartingWith("sys_sdl2: Joined loader thread ").size(), 4000u);
}

TEST_F(LoaderTest, ExceptionInDoLoadIsLoggedAndTheWorkerCarriesOn)
{
    LoaderManager manager(1, log);
    auto bad = manager.load<ProbeLoader>("throw.dat");
    bad->wait();
    EXPECT_TRUE(bad->isLoaded());
    EXPECT_EQ(bad->result, 0);
    auto good = manager.load<ProbeLoader>("after.dat");
    good->wait();
    EXPECT_EQ(good->result, 42);
    EXPECT_TRUE(capture.contains("sys_sdl2: Exception caught while loading \"throw.dat\": x"));
}

TEST_F(LoaderTest, LoadingALoadedLoaderAgainFailsItsAssertion)
{
    LoaderManager manager(1, log);
    auto loader = manager.load<ProbeLoader>("once.dat");
    loader->wait();
    const std::string text = vorn_test::assertionText([&] { loader->loadSync(log); });
    EXPECT_NE(text.find(": Assertion failed: '!_isLoaded'.\n"), std::string::npos) << text;
    EXPECT_EQ(probe.loadedPaths(), std::vector<std::string>{"once.dat"});
}

TEST_F(LoaderTest, ManyWaitersOnOneLoaderAllWake)
{
    LoaderManager manager(1, log);
    auto loader = manager.load<ProbeLoader>("gate.dat");
    ASSERT_TRUE(probe.waitEntered(1));
    std::vector<std::thread> waiters;
    std::vector<int> seen(8, 0);
    for (int i = 0; i < 8; ++i)
        waiters.emplace_back([&, i] {
            loader->wait();
            seen[i] = loader->result;
        });
    EXPECT_FALSE(loader->isLoaded());
    probe.openGate();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(seen, std::vector<int>(8, 42));
    // Already loaded: returns at once.
    loader->wait();
}

TEST_F(LoaderTest, PathsLeavingTheBaseAreRefused)
{
    struct Case {
        std::string path;
        bool refused;
    } cases[] = {
        {"../secret.png", true},     {"a/../../secret.png", true}, {"/etc/passwd", true},
        {"a/./../b.png", false},     {"sub/dir/c.png", false},     {"a/b/../../d.png", false},
        {std::string("..\0", 3), true}, {std::string("a/..\0/..\0/secret", 16), true},
        {std::string("ok.png\0", 7), true}, {"", true},
    };
    LoaderManager manager(1, log);
    for (const Case& c : cases) {
        auto loader = manager.load<ProbeLoader>(c.path);
        loader->wait();
        std::string shown;
        for (char ch : c.path) shown += ch ? std::string(1, ch) : std::string("\\0");
        const std::string line = "sys_sdl2: Refused to load \"" + shown + "\": the path leaves the base directory.";
        EXPECT_EQ(capture.contains(line), c.refused) << c.path;
        EXPECT_EQ(loader->result, c.refused ? 0 : 42) << c.path;
        EXPECT_EQ(manager.load<ProbeLoader>(c.path), loader) << c.path;
    }
    for (const std::string& p : probe.loadedPaths()) EXPECT_EQ(p.find("secret"), std::string::npos) << p;
}

TEST_F(LoaderTest, AHugePathIsCutInEveryLogLine)
{
    // As a font description may name its picture: ten megabytes must not reach the log.
    LoaderManager manager(1, log);
    for (const std::string& path : {std::string(10 << 20, 'a'), "../" + std::string(10 << 20, 'b')}) {
        capture.clear();
        manager.load<ProbeLoader>(path)->wait();
        manager.load<ProbeLoader>(path);
        size_t cut = 0;
        for (const std::string& line : capture.lines()) {
            EXPECT_LT(line.size(), 300u) << line.substr(0, 100);
            if (line.find(std::string(100, path.back()) + "...") != std::string::npos) ++cut;
        }
        EXPECT_GE(cut, 2u) << "the request and the answer from the cache, each naming the path";
    }
}
