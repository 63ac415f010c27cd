#include "zeph/utils/json_loader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "zeph/utils/json_reader.h"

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
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        log.error("Unable to read \"", path(), "\".");
        return;
    }
    // A document that fails to parse is not used at all: the value stays null.
    std::string error;
    if (!parseJson(text, _value, error)) log.error("Error while parsing json \"", path(), "\": ", error);
}

} // namespace zeph
