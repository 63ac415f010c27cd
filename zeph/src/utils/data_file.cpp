#include "zeph/utils/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zeph {

namespace {

std::string sizeText(std::uintmax_t bytes)
{
    return bytes % MiB == 0 ? std::to_string(bytes / MiB) + " MiB" : std::to_string(bytes) + " bytes";
}

const char* notRegular(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory, not a regular file";
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

} // namespace

DataFile openDataFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& error)
{
    // Non-blocking, so that opening a FIFO returns at once; the type is then read from the
    // opened descriptor itself, so nothing can be swapped in between a check and the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        error = notRegular(info.st_mode);
        ::close(fd);
        return nullptr;
    }
    if (std::uintmax_t(info.st_size) > maxBytes) {
        error = "larger than " + sizeText(maxBytes);
        ::close(fd);
        return nullptr;
    }
    // Reads of a regular file never block; the flag is cleared all the same for the readers.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return DataFile(stream);
}

bool readDataFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& text,
                  std::string& error)
{
    text.clear();
    const DataFile in = openDataFile(file, maxBytes, error);
    if (!in) return false;
    // The file may grow after it was measured: never more than the cap is kept.
    char chunk[64 * 1024];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, in.get());
        if (n > 0 && text.size() + n > maxBytes) {
            error = "larger than " + sizeText(maxBytes);
            text = std::string();
            return false;
        }
        text.append(chunk, n);
        if (n < sizeof chunk) break;
    }
    if (std::ferror(in.get())) {
        error = std::strerror(errno ? errno : EIO);
        text = std::string();
        return false;
    }
    return true;
}

} // namespace zeph
