/*
 * Brings its own logging setup: the logger sends through the dispatcher, which has this object as
 * a backend, so the object must stay in place while they are used.
 */
#pragma once
// A log backend that keeps every record, so tests can check what the battle code logged.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "zeph/core/log.h"

struct RecordingLog : zeph::LoggerBackend {
    struct Record {
        int level;
        std::string text;
    };
    std::vector<Record> records;
    zeph::LogDispatcher dispatcher;
    zeph::Logger logger{"game", &dispatcher, zeph::Trace};

    RecordingLog() { dispatcher.addBackend(this); }

    void write(int level, const char*, const char* m) override { records.push_back({level, m}); }
    void write(int level, const char*, std::streambuf* m) override
    {
        std::ostringstream s;
        // Streaming an empty buffer would set failbit on s, so sgetc() peeks first. Streaming a
        // filled one consumes it.
        if (m->sgetc() != EOF) s << m;
        records.push_back({level, s.str()});
    }

    bool contains(const std::string& text) const { return count(text) != 0; }
    size_t count(const std::string& text) const
    {
        return std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.text == text; });
    }
};
