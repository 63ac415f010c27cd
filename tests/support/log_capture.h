#pragma once
// A log backend that keeps every record as "module: message" with its level, safe to read
// while other threads log.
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
    // A logger that writes into this capture.
    zeph::Logger logger(const char* module, int level = zeph::Trace) { return {module, &_dispatcher, level}; }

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
    // The level of each line, in the same order.
    std::vector<int> levels() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _levels;
    }
    // Level of the first line equal to `line`, or -1.
    int levelOf(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = std::find(_lines.begin(), _lines.end(), line);
        return it == _lines.end() ? -1 : _levels[size_t(it - _lines.begin())];
    }
    int count(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return int(std::count(_lines.begin(), _lines.end(), line));
    }
    bool contains(const std::string& line) const { return count(line) > 0; }
    // Lines that begin with `prefix`, in order.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<std::string> out;
        for (const std::string& l : _lines)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.clear();
        _levels.clear();
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    std::vector<int> _levels;
    zeph::LogDispatcher _dispatcher;
};

} // namespace vorn_test
