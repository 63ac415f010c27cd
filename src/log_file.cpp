#include "log_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

// Creates each missing directory of dir, private to the user as the XDG state directory wants.
bool makeDirectories(const fs::path& dir)
{
    if (dir.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (!makeDirectories(dir.parent_path())) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

LogFile::LogFile(const fs::path& file, std::ostream& complaints)
    : _path(file), _complaints(complaints), _backend(&_stream, false)
{
    if (file.empty()) {
        _fail("neither HOME nor XDG_STATE_HOME names a place for it");
        return;
    }
    errno = 0;
    if (!makeDirectories(file.parent_path())) {
        _fail(std::strerror(errno));
        return;
    }
    _stream.open(file, std::ios::out | std::ios::trunc);
    if (!_stream) {
        _fail(errno ? std::strerror(errno) : "cannot open it");
        return;
    }
    _writable = true;
}

void LogFile::_fail(const std::string& why)
{
    _writable = false;
    const std::string name = _path.empty() ? std::string("log file") : "log file " + _path.string();
    _complaints << "vorn: cannot write the " << name << ": " << why << "; playing on without a log" << std::endl;
}

void LogFile::_check()
{
    // The backend flushes every record, so a full disk shows at once.
    if (!_stream) _fail(std::strerror(errno ? errno : EIO));
}

void LogFile::write(int level, const char* module, const char* message)
{
    if (!_writable) return;
    _backend.write(level, module, message);
    _check();
}

void LogFile::write(int level, const char* module, std::streambuf* message)
{
    if (!_writable) return;
    _backend.write(level, module, message);
    _check();
}
