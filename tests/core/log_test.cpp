/*
 * Sends messages through Logger and LogDispatcher into string-backed or recording backends and
 * compares the text that arrives. A Logger drops what lies above its threshold and passes the
 * rest, under its name, to the dispatcher it points to, which hands it to each added backend.
 * Dispatchers and backends are passed by address, so they have to stay alive until the last write.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zeph/core/assert.h"
#include "zeph/core/log.h"

using namespace zeph;

namespace {

// Declaration order matters: the backend takes the address of out and the dispatcher that of the
// backend, so each is built before its user and destroyed after it.
struct LogFixture {
    std::ostringstream out;
    OStreamLogger backend;
    LogDispatcher dispatcher;
    explicit LogFixture(bool colors) : backend(&out, colors) { dispatcher.addBackend(&backend); }
};

// A backend that records what it was given, to check the fan-out.
struct RecordingBackend : LoggerBackend {
    std::vector<std::string> messages;
    void write(int, const char*, const char* m) override { messages.emplace_back(m); }
    void write(int, const char*, std::streambuf* m) override
    {
        std::ostringstream s;
        // sgetc looks at the next character without taking it. Inserting an empty buffer would set
        // failbit on s.
        if (m->sgetc() != EOF) s << m;
        messages.push_back(s.str());
    }
};

} // namespace

TEST(Logger, LineFormatPerLevel)
{
    const std::string esc = "\x1b";
    struct Case {
        int level;
        std::string colored;
    } cases[] = {
        {Fatal, esc + "[38;5;196;1m"}, {Error, esc + "[38;5;160;1m"}, {Warning, esc + "[38;5;172;1m"},
        {Info, esc + "[38;5;40m"},     {Debug, esc + "[38;5;67m"},    {Trace, esc + "[38;5;244m"},
    };
    for (const Case& c : cases) {
        LogFixture plain(false), colored(true);
        Logger a("mod", &plain.dispatcher, 5), b("mod", &colored.dispatcher, 5);
        a.write(c.level, "value ", 42, " ", 1.5);
        b.write(c.level, "value ", 42, " ", 1.5);
        EXPECT_EQ(plain.out.str(), "mod: value 42 1.5\n") << c.level;
        EXPECT_EQ(colored.out.str(), c.colored + "mod: value 42 1.5" + esc + "[0m\n") << c.level;
    }
}

TEST(Logger, ColorsOnOutOfRangeLevelWritesOnlyTheReset)
{
    LogFixture f(true);
    Logger log("m", &f.dispatcher, 100);
    log.write(7, "x");
    log.write(-1, "y");
    EXPECT_EQ(f.out.str(), "m: x\x1b[0m\nm: y\x1b[0m\n");
}

TEST(Logger, ThresholdAndMissingDispatcher)
{
    LogFixture f(false);
    Logger log("game", &f.dispatcher, Info);
    log.info("kept");
    log.debug("dropped");
    Logger unbound("none", nullptr, 5);
    unbound.error("dropped too");
    // A call with no values still writes a line, with the name and an empty message.
    log.write(Info);
    EXPECT_EQ(f.out.str(), "game: kept\ngame: \n");
}

TEST(Logger, CopyKeepsSettingsAndSetFromRebinds)
{
    LogFixture f(false);
    Logger parent("game", &f.dispatcher, 5);
    Logger child(parent);
    // Changes only the copy: parent still passes level 5 on to other, or the trace line below
    // would be dropped.
    child.setLevel(Info);
    child.debug("hidden");
    child.info("a");
    Logger other("x", nullptr, 0);
    other.setFrom(parent);
    other.trace("b");
    EXPECT_EQ(f.out.str(), "game: a\ngame: b\n");
}

TEST(LogDispatcher, EveryBackendReadsTheWholeMessage)
{
    LogDispatcher d;
    RecordingBackend r1, r2;
    d.addBackend(&r1);
    d.addBackend(&r2);
    Logger log("m", &d, 5);
    log.info("hello ", 1);
    log.info("again");
    EXPECT_EQ(r1.messages, (std::vector<std::string>{"hello 1", "again"}));
    // A backend may read a stream buffer to its end, and the next one must still get the text from
    // the start.
    EXPECT_EQ(r2.messages, r1.messages);
    EXPECT_THROW(d.addBackend(nullptr), AssertionFailedError);
}

TEST(LogDispatcher, LinesFromTwoThreadsNeverInterleave)
{
    LogFixture f(false);
    auto worker = [&](const char* name, char fill) {
        Logger log(name, &f.dispatcher, 5);
        const std::string payload(200, fill);
        for (int i = 0; i < 500; ++i) log.info(payload);
    };
    std::thread t1(worker, "one", 'a'), t2(worker, "two", 'b');
    t1.join();
    t2.join();
    // Both threads are joined by now, so out can be read without a lock.
    std::istringstream lines(f.out.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const bool one = line == "one: " + std::string(200, 'a');
        const bool two = line == "two: " + std::string(200, 'b');
        ASSERT_TRUE(one || two) << line.substr(0, 40);
    }
    EXPECT_EQ(count, 1000);
}
