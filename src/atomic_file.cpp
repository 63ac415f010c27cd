#include "atomic_file.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

fs::path temporaryFileFor(const fs::path& file) { return fs::path(file).concat(".tmp"); }

bool writeFileAtomically(const fs::path& file, const std::string& text, std::string& failure)
{
    const fs::path temp = temporaryFileFor(file);
    failure.clear();
    if (FILE* out = fopen(temp.c_str(), "wb")) {
        // The first failure's reason is kept: later calls may change errno.
        int error = 0;
        if (fwrite(text.data(), 1, text.size(), out) != text.size()) error = errno ? errno : EIO;
        // On disk before the rename, so a crash cannot leave the new name on empty blocks.
        if ((fflush(out) != 0 || fsync(fileno(out)) != 0) && !error) error = errno;
        if (fclose(out) != 0 && !error) error = errno;
        if (error) failure = "writing \"" + temp.string() + "\" failed: " + strerror(error);
    } else {
        failure = "cannot create \"" + temp.string() + "\": " + strerror(errno);
    }
    if (failure.empty()) {
        std::error_code ec;
        fs::rename(temp, file, ec);
        if (ec) failure = ec.message();
    }
    if (failure.empty()) return true;

    std::error_code ignored;
    if (fs::is_regular_file(temp, ignored)) fs::remove(temp, ignored);
    return false;
}
