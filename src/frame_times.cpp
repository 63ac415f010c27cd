/*
 * Gathers nanosecond intervals in memory through mark() and touches the file only in write().
 */
#include "frame_times.h"

#include <cstdio>
#include <memory>

FrameTimes::FrameTimes(std::filesystem::path file) : _file(std::move(file))
{
    // Ten minutes at 60 frames a second without growing while frames are timed.
    _intervalsNs.reserve(36000);
}

void FrameTimes::mark(uint64_t timeNs)
{
    // The first mark only sets the start; unsigned subtraction stays right across a clock wrap.
    if (_last) _intervalsNs.push_back(timeNs - *_last);
    _last = timeNs;
}

bool FrameTimes::write() const
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(_file.c_str(), "w"), std::fclose);
    if (!out) return false;
    for (const uint64_t ns : _intervalsNs)
        if (std::fprintf(out.get(), "%.3f\n", double(ns) / 1e6) < 0) return false;
    // Flushed here because the closing fclose's result, and so a late write error, is dropped.
    return std::fflush(out.get()) == 0;
}
