#include "zeph/utils/json_loader.h"

#include "zeph/utils/data_file.h"
#include "zeph/utils/json_reader.h"

namespace zeph {

JsonLoader::~JsonLoader() = default;

void JsonLoader::doLoad(Logger& log)
{
    std::string text, why;
    if (!readDataFile(realPath(), MaxJsonFileBytes, text, why)) {
        _error = "Unable to read \"" + logText(path()) + "\": " + why + ".";
    } else if (!parseJson(text, _value, why)) {
        // A document that fails to parse is not used at all: the value stays null.
        _error = "Error while parsing json \"" + logText(path()) + "\": " + why;
    }
    if (!_error.empty()) log.error(_error);
}

} // namespace zeph
