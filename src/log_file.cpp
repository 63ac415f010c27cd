/*
 * Opens a log file and passes each record on to a stream logger that writes into it. The
 * constructor either leaves the object writable or complains with a reason. Both write() methods
 * drop the record while the log is not writable; otherwise they forward it and then check the
 * stream, so the first failed write complains once and ends the logging. Callers get no result
 * back and can ask isOpen().
 */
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
    // The recursion ends here for a relative path: "a/b" leads to "a", then to an empty parent,
    // which counts as present.
    if (dir.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (!makeDirectories(dir.parent_path())) return false;
    // A directory that appeared between the check above and mkdir() is as good as one made here.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

LogFile::LogFile(const fs::path& file, std::ostream& complaints, Place place)
    : _path(file), _complaints(complaints), _backend(&_stream, false)
{
    if (file.empty()) {
        _fail(place == NamedByPlayer ? "VORN_LOG_FILE is set but empty"
                                     : "neither HOME nor XDG_STATE_HOME names a place for it");
        return;
    }
    // Cleared so that an error left by earlier calls is not given as the reason when opening
    // fails.
    errno = 0;
    // A mistyped VORN_LOG_FILE must not leave a chain of new directories behind.
    const fs::path dir = file.parent_path();
    std::error_code ec;
    if (place == NamedByPlayer && !dir.empty() && !fs::is_directory(dir, ec)) {
        _fail(fs::exists(dir, ec) ? dir.string() + " is not a directory" : "its directory " + dir.string() + " does not exist");
        return;
    }
    if (place == StateDirectory && !makeDirectories(dir)) {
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
