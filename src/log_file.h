#pragma once
// The game's log file as a logging backend. A log that cannot be opened or written is said
// once on standard error; the game plays on without it.
#include <filesystem>
#include <fstream>
#include <ostream>

#include "zeph/core/log.h"

class LogFile : public zeph::LoggerBackend {
public:
    // Where the file comes from: the game's own state directory, whose missing directories
    // are made (mode 0700), or the player's VORN_LOG_FILE, whose directory must exist.
    enum Place { StateDirectory, NamedByPlayer };
    // Opens (and truncates) file; an empty path means there is nowhere to write. Problems are
    // said on complaints.
    LogFile(const std::filesystem::path& file, std::ostream& complaints, Place place = StateDirectory);

    void write(int level, const char* module, const char* message) override;
    void write(int level, const char* module, std::streambuf* message) override;

    bool isOpen() const { return _writable; }
    const std::filesystem::path& path() const { return _path; }

private:
    void _fail(const std::string& why);
    void _check();

    std::filesystem::path _path;
    std::ostream& _complaints;
    std::ofstream _stream;
    zeph::OStreamLogger _backend;
    bool _writable = false;
};
