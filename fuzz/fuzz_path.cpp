// Bytes as a requested asset path: the loader's check either refuses it or the path, joined
// to the base directory, stays inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "zeph/utils/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    const std::string path(reinterpret_cast<const char*>(data), size);
    if (!zeph::LoaderManager::staysInsideBase(path)) return 0;
    if (path.empty() || path.find('\0') != std::string::npos) std::abort();
    const fs::path base("/base");
    const fs::path joined = (base / fs::path(path)).lexically_normal();
    const fs::path inside = joined.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") std::abort();
    return 0;
}
