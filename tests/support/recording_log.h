/*
 * Code under test logs through the public dispatcher, which hands records to this backend; tests
 * then query the stored text and levels. Text and level sit in two parallel vectors guarded by one
 * mutex, and the readers return copies or plain values, so results stay valid while logging goes
 * on.
 */
#pragma once
// A log backend that keeps every record as "module: message", for tests that check log lines.
#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "zeph/core/log.h"

namespace vorn_test {

class RecordingLog : public zeph::LoggerBackend {
public:
    RecordingLog() { dispatcher.addBackend(this); }

    void write(int level, const char* module, const char* message) override
    {
        // Both vectors grow under one lock, so a reader never sees a line without its level.
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.push_back(std::string(module) + ": " + message);
        _levels.push_back(level);
    }
    void write(int level, const char* module, std::streambuf* message) override
    {
        std::ostringstream s;
        // sgetc peeks without consuming, so no character is lost. Inserting an empty buffer would
        // set the stream's failbit.
        if (message->sgetc() != EOF) s << message;
        // The mutex is not recursive, so it is left to the other overload to lock it.
        write(level, module, s.str().c_str());
    }

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    // Level of the first record equal to line, or -1.
    int levelOf(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = std::find(_lines.begin(), _lines.end(), line);
        // The position found in _lines also selects the level.
        return it == _lines.end() ? -1 : _levels[size_t(it - _lines.begin())];
    }
    int count(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return int(std::count(_lines.begin(), _lines.end(), line));
    }
    bool contains(const std::string& line) const { return count(line) > 0; }
    // Lines that start with prefix, in order.
    std::vector<std::string> startingWith(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<std::string> out;
        // A line shorter than prefix does not match, while an empty prefix matches every line.
        for (const auto& l : _lines)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.clear();
        _levels.clear();
    }

    zeph::LogDispatcher dispatcher;

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    std::vector<int> _levels;
};

} // namespace vorn_test
