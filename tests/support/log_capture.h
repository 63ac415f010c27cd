#pragma once
// A log backend that keeps every line in memory, safe to read while other threads log.
#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "zeph/core/log.h"

namespace vorn_test {

class LogCapture : public zeph::LoggerBackend {
public:
    LogCapture() { _dispatcher.addBackend(this); }

    zeph::LogDispatcher* dispatcher() { return &_dispatcher; }

    void write(int level, const char* module, const char* message) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.push_back(std::string(module) + ": " + message);
        _levels.push_back(level);
    }
    void write(int level, const char* module, std::streambuf* message) override
    {
        std::ostringstream text;
        if (message->sgetc() != std::char_traits<char>::eof()) text << message;
        write(level, module, text.str().c_str());
    }

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.clear();
        _levels.clear();
    }
    // The level of each line, in the same order.
    std::vector<int> levels() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _levels;
    }
    // Lines that begin with `prefix`.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    bool contains(const std::string& line) const
    {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    std::vector<int> _levels;
    zeph::LogDispatcher _dispatcher;
};

} // namespace vorn_test
