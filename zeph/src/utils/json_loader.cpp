#include "zeph/utils/json_loader.h"

#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace zeph {

JsonLoader::~JsonLoader() = default;

void JsonLoader::doLoad(Logger& log)
{
    const std::filesystem::path file = realPath();
    // A directory opens as a stream on some systems and would then read as empty input.
    std::error_code ec;
    std::ifstream in;
    if (!std::filesystem::is_directory(file, ec)) in.open(file, std::ios::binary);
    if (!in.is_open()) {
        log.error("Unable to read \"", path(), "\".");
        return;
    }
    Json::Reader reader;
    if (!reader.parse(in, _value))
        log.error("Error while parsing json \"", path(), "\": ", reader.getFormattedErrorMessages());
}

} // namespace zeph
