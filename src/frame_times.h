#pragma once
// An opt-in record of how evenly the frames come: the interval from the end of one frame to
// the end of the next, written one a line in milliseconds when the game stops. The game
// makes one only when VORN_FRAME_TIMES names the file, so a normal run pays nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

class FrameTimes {
public:
    explicit FrameTimes(std::filesystem::path file);

    // A frame ended at timeNs, on the game's clock (unsigned, wrapping).
    void mark(uint64_t timeNs);
    // Writes every interval so far; false when the file cannot be written.
    bool write() const;

    const std::filesystem::path& path() const { return _file; }
    const std::vector<uint64_t>& intervalsNs() const { return _intervalsNs; }

private:
    std::filesystem::path _file;
    std::vector<uint64_t> _intervalsNs;
    std::optional<uint64_t> _last;
};
